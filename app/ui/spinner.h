#pragma once

#include <QWidget>

class HeldLoop;

// The turning arc of work whose length is unknown, `size` across. It holds while it
// cannot be seen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _size;
    HeldLoop* _turn = nullptr;
};
