#pragma once

#include <QObject>
#include <QVariantAnimation>

class QWidget;
class ViewWatch;

// A looping animation of a widget that holds while the widget cannot be seen: hidden,
// scrolled out of view or in a minimised window. Held, it looks again when the widget or
// one around it moves or resizes (a view scrolling) or its window changes state.
class HeldLoop : public QObject {
    Q_OBJECT
public:
    HeldLoop(QWidget* owner, int durationMs);

    // The owner calls these from its show and hide events.
    void start();
    void stop();
    // 0 … 1 through one round.
    double value() const;
    bool isHeld() const { return _anim.state() == QAbstractAnimation::Paused; }
    bool isRunning() const { return _anim.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    // A step was made while the owner can be seen: it repaints.
    void stepped();

private:
    void step();
    void recheck();

    QWidget* _owner;
    QVariantAnimation _anim;
    ViewWatch* _watch;
};
