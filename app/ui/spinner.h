#pragma once

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The turning arc of work whose length is unknown, `size` across.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void turned();

    int _size;
    QVariantAnimation _turn;
    // While the spinner cannot be seen its turning is held, and looked at again now and then.
    QTimer _recheck;
};
