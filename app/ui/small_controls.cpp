/*
 * Draws and runs small controls: a count badge on a child widget, a card of menu rows with
 * dividers, a sliding switch, and a titled row built round that switch. The badge grows in when
 * its count rises above zero, or at the next show if the widget is hidden then. The switch ignores
 * the mouse and only displays; SwitchRow takes presses and keys and reports the wanted value
 * through its callback. The row's value changes only through setValue, so the owner decides
 * whether a tap takes effect.
 */
#include "ui/small_controls.h"

#include "core/curves.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/style.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBadgeHeight = 18;
constexpr double kBadgePx = 10.5;

class BadgePill : public QWidget {
public:
    BadgePill() : _anim(this) {
        setObjectName(QStringLiteral("nbadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(ui::font(kBadgePx, 700));
        _anim.setEasingCurve(Curves::easeOutBack());
        _anim.setStartValue(0.0);
        _anim.setEndValue(1.0);
        _anim.setDuration(NBadge::kGrowMs);
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _scale = v.toDouble();
            update();
        });
    }

    void setText(QString text) {
        _text = std::move(text);
        const int textW = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_text)));
        // A text 6 wide gives the minimum of 18, a circle; one 20 wide gives a pill of 30.
        setFixedSize(std::max(kBadgeHeight, textW + 10), kBadgeHeight);
        update();
    }
    QString text() const { return _text; }
    void grow() {
        _scale = 0;
        _anim.start();
    }
    double scale() const { return _scale; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_scale <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // The scale is applied about the centre, so the pill grows in place rather than out of its
        // top-left corner.
        p.translate(c);
        p.scale(_scale, _scale);
        p.translate(-c);
        const QRectF r(rect());
        ui::paintFramed(p, r, r.height() / 2, 1.5, QColor::fromRgba(NBadge::kFill), C::paper);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, _text);
    }

private:
    QString _text;
    double _scale = 1;
    QVariantAnimation _anim;
};

class Divider : public QWidget {
public:
    Divider() {
        setObjectName(QStringLiteral("menuDivider"));
        setFixedHeight(2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(14, 0.25, width() - 28, 1.5), QColor::fromRgba(MenuBox::kDivider));
    }
};

}  // namespace

// ----------------------------------------------------------------------------- NBadge

QString NBadge::text(int count) {
    // Zero and below give an empty text; 99 stays 99 and 100 becomes 99+.
    if (count <= 0) return {};
    return count <= 99 ? QString::number(count) : QStringLiteral("99+");
}

NBadge::NBadge(int count, QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    auto* lay = new QVBoxLayout(this);
    // Room at the top and right for the part of the badge that sticks out; a child widget is
    // clipped to its parent.
    lay->setContentsMargins(0, kOverhang, kOverhang, 0);
    if (_child) lay->addWidget(_child);
    _badge = new BadgePill;
    // Kept out of the layout so that it can overlap the child; placeBadge positions it.
    _badge->setParent(this);
    _badge->hide();
    setCount(count);
}

// From 0 to 3 the badge appears and grows, from 3 to 4 only its text and width change, and back at
// 0 it hides and clears _grown, so that the next count grows again.
void NBadge::setCount(int count) {
    const bool had = _count > 0;
    _count = count;
    auto* pill = static_cast<BadgePill*>(_badge);
    if (count <= 0) {
        pill->hide();
        _grown = false;
        return;
    }
    pill->setText(text(count));
    placeBadge();
    pill->show();
    pill->raise();
    // A change between two counts does not grow it again.
    if (!had) grow();
}

// A hidden widget would play the growth unseen, so it is left to showEvent. The call from the
// constructor takes this path too.
void NBadge::grow() {
    if (!isVisible()) {
        _grown = false;
        return;
    }
    _grown = true;
    static_cast<BadgePill*>(_badge)->grow();
}

void NBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // _grown stays set while the widget is hidden, so showing it again does not repeat a growth
    // already started.
    if (_count > 0 && !_grown) grow();
}

void NBadge::placeBadge() {
    // The child's top-right corner, moved 4 up and 4 right.
    const QRect c = _child ? _child->geometry() : rect().adjusted(0, kOverhang, -kOverhang, 0);
    // right() is the last pixel inside, hence the 1. For a child at (0, 4), 40 wide, and a pill of
    // 18, x is 39 + 1 + 4 - 18 = 26 and y is 0.
    _badge->move(c.right() + 1 + kOverhang - _badge->width(), c.top() - kOverhang);
}

