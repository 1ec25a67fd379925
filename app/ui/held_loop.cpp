#include "ui/held_loop.h"

#include "ui/on_screen.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

HeldLoop::HeldLoop(QWidget* owner, int durationMs) : QObject(owner), _owner(owner) {
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(durationMs);
    _anim.setLoopCount(-1);
    connect(&_anim, &QVariantAnimation::valueChanged, this, &HeldLoop::step);
}

void HeldLoop::start() {
    if (_anim.state() == QAbstractAnimation::Stopped) _anim.start();
}

void HeldLoop::stop() {
    _anim.stop();
    watchForView(false);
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
    watchForView(true);
}

void HeldLoop::recheck() {
    _recheckQueued = false;
    if (_anim.state() != QAbstractAnimation::Paused || !ui::onScreen(_owner)) return;
    watchForView(false);
    _anim.resume();
}

void HeldLoop::watchForView(bool watch) {
    for (const QPointer<QWidget>& w : std::as_const(_watched))
        if (w) w->removeEventFilter(this);
    _watched.clear();
    if (!watch) return;
    for (QWidget* w = _owner; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
    }
}

bool HeldLoop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            // New surroundings to watch.
            if (watched == _owner) watchForView(true);
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            // Once the move settles, in case many come at once.
            if (!_recheckQueued) {
                _recheckQueued = true;
                QTimer::singleShot(0, this, &HeldLoop::recheck);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
