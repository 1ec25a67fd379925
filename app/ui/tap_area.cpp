/*
 * Turns mouse and key events into one callback: a left press arms the area, and the next left
 * release disarms it and runs the callback if it lands inside.
 */
#include "ui/tap_area.h"

#include <QKeyEvent>
#include <QMouseEvent>

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::tap() {
    // A copy: the tap may replace the callback or delete this widget's owner.
    const std::function<void()> run = _onTap;
    if (run) run();
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _armed = true;
    event->accept();
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    const bool armed = _armed;
    // Disarmed, and the event accepted, before the tap runs: the callback may delete this widget,
    // so nothing here is touched after it.
    _armed = false;
    event->accept();
    if (armed && inside) tap();
}

void TapArea::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}