void NBadge::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

// ---------------------------------------------------------------------------- MenuBox

MenuBox::MenuBox(QList<QWidget*> children, QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 0);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (QWidget* child : children) {
        // A skipped null leaves `first` alone: with a null in front of two rows, there is still
        // just one divider, between them.
        if (!child) continue;
        if (!first) {
            column->addWidget(new Divider);
            ++_dividers;
        }
        first = false;
        column->addWidget(child);
    }
    _card = new Brutal({.child = inner, .radius = 18, .depth = 3, .border = 2});
    outer->addWidget(_card);
}

// ------------------------------------------------------------------------- ToonSwitch

ToonSwitch::ToonSwitch(bool value, QWidget* parent) : QWidget(parent), _value(value), _pos(value ? 1 : 0) {
    setFixedSize(50, 30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _anim.setEasingCurve(Curves::easeOutCubic());
    _anim.setDuration(kMs);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _pos = v.toDouble();
        update();
    });
}

// Starts from where the knob is now, so a reversal halfway does not jump. An equal value returns
// early and leaves a running slide alone.
void ToonSwitch::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    _anim.stop();
    _anim.setStartValue(_pos);
    _anim.setEndValue(value ? 1.0 : 0.0);
    _anim.start();
}

void ToonSwitch::setOnColor(QRgb color) {
    _on = color;
    update();
}

void ToonSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor off = QColor::fromRgba(kOff);
    const QColor on = QColor::fromRgba(_on);
    // Colour channels must stay within 0 to 1, so the mix uses a clamped position; the knob below
    // uses _pos as it is.
    const double t = std::clamp(_pos, 0.0, 1.0);
    const QColor fill = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                         float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                         float(off.blueF() + (on.blueF() - off.blueF()) * t));
    ui::paintFramed(p, r, r.height() / 2, 2, fill, C::line);
    // Border 2 and inner space 3: the 20-wide knob travels 50 - 2·5 - 20 = 20.
    const double knob = 20;
    // Gives 5 when off, 15 halfway and 25 when on.
    const double x = 5 + (r.width() - 10 - knob) * _pos;
    const QRectF k(x, (r.height() - knob) / 2, knob, knob);
    ui::paintFramed(p, k, knob / 2, 2, Qt::white, C::line);
}

// -------------------------------------------------------------------------- SwitchRow

SwitchRow::SwitchRow(QString title, QString subtitle, bool value, std::function<void(bool)> onChanged,
                     QWidget* parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab for the keys handled below, without taking the focus on a click.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = new ElidedLabel(std::move(title));
    titleLabel->setObjectName(QStringLiteral("switchTitle"));
    titleLabel->setFontPx(15, 700);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        texts->addSpacing(2);
        _subtitle = new ElidedLabel(std::move(subtitle));
        _subtitle->setObjectName(QStringLiteral("switchSubtitle"));
        _subtitle->setFontPx(12, 400);
        _subtitle->setColor(&C::ink3);
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
    _switch = new ToonSwitch(value);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}

void SwitchRow::setValue(bool value) {
    _value = value;
    _switch->setValue(value);
}

// Only reports the opposite of the current value; neither _value nor the switch moves until
// setValue is called.
void SwitchRow::tap() {
    if (_onChanged) _onChanged(!_value);
}

void SwitchRow::paintEvent(QPaintEvent*) {
    if (!_pressed) return;
    // Touch feedback: a faint ink wash while pressed.
    QPainter p(this);
    QColor wash = C::ink;
    wash.setAlphaF(0.06f);
    p.fillRect(rect(), wash);
}

void SwitchRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
}

// Leaving the row drops the press for good: coming back before the release does not arm it again.
void SwitchRow::mouseMoveEvent(QMouseEvent* event) {
    if (_pressed && !rect().contains(event->position().toPoint())) {
        _pressed = false;
        update();
    }
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool tapped = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    // Called last, after the pressed state is cleared, so the callback finds the row at rest.
    if (tapped) tap();
}

void SwitchRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}
