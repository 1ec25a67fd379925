/*
 * Draws a tick box beside a label and reports the wish to change it. A left click or Space goes
 * through tap, which hands the opposite value to the owner's callback; the picture changes only
 * when the owner answers with setChecked. The word is a child label, while the box and its tick
 * are painted here.
 */
#include "ui/check_box.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Faint enough to read as off, and the word still at 3:1 on the page.
constexpr double kDisabledOpacity = 0.45;
}  // namespace

CheckBox::CheckBox(QString label, bool checked, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), _checked(checked), _onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The left margin keeps 18 + 8 = 26 pixels free for the painted box and its gap.
    row->setContentsMargins(kBox + 8, 4, 2, 4);
    row->setSpacing(0);
    _label = ui::label(std::move(label), 13, 700, &C::ink2, 1);
    _label->setObjectName(QStringLiteral("checkLabel"));
    row->addWidget(_label, 0, Qt::AlignVCenter);
    setMinimumHeight(kBox + 8);
}

// Does not call _onChanged, so the owner can call this from the callback without a loop.
void CheckBox::setChecked(bool checked) {
    if (checked == _checked) return;
    _checked = checked;
    update();
}

void CheckBox::tap() {
    if (isEnabled() && _onChanged) _onChanged(!_checked);
}

void CheckBox::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CheckBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CheckBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The opacity used in paintEvent does not reach the child label, so its colour is changed
        // instead.
        _label->setColor(isEnabled() ? &C::ink2 : &C::ink3);
        update();
    }
    QWidget::changeEvent(event);
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    const QRectF box(1, (height() - kBox) / 2.0, kBox, kBox);
    ui::paintFramed(p, box, 5, 2, _checked ? C::blue() : C::paper, C::line);
    if (!_checked) return;
    QPainterPath tick;
    tick.moveTo(box.left() + 4.5, box.center().y());
    tick.lineTo(box.left() + 7.8, box.bottom() - 5);
    tick.lineTo(box.right() - 4, box.top() + 5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}
