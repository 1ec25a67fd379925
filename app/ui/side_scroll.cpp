/*
 * Scrolls a row sideways from wheel events while its bars stay hidden; the hidden horizontal bar
 * still holds the range and position.
 */
#include "ui/side_scroll.h"

#include <QScrollBar>
#include <QWheelEvent>

SideScroll::SideScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    viewport()->setAutoFillBackground(false);
}

void SideScroll::wheelEvent(QWheelEvent* event) {
    int delta = event->angleDelta().x();
    if (delta == 0 && event->modifiers().testFlag(Qt::ShiftModifier)) delta = event->angleDelta().y();
    QScrollBar* bar = horizontalScrollBar();
    // Plain upright steps, or a row that already fits, are left to the parent.
    if (delta == 0 || bar->maximum() <= 0) {
        event->ignore();
        return;
    }
    // setValue clamps at both ends.
    bar->setValue(bar->value() - delta);
    event->accept();
}
