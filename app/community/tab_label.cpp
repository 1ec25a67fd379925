/*
 * Draws a tab whose underline width is an animated number. setCurrent recolours the label and
 * starts the animation, each value it reports is stored and repainted, and paintEvent draws the
 * bar at that width.
 */
#include "community/tab_label.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/style.h"

#include <QPainter>
#include <QVBoxLayout>

TabLabel::TabLabel(const QString& text, bool current, std::function<void()> onTap, QWidget* parent)
    : TapArea(std::move(onTap), parent), _current(current), _bar(current ? kUnderline : 0) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 6, 4, 8);
    _label = ui::label(text, 15, 900, current ? ColorRef(&C::ink) : ColorRef(&C::ink3), 1);
    col->addWidget(_label, 0, Qt::AlignHCenter);
    _anim.setDuration(kUnderlineMs);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _bar = v.toDouble();
        update();
    });
}

QString TabLabel::text() const {
    return _label->text();
}

void TabLabel::setCurrent(bool current) {
    _current = current;
    _label->setColor(current ? ColorRef(&C::ink) : ColorRef(&C::ink3));
    _anim.stop();
    // Starting from the present width avoids a jump when the choice changes midway, for example
    // back from 9 to 0.
    _anim.setStartValue(_bar);
    // Both ends must be doubles, because the animation interpolates only between values of the
    // same type.
    _anim.setEndValue(current ? double(kUnderline) : 0.0);
    _anim.start();
}

void TabLabel::paintEvent(QPaintEvent*) {
    if (_bar <= 0.01) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar((width() - _bar) / 2, height() - 6, _bar, 4);
    p.fillPath(ui::roundedPath(bar, 2), C::ink);
}
