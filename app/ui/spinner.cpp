#include "ui/spinner.h"

#include "core/theme.h"
#include "ui/on_screen.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kRecheckMs = 250;
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, &Spinner::turned);
    _recheck.setInterval(kRecheckMs);
    connect(&_recheck, &QTimer::timeout, this, [this] {
        if (!ui::onScreen(this)) return;
        _recheck.stop();
        _turn.resume();
    });
}

void Spinner::showEvent(QShowEvent*) {
    _turn.start();
}

// A hidden spinner costs no repaints.
void Spinner::hideEvent(QHideEvent*) {
    _turn.stop();
    _recheck.stop();
}

// One scrolled out of view or in a minimised window costs none either.
void Spinner::turned() {
    if (ui::onScreen(this)) {
        update();
        return;
    }
    _turn.pause();
    _recheck.start();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, _size / 8.0);
    const QRectF arc = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(C::blueSoft, pen));
    p.drawEllipse(arc);
    p.setPen(QPen(C::blue(), pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, int((90 - _turn.currentValue().toDouble()) * 16), -100 * 16);
}
