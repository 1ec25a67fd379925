#pragma once

#include <QList>
#include <QPointer>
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turned();
    void recheck();
    void watchForView(bool watch);

    int _size;
    QVariantAnimation _turn;
    // While the spinner cannot be seen its turning is held; it looks again when it or a
    // widget around it moves or resizes (a view scrolling) or its window changes state.
    QList<QPointer<QWidget>> _watched;
    bool _recheckQueued = false;
};
