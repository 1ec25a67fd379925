/*
 * Draws a turning arc over a full ring, with a HeldLoop that runs only between show and hide
 * events asking for each repaint.
 */
#include "ui/spinner.h"

#include "core/theme.h"
#include "ui/held_loop.h"

#include <QPainter>

#include <algorithm>

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    _turn = new HeldLoop(this, 1000);
    connect(_turn, &HeldLoop::stepped, this, qOverload<>(&QWidget::update));
}

void Spinner::showEvent(QShowEvent*) {
    _turn->start();
}

// A hidden spinner costs no repaints.
void Spinner::hideEvent(QHideEvent*) {
    _turn->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, _size / 8.0);
    const QRectF arc = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(C::blueSoft, pen));
    p.drawEllipse(arc);
    p.setPen(QPen(C::blue(), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are sixteenths of a degree, counter-clockwise from three o'clock: value 0 starts at
    // the top, 0.25 at 90 - 90 = 0, the right.
    p.drawArc(arc, int((90 - _turn->value() * 360) * 16), -100 * 16);
}
