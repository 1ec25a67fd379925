#include "ui/blink_hold.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace {

// What the window's deactivation or activation tells its focused widget.
void tell(QWidget* w, QEvent::Type type) {
    QFocusEvent e(type, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

void BlinkHold::install() {
    static QPointer<BlinkHold> installed;
    if (!installed) installed = new BlinkHold(qApp);
}

BlinkHold::BlinkHold(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

bool BlinkHold::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) windowChanged(w);
    }
    return false;
}

void BlinkHold::windowChanged(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    if (window->isMinimized()) {
        if (focus && focus != _held && focus->window() == window) {
            _held = focus;
            tell(focus, QEvent::FocusOut);
        }
        return;
    }
    if (!_held || _held->window() != window) return;
    QWidget* held = _held;
    _held = nullptr;
    // A window that was deactivated meanwhile gives the focus back itself when activated.
    if (held == focus && window->isActiveWindow()) tell(held, QEvent::FocusIn);
}

void BlinkHold::focusMoved(QWidget* now) {
    // The focus moved within a minimised window: the new input holds as well.
    if (!now || !now->window()->isMinimized()) return;
    _held = now;
    tell(now, QEvent::FocusOut);
}
