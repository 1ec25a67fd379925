/*
 * Drives a repeating 0-to-1 animation that pauses itself: each value change runs step, which
 * either emits stepped or, with the owner off screen, pauses and turns the watch on until recheck
 * can resume.
 */
#include "ui/held_loop.h"

#include "ui/on_screen.h"
#include "ui/view_watch.h"

#include <QWidget>

HeldLoop::HeldLoop(QWidget* owner, int durationMs)
    : QObject(owner), _owner(owner), _watch(new ViewWatch(owner, [this] { recheck(); })) {
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(durationMs);
    _anim.setLoopCount(-1);
    connect(&_anim, &QVariantAnimation::valueChanged, this, &HeldLoop::step);
}

void HeldLoop::start() {
    // A held loop is left paused here; recheck resumes it from the value it stopped at.
    if (_anim.state() == QAbstractAnimation::Stopped) _anim.start();
}

void HeldLoop::stop() {
    _anim.stop();
    _watch->setOn(false);
}

double HeldLoop::value() const {
    return _anim.currentValue().toDouble();
}

void HeldLoop::step() {
    if (ui::onScreen(_owner)) {
        emit stepped();
        return;
    }
    _anim.pause();
    _watch->setOn(true);
}

void HeldLoop::recheck() {
    if (_anim.state() != QAbstractAnimation::Paused || !ui::onScreen(_owner)) return;
    _watch->setOn(false);
    _anim.resume();
}
