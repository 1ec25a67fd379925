#pragma once

#include <QImage>
#include <QWidget>

// The program's logo clipped to a circle, `size` across.
class RoundLogo : public QWidget {
public:
    explicit RoundLogo(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _image;
};
