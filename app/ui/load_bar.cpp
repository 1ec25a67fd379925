/*
 * Paints a bar that is either filled to a share or crossed by a moving segment. Visibility and
 * share together decide in follow whether the loop runs, and each of its steps asks for a repaint.
 */
#include "ui/load_bar.h"

#include "ui/held_loop.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kRoundMs = 1500;
// The running segment's share of the width.
constexpr double kSegment = 0.35;
}  // namespace

LoadBar::LoadBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _run = new HeldLoop(this, kRoundMs);
    connect(_run, &HeldLoop::stepped, this, qOverload<>(&QWidget::update));
}

void LoadBar::setShare(std::optional<double> share) {
    // Clamped before the comparison, so going from 1.0 to 1.2 changes nothing.
    if (share) share = std::clamp(*share, 0.0, 1.0);
    if (share == _share) return;
    _share = share;
    follow();
    update();
}

bool LoadBar::isRunning() const {
    return _shown && !_share && !_run->isHeld();
}

void LoadBar::showEvent(QShowEvent*) {
    _shown = true;
    follow();
}

void LoadBar::hideEvent(QHideEvent*) {
    _shown = false;
    follow();
}

void LoadBar::follow() {
    if (_shown && !_share)
        _run->start();
    else
        _run->stop();
}

void LoadBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double w = width();
    if (_share) {
        p.fillRect(QRectF(0, 0, w * *_share, height()), QColor::fromRgba(kFill));
        return;
    }
    // The segment enters at the left edge and leaves at the right.
    const double len = w * kSegment;
    // At width 200 the segment is 70 long: value 0 puts x at -70, 0.5 at 65 (centred), 1 at 200.
    const double x = -len + (w + len) * _run->value();
    p.fillRect(QRectF(x, 0, len, height()), QColor::fromRgba(kFill));
}
