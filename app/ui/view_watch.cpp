#include "ui/view_watch.h"

#include "ui/navigator.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

ViewWatch::ViewWatch(QWidget* owner, std::function<void()> recheck)
    : QObject(owner), _owner(owner), _recheck(std::move(recheck)) {}

void ViewWatch::setOn(bool on) {
    if (on == _on) return;
    _on = on;
    watchAround();
    if (!on) {
        disconnect(_focus);
        return;
    }
    // Activation can change without an event reaching this window (another one took the focus).
    _focus = connect(qApp, &QGuiApplication::focusWindowChanged, this, &ViewWatch::queue);
}

void ViewWatch::watchAround() {
    for (const QPointer<QWidget>& w : std::as_const(_watched))
        if (w) w->removeEventFilter(this);
    _watched.clear();
    for (const QMetaObject::Connection& c : std::as_const(_stacks)) disconnect(c);
    _stacks.clear();
    if (!_on) return;
    for (QWidget* w = _owner; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
        // A page pushed over the owner's, or one closing above it.
        if (auto* nav = qobject_cast<Navigator*>(w))
            _stacks << connect(nav, &Navigator::stackChanged, this, &ViewWatch::queue);
    }
}

void ViewWatch::queue() {
    // Once the change settles, in case many come at once.
    if (_queued) return;
    _queued = true;
    QTimer::singleShot(0, this, [this] {
        _queued = false;
        if (_on) _recheck();
    });
}

bool ViewWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            // New surroundings to watch.
            if (watched == _owner) watchAround();
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::ActivationChange:
            queue();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
