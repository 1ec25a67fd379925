/*
 * Builds the framed, pressable boxes of the interface, the buttons, chips and headers made from
 * them, and an entrance animation. Brutal is the base: it lays out one child, fades between looks,
 * and turns a press into a sinking box and a tap; PillBtn, IconBtn, BackBtn and PickChip give it
 * content and an action. FadeSlide works apart from it, drawing its child through a graphics
 * effect on the first show and redirecting mouse events to where the child appears, until the
 * effect is dropped. Colours are looked up as they are painted, so a repaint is enough to show
 * changed ones.
 */
#include "ui/ui.h"

#include "core/curves.h"
#include "core/theme.h"
#include "ui/held_loop.h"
#include "ui/icons.h"
#include "ui/kept_picture.h"
#include "ui/kept_source.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPressMs = 90;

// Blends each channel, alpha included, in a straight line: red 0.2 towards 0.6 at t = 0.25 gives
// 0.3. At or beyond either end the input colour itself is returned, with no rounding through
// floats.
QColor mix(const QColor& a, const QColor& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    auto ch = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
                            float(ch(a.blueF(), b.blueF())), float(ch(a.alphaF(), b.alphaF())));
}

// A box layout whose content can be shifted without a new layout pass (the pressed state).
class ShiftLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    // Applied on each geometry pass, so a layout pass that happens during a press keeps the child
    // in its sunk place.
    int shift = 0;
    void setGeometry(const QRect& r) override { QVBoxLayout::setGeometry(r.translated(shift, shift)); }
};

// Draws the source transformed about its bottom centre and faded (the entrance of FadeSlide).
// Its bounds hold the whole entrance, so a step repaints where the item can be instead of
// its whole parent, and the item is drawn once and then moved (KeptSource).
class FadeSlideEffect : public QGraphicsEffect {
public:
    FadeSlideEffect(int index, QObject* parent) : QGraphicsEffect(parent), _index(index) {}
    // No offset, no turn, full size and full opacity: the item at rest.
    FadeSlide::Frame frame{0, 0, 1, 1};

    // A plain update() is enough, because the bounds already cover the whole entrance and do not
    // depend on the frame.
    void setFrame(const FadeSlide::Frame& f) {
        frame = f;
        update();
    }

    // Qt asks for the item's rectangle in its own and in its parent's coordinates, and for
    // parts of it.
    QRectF boundingRectFor(const QRectF& rect) const override {
        // The reach takes 65 sampled frames to work out, so it is kept until the item's size
        // changes; the index is fixed for the life of the effect.
        const QSizeF size = sourceBoundingRect().size();
        if (size != _reachFor) {
            _reachFor = size;
            _reach = FadeSlide::reach(size, _index);
        }
        return rect + _reach;
    }

protected:
    void draw(QPainter* painter) override {
        if (frame.opacity <= 0) return;
        const QPixmap& pm = _kept.get(
            [this](QPoint* at) { return sourcePixmap(Qt::LogicalCoordinates, at, QGraphicsEffect::NoPad); });
        if (pm.isNull()) return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * frame.opacity);
        // The box is in logical units: on a 2x screen a pixmap 200 pixels wide is turned as a box
        // 100 wide. The last argument combines this with the painter's transform instead of
        // replacing it, which would lose the item's place in the window.
        painter->setTransform(FadeSlide::itemTransform(QRectF(_kept.at(), pm.deviceIndependentSize()), frame),
                              true);
        painter->drawPixmap(_kept.at(), pm);
        painter->restore();
    }

private:
    int _index;
    KeptSource _kept;
    mutable QSizeF _reachFor;
    mutable QMarginsF _reach;
};

}  // namespace

// ---------------------------------------------------------------------------- Brutal

Brutal::Brutal(BrutalArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    // placeChild() casts `_lay` back to ShiftLayout, so no other kind of layout may be put here.
    auto* lay = new ShiftLayout(this);
    lay->setSpacing(0);
    _lay = lay;
    applyMargins();
    if (_a.child) setChild(_a.child);
    // From here on `_child` alone tracks the widget; a pointer left in the arguments would dangle
    // once setChild() replaces it.
    _a.child = nullptr;
    _pressAnim.setDuration(kPressMs);
    _pressAnim.setEasingCurve(QEasingCurve::Linear);
    // Each step moves the child and repaints the box, as both take their offset from `_pressT`.
    connect(&_pressAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _pressT = v.toDouble();
        placeChild();
        update();
    });
    _lookAnim.setDuration(kPressMs);
    _lookAnim.setStartValue(0.0);
    _lookAnim.setEndValue(1.0);
    connect(&_lookAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _lookT = v.toDouble();
        update();
    });
    if (pressable()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
}

// Takes over the new child and deletes the old one, so a caller must not use a replaced child
// again. Null leaves the box empty. Setting the same child returns early, as it would otherwise be
// deleted while in use.
void Brutal::setChild(QWidget* child) {
    if (_child == child) return;
    if (_child) {
        _lay->removeWidget(_child);
        _child->hide();
        _child->deleteLater();
    }
    _child = child;
    if (_child) _lay->addWidget(_child);
}

Brutal::Look Brutal::target() const {
    return {_a.color.get(C::paper), _a.lineColor.get(C::line), _a.depth};
}

// The look on screen now, between `_from` and the target: going from depth 0 to 2.5, it is 1.0 at
// `_lookT` 0.4.
Brutal::Look Brutal::shown() const {
    Look t = target();
    if (_lookT >= 1) return t;
    return {mix(_from.fill, t.fill, _lookT), mix(_from.line, t.line, _lookT),
            _from.depth + (t.depth - _from.depth) * _lookT};
}

// Must run before the caller changes `_a`, because shown() reads the old target from it. Several
// setters in a row work as one fade: after the first, `_lookT` is 0, so shown() returns the same
// `_from` to the next.
void Brutal::lookChanging() {
    // Snapshot what is on screen, then animate towards the new look.
    _from = shown();
    _lookT = 0;
    if (isVisible()) {
        _lookAnim.stop();
        _lookAnim.start();
    } else {
        // Nobody sees a hidden box fade, so it takes the new look at once.
        _lookT = 1;
    }
}

void Brutal::setColor(ColorRef color) {
    lookChanging();
    _a.color = std::move(color);
    update();
}

void Brutal::setLineColor(ColorRef color) {
    lookChanging();
    _a.lineColor = std::move(color);
    update();
}

void Brutal::setDepth(double depth) {
    if (depth == _a.depth) return;
    lookChanging();
    _a.depth = std::max(0.0, depth);
    // With no explicit reserve the room for the shadow follows the depth, so the margins have to
    // be worked out again.
    applyMargins();
    update();
}

void Brutal::setRadius(double radius) {
    // The radius is not part of the fading look and changes in one step.
    _a.radius = radius;
    update();
}

void Brutal::setBorder(double border) {
    _a.border = std::max(0.0, border);
    applyMargins();
    update();
}

void Brutal::setPadding(QMarginsF padding) {
    _a.padding = padding;
    applyMargins();
}

void Brutal::setReserve(double reserve) {
    _a.reserve = reserve;
    applyMargins();
}

void Brutal::setOnTap(std::function<void()> onTap) {
    _a.onTap = std::move(onTap);
    if (pressable())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Reached with Tab, never by a click: a tap must not pull the focus out of a field.
    setFocusPolicy(pressable() ? Qt::TabFocus : Qt::NoFocus);
    // Without an action the release handler returns before it raises the box, so a box that loses
    // its action in mid-press is raised here.
    if (!pressable()) setPressed(false);
}

// Room kept at the right and bottom for the shadow and the sinking. A negative value in the
// arguments means it is derived from the depth: 2.5 gives 3. A fixed value keeps the box's size
// when the depth changes.
double Brutal::reserve() const {
    return _a.reserve >= 0 ? _a.reserve : std::ceil(_a.depth);
}

// The reserve is added only at the right and bottom. Border 2, side padding 18, no vertical
// padding and reserve 3 give left 20, top 2, right 23 and bottom 5.
void Brutal::applyMargins() {
    const double b = _a.border;
    const double r = reserve();
    _lay->setContentsMargins(qRound(b + _a.padding.left()), qRound(b + _a.padding.top()),
                             qRound(b + _a.padding.right() + r), qRound(b + _a.padding.bottom() + r));
}

// The framed box without the reserve: a widget 100 wide with reserve 3 has a box 97 wide. A widget
// smaller than its reserve gives an empty box, which paintEvent() skips.
QRectF Brutal::boxRect() const {
    const double r = reserve();
    return QRectF(0, 0, std::max(0.0, width() - r), std::max(0.0, height() - r));
}

QRect Brutal::contentRect() const {
    return rect().marginsRemoved(_lay->contentsMargins());
}

// Moves the child by whole pixels, rounded just as paintEvent() rounds the box, so the two stay
// together: depth 3 at half press gives 2. Steps that round to the same pixel are skipped.
void Brutal::placeChild() {
    const int shift = qRound(_a.depth * _pressT);
    auto* lay = static_cast<ShiftLayout*>(_lay);
    if (lay->shift == shift) return;
    lay->shift = shift;
    lay->setGeometry(rect());
}

void Brutal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

void Brutal::setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    _pressAnim.stop();
    // Starting from the current position lets a quick release turn the box back from where it is,
    // without a jump to the bottom.
    _pressAnim.setStartValue(_pressT);
    _pressAnim.setEndValue(pressed ? 1.0 : 0.0);
    _pressAnim.start();
}

void Brutal::mousePressEvent(QMouseEvent* event) {
    if (!pressable() || event->button() != Qt::LeftButton) {
        // An ignored event goes on to the parent widget, so a box without an action does not
        // swallow clicks meant for what holds it.
        event->ignore();
        return;
    }
    _tapArmed = true;
    setPressed(true);
    event->accept();
}

void Brutal::mouseMoveEvent(QMouseEvent* event) {
    if (!_tapArmed) {
        event->ignore();
        return;
    }
    // Leaving the box cancels the tap.
    if (!rect().contains(event->position().toPoint())) {
        // Moving back inside does not arm the tap again; that takes a new press.
        _tapArmed = false;
        setPressed(false);
    }
}

void Brutal::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressable()) {
        event->ignore();
        return;
    }
    const bool tap = _tapArmed && rect().contains(event->position().toPoint());
    // The press state is settled before activate(), because the action may delete this box.
    _tapArmed = false;
    setPressed(false);
    if (!tap) return;
    activate();
}

// Runs the action, then emits tapped() if the box still exists. Both handlers that call this check
// pressable() first, since calling an empty std::function throws.
void Brutal::activate() {
    QPointer<Brutal> self(this);
    const auto onTap = _a.onTap;  // the action may replace or delete this box
    onTap();
    if (self) Q_EMIT self->tapped();
}

void Brutal::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat is refused so that holding the key down acts once. Keys act on the press and do
    // not sink the box.
    if (!pressable() || event->isAutoRepeat() ||
        (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)) {
        event->ignore();
        return;
    }
    event->accept();
    activate();
}

void Brutal::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void Brutal::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void Brutal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Look look = shown();
    // The box moves towards its shadow while the shadow shrinks: with depth 3, a third of the way
    // down, the shift is 1 and the shadow 2; fully pressed they are 3 and 0, so the box covers the
    // place where the shadow ended.
    const double shift = qRound(_a.depth * _pressT);
    const QRectF box = boxRect().translated(shift, shift);
    if (box.isEmpty()) return;
    const double shadow = look.depth * (1 - _pressT);
    const auto paintBox = [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        // The shadow goes first, so the box lies over it and only its lower right edge shows.
        if (shadow > 0.01) q.fillPath(ui::roundedPath(box.translated(shadow, shadow), _a.radius), look.line);
        ui::paintFramed(q, box, _a.radius, _a.border, look.fill, look.line);
    };
    // Three anti-aliased fills of a card's size cost more than copying its picture, and the
    // cards of a grid share one. A look on its way to another is drawn as it goes.
    static SharedPictures boxes(12 << 20);
    const QPixmap* kept = nullptr;
    // Only a box fully up or fully down with a finished look is kept; steps in between would fill
    // the store with pictures used once.
    const bool still = _lookT >= 1 && (_pressT == 0 || _pressT == 1);
    // A picture drawn under a rotation or shear would be resampled, so in that case the shapes are
    // drawn directly.
    if (still && p.deviceTransform().type() <= QTransform::TxScale) {
        const qreal dpr = devicePixelRatioF();
        // Everything paintBox reads has to be part of this key. If the drawing comes to depend on
        // another value, add it here too, or boxes that differ in it would share one picture.
        const QString key = QStringLiteral("%1,%2 %3x%4@%5 r%6 b%7 s%8 %9 %10")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(dpr)
                                .arg(_a.radius)
                                .arg(_a.border)
                                .arg(shadow)
                                .arg(look.fill.rgba(), 0, 16)
                                .arg(look.line.rgba(), 0, 16);
        kept = boxes.get(key, size(), dpr, paintBox);
    }
    if (kept)
        p.drawPixmap(0, 0, *kept);
    else
        paintBox(p);
    // Drawn after the box and outside paintBox, so the ring never enters a shared picture. It
    // follows the inner edge of the border: radius 14 with border 2 gives a ring of radius 12.
    if (hasFocus())
        ui::paintFocusRing(p, box.adjusted(_a.border, _a.border, -_a.border, -_a.border),
                           std::max(0.0, _a.radius - _a.border));
}

// --------------------------------------------------------------------------- PillBtn

PillBtn::Metrics PillBtn::metricsFor(double height) {
    // Text size, side padding and content height for a pill. Height 40 gives 16.8, 18 and 36; the
    // 4 taken off are the two borders of 2, so the framed box comes out 40 high.
    return {0.42 * height, 0.45 * height, height - 4};
}

// The side padding given to the base repeats the factor in metricsFor(), which setHeight() uses
// later. Change both together, or a pill would change its proportions on its first setHeight().
PillBtn::PillBtn(PillBtnArgs args, QWidget* parent)
    : Brutal({.child = nullptr,
              .color = args.color,
              .radius = 99,
              .depth = 2.5,
              .border = 2,
              .padding = QMarginsF(0.45 * args.height, 0, 0.45 * args.height, 0),
              // Without an action the pill still sinks when pressed.
              .onTap = args.onTap ? args.onTap : [] {}},
             parent) {
    const Metrics m = metricsFor(args.height);
    auto* content = new QWidget;
    content->setFixedHeight(qRound(m.contentHeight));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretches at both ends keep icon and label centred as a group when the pill is wider
    // than they need.
    row->addStretch(1);
    if (args.icon) {
        row->addWidget(args.icon, 0, Qt::AlignVCenter);
        row->addSpacing(6);
    }
    _label = new ElidedLabel(args.label);
    _label->setMaxLines(1);
    _label->setFontPx(m.textPx, 900);
    _label->setColor(args.textColor);
    _label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setChild(content);
}

// Padding, content height and text size are all derived from the height, so they change together
// here.
void PillBtn::setHeight(double height) {
    const Metrics m = metricsFor(height);
    setPadding(QMarginsF(m.sidePadding, 0, m.sidePadding, 0));
    child()->setFixedHeight(qRound(m.contentHeight));
    _label->setFontPx(m.textPx, 900);
}

void PillBtn::setLabel(QString label) {
    _label->setText(std::move(label));
}

void PillBtn::setTextColor(ColorRef color) {
    _label->setColor(std::move(color));
}

// --------------------------------------------------------------------------- IconBtn

IconBtn::IconBtn(IconBtnArgs args, QWidget* parent)
    : Brutal({.child = nullptr, .radius = 14, .depth = 3, .border = 2, .onTap = args.onTap}, parent) {
    _box = new QWidget;
    // The border of 2 on each side makes up the 4 taken off: size 42 gives a content square of 38
    // and a framed box of 42.
    const int side = qRound(args.size - 4);
    _box->setFixedSize(side, side);
    auto* lay = new QVBoxLayout(_box);
    lay->setContentsMargins(0, 0, 0, 0);
    setIcon(args.icon);
    setChild(_box);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Deletes the replaced icon, and null leaves the box empty. The same pointer returns early, as it
// would otherwise be deleted and then added again.
void IconBtn::setIcon(QWidget* icon) {
    if (icon == _icon) return;
    if (_icon) {
        _box->layout()->removeWidget(_icon);
        _icon->hide();
        _icon->deleteLater();
    }
    _icon = icon;
    if (_icon) static_cast<QVBoxLayout*>(_box->layout())->addWidget(_icon, 0, Qt::AlignCenter);
}

// --------------------------------------------------------------------------- BackBtn

BackBtn::BackBtn(QWidget* parent)
    : IconBtn({.icon = new LineIcon({QStringLiteral("M15 5l-7 7 7 7")}, {}, {}, 22, 2.4), .size = 42},
              parent) {
    setObjectName(QStringLiteral("backBtn"));
    // The navigator is looked up at the tap and not here, because the button is built without a
    // parent and joins a page later.
    setOnTap([this] {
        // The top page may refuse to close.
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
    });
}

// ---------------------------------------------------------------------------- TopBar

TopBar::TopBar(TopBarArgs args, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The desktop has no top safe-area inset.
    row->setContentsMargins(16, 10, 16, 8);
    row->setSpacing(0);
    if (args.back) {
        _back = new BackBtn;
        row->addWidget(_back, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    _title = new ElidedLabel(args.title);
    _title->setObjectName(QStringLiteral("topBarTitle"));
    _title->setMaxLines(1);
    _title->setFontPx(args.back ? 21 : 24, 900);
    _title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title takes all spare width, which pushes the actions to the right edge.
    row->addWidget(_title, 1, Qt::AlignVCenter);
    for (QWidget* action : args.actions) addAction(action);
}

void TopBar::addAction(QWidget* action) {
    // A null action is skipped before its gap is added, so callers can pass optional actions
    // without leaving a hole.
    if (!action) return;
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->addSpacing(10);
    row->addWidget(action, 0, Qt::AlignVCenter);
}

void TopBar::setTitle(QString title) {
    _title->setText(std::move(title));
}

// ----------------------------------------------------------------------------- Empty

Empty::Empty(EmptyArgs args, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 40, 30, 20);
    column->setSpacing(0);
    // The picture may be missing; its gap is then left out too, and the text moves up.
    if (QWidget* cat = routes::sleepingCat(110)) {
        cat->setObjectName(QStringLiteral("emptyCat"));
        column->addWidget(cat, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    _text = new ElidedLabel(args.text);
    _text->setObjectName(QStringLiteral("emptyText"));
    _text->setFontPx(14.5, 400);
    _text->setLineHeight(1.5);
    _text->setColor(&C::ink2);
    _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_text);
    if (args.button) {
        column->addSpacing(14);
        column->addWidget(args.button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

void Empty::setText(QString text) {
    _text->setText(std::move(text));
}

// --------------------------------------------------------------------------- SecHead

namespace {

// The small square in front of a section title.
class Marker : public QWidget {
public:
    explicit Marker(ColorRef color) : _color(std::move(color)) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 3.5, 2, _color.get(C::ink), C::line);
    }

private:
    ColorRef _color;
};

}  // namespace

SecHead::SecHead(SecHeadArgs args, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 26, 16, 12);
    row->setSpacing(0);
    row->addWidget(new Marker(args.color), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _title = new ElidedLabel(args.title);
    _title->setMaxLines(1);
    _title->setFontPx(21, 900);
    _title->setLineHeight(1.2);
    _title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_title, 1, Qt::AlignVCenter);
    // The button is built only when there is an action for it. Depth 0 draws it flat, without a
    // shadow.
    if (args.onMore) {
        auto* more = new ElidedLabel(QStringLiteral("更多"));
        more->setMaxLines(1);
        more->setFontPx(13, 900);
        _more = new Brutal({.child = more,
                            .radius = 99,
                            .depth = 0,
                            .border = 2,
                            .padding = QMarginsF(14, 5, 14, 5),
                            .onTap = args.onMore});
        _more->setObjectName(QStringLiteral("secHeadMore"));
        _more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(_more, 0, Qt::AlignVCenter);
    }
}

// ------------------------------------------------------------------------- FadeSlide

FadeSlide::Timing FadeSlide::timing(int index) {
    // Items from index 8 on share one delay, so a long list does not keep its end waiting. Index 3
    // waits 165 ms and ends at 585 ms; index 20 counts as 8, waits 440 ms and ends at 860 ms.
    const int i = std::clamp(index, 0, 8);
    return {i, 55 * i, 420 + 55 * i};
}

// Turns the share `v` of the total time into the share of the item's own 420 ms, which stays 0
// during the delay. For index 3 at v = 0.5, 292.5 ms have passed, 127.5 of them moving, which
// gives about 0.30.
double FadeSlide::progress(int index, double v) {
    const Timing t = timing(index);
    return std::clamp((v * t.totalMs - t.delayMs) / 420.0, 0.0, 1.0);
}

FadeSlide::Frame FadeSlide::frame(int index, double p) {
    const int i = timing(index).index;
    // Neighbouring items lean opposite ways: odd indexes start with a positive angle, even ones
    // with a negative one.
    const double s = (i % 2 == 1) ? 1.0 : -1.0;
    // Made once: building a curve costs more than the rest of a frame of the entrance.
    static const QEasingCurve back = Curves::easeOutBack();
    static const QEasingCurve out = Curves::easeOut();
    // This value may go beyond 1 where the curve overshoots: 1.1 would put the item 2.6 above its
    // place at scale 1.008. It is left unclamped, and reach() samples these same frames, so the
    // bounds include it. The opacity is done at half the progress.
    const double b = back.valueForProgress(p);
    return {(1 - b) * 26, s * 0.035 * (1 - out.valueForProgress(p)), 0.92 + 0.08 * b,
            out.valueForProgress(std::clamp(p / 0.5, 0.0, 1.0))};
}

QMarginsF FadeSlide::reach(QSizeF size, int index) {
    // The item moves affinely, so no point of it goes farther than one of its corners; the
    // samples are close enough that a corner moves well under the slack between two.
    constexpr int kSamples = 64;
    constexpr double kSlack = 2;
    const QRectF box(QPointF(0, 0), size);
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    double left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i <= kSamples; ++i) {
        const QTransform t = itemTransform(box, frame(index, double(i) / kSamples));
        for (const QPointF& c : corners) {
            // Each corner is measured against its own resting place, so the result may be larger
            // than strictly needed but not too small. The sides start at 0 and never turn into
            // negative margins.
            const QPointF d = t.map(c) - c;
            left = std::max(left, -d.x());
            top = std::max(top, -d.y());
            right = std::max(right, d.x());
            bottom = std::max(bottom, d.y());
        }
    }
    return {left + kSlack, top + kSlack, right + kSlack, bottom + kSlack};
}

// QTransform applies the last call first: the pivot goes to the origin, the item is scaled and
// turned there, then moved back and down by dy. The pivot itself only moves by dy: for a 100 x 40
// box and dy 26, from (50, 40) to (50, 66). `unit` scales dy alone.
QTransform FadeSlide::itemTransform(const QRectF& box, const Frame& f, double unit) {
    const QPointF pivot(box.center().x(), box.bottom());
    QTransform t;
    t.translate(pivot.x(), pivot.y() + f.dy * unit);
    t.rotateRadians(f.angle);
    t.scale(f.scale, f.scale);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}

FadeSlide::FadeSlide(int index, QWidget* child, QWidget* parent)
    : QWidget(parent), _index(index), _child(child) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (_child) lay->addWidget(_child);
    auto* effect = new FadeSlideEffect(_index, this);
    // Set to the first frame before the widget is ever shown, so the item does not flash at its
    // resting place.
    effect->frame = frame(_index, 0);
    setGraphicsEffect(effect);
    // Until it rests, the item takes its taps where it is drawn (see event()).
    if (_child) _child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Maps a point of this widget back to the item's untransformed coordinates. Without the effect the
// point is returned as it is; nothing is returned when it falls outside the drawn item or the
// transform cannot be inverted.
std::optional<QPointF> FadeSlide::itemPoint(QPointF at) const {
    const auto* effect = dynamic_cast<FadeSlideEffect*>(graphicsEffect());
    if (!effect) return at;
    bool invertible = false;
    const QTransform back = itemTransform(QRectF(rect()), effect->frame).inverted(&invertible);
    if (!invertible) return std::nullopt;
    const QPointF p = back.map(at);
    if (!QRectF(rect()).contains(p)) return std::nullopt;
    return p;
}

bool FadeSlide::event(QEvent* e) {
    // `_forwarding` breaks a loop: a forwarded event that the target ignores climbs through the
    // parents to this widget, and would be sent down again without end.
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // While the item moves (its widgets take no input then), and for the rest of a
            // press that began then.
            if (!_forwarding && _child &&
                (_child->testAttribute(Qt::WA_TransparentForMouseEvents) || _pressTarget))
                return forwardMouse(static_cast<QMouseEvent*>(e));
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

// The widget of the item under the drawn point gets the event at the point it maps to; a
// press where nothing of the item is drawn reaches nothing of it.
bool FadeSlide::forwardMouse(QMouseEvent* e) {
    // Qt sends a double click in place of the second press, so it has to choose a target as well.
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    const std::optional<QPointF> at = itemPoint(e->position());
    if (press) {
        _pressTarget = nullptr;
        if (at) {
            QWidget* inner = _child->childAt(_child->mapFrom(this, at->toPoint()));
            _pressTarget = inner ? inner : _child;
        }
    }
    QWidget* target = _pressTarget;
    if (!target) {
        e->ignore();
        return false;
    }
    // Forgotten once the last button is up; `target` still holds the widget for this final
    // release.
    if (e->type() == QEvent::MouseButtonRelease && e->buttons() == Qt::NoButton) _pressTarget = nullptr;
    // A move or release after the press keeps going to the press's widget, mapped as well as
    // the current frame allows.
    const QPointF local = target->mapFrom(this, at.value_or(e->position()));
    // Only the local position is remapped. The scene and global positions stay those of the real
    // cursor.
    QMouseEvent forwarded(e->type(), local, e->scenePosition(), e->globalPosition(), e->button(),
                          e->buttons(), e->modifiers(), e->pointingDevice());
    _forwarding = true;
    QCoreApplication::sendEvent(target, &forwarded);
    _forwarding = false;
    // The forwarded event has already gone up the parents as far as it was let.
    e->accept();
    return true;
}

bool FadeSlide::isAnimating() const {
    return _anim && _anim->state() == QAbstractAnimation::Running;
}

void FadeSlide::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The entrance plays once; hiding and showing the widget again does not repeat it.
    if (_played) return;
    _played = true;
    const Timing t = timing(_index);
    _anim = new QVariantAnimation(this);
    // The animation keeps its default linear easing, since progress() reads the value as elapsed
    // time and frame() applies the curves.
    _anim->setDuration(t.totalMs);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (auto* e = static_cast<FadeSlideEffect*>(graphicsEffect()))
            e->setFrame(frame(_index, progress(_index, v.toDouble())));
    });
    connect(_anim, &QVariantAnimation::finished, this, &FadeSlide::finish);
    _anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void FadeSlide::finish() {
    // At rest the item is drawn untransformed; drop the effect so it costs nothing.
    setGraphicsEffect(nullptr);
    // From now on Qt delivers mouse events to the child itself; a press begun during the entrance
    // still goes through forwardMouse() until its release.
    if (_child) _child->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// ------------------------------------------------------------------------------ Skel

Skel::Skel(SkelArgs args, QWidget* parent) : QWidget(parent), _a(args) {
    // A width of zero or less means the block fills the width its layout gives it.
    if (_a.width > 0) {
        setFixedSize(qRound(_a.width), qRound(_a.height));
    } else {
        setFixedHeight(qRound(_a.height));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 900 ms up and 900 ms back, forever, held while nobody sees it.
    _loop = new HeldLoop(this, 1800);
    connect(_loop, &HeldLoop::stepped, this, qOverload<>(&QWidget::update));
}

// Rises and falls in a straight line over one loop: 0.45 at v = 0, 0.725 at 0.25, 1 at 0.5 and
// back to 0.45 at 1. A stopped loop gives 0.45, while a held one keeps the value it had.
double Skel::opacityNow() const {
    const double v = _loop->isRunning() || _loop->isHeld() ? _loop->value() : 0.0;
    return 0.45 + 0.55 * (1.0 - std::abs(2.0 * v - 1.0));
}

bool Skel::isRunning() const {
    return _loop->isRunning();
}

void Skel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _loop->start();
}

void Skel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _loop->stop();
}

void Skel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityNow());
    p.fillPath(ui::roundedPath(QRectF(rect()), _a.radius), QColor::fromRgba(kColor));
}

// ------------------------------------------------------------------------------- Tag

namespace {
constexpr double kTagPx = 10.5;
constexpr double kTagLine = 1.35;
}  // namespace

Tag::Tag(TagArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    setFont(ui::font(kTagPx, 900));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds 6 at each side and 1 above and below, the same insets paintEvent() uses; change them
// together. The height is 10.5 x 1.35 = 14.175, rounded up to 15, plus 2, so 17.
QSize Tag::sizeHint() const {
    const QFontMetricsF fm(font());
    return {int(std::ceil(ui::lineHint(fm, _a.text))) + 12, int(std::ceil(kTagPx * kTagLine)) + 2};
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::roundedPath(QRectF(rect()), 6), _a.bg.get(C::blueSoft));
    p.setPen(_a.fg.get(C::ink));
    p.setFont(font());
    // A tag squeezed below its size hint shortens its text instead of clipping it.
    const QString shown = ui::elideLine(fontMetrics(), _a.text, std::max(0, width() - 12));
    p.drawText(rect().adjusted(6, 1, -6, -1), Qt::AlignCenter, shown);
}

// -------------------------------------------------------------------------- PickChip

PickChip::PickChip(PickChipArgs args, QWidget* parent)
    : Brutal({.child = nullptr,
              .radius = 99,
              .depth = args.selected ? 2.5 : 0,
              .border = 2,
              .padding = QMarginsF(12, 6, 12, 6),
              .onTap = args.onTap,
              .reserve = kGap},
             parent),
      _color(args.color),
      _selected(args.selected) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (args.icon) {
        row->addWidget(args.icon, 0, Qt::AlignVCenter);
        row->addSpacing(5);
    }
    _label = new ElidedLabel(args.label);
    _label->setMaxLines(1);
    _label->setFontPx(13.5, 900);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    setChild(content);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip is not visible yet, so the first look is taken without a fade.
    applyLook();
}

void PickChip::setSelected(bool selected) {
    // setColor() restarts the fade even for an equal colour, so an unchanged state must stop here.
    if (selected == _selected) return;
    _selected = selected;
    applyLook();
}

// Sets fill, depth and label colour for the current state. The depth switches between 2.5 and 0,
// but the chip passes its own reserve to the base, so its size does not follow and neighbours stay
// in place.
void PickChip::applyLook() {
    if (_selected) {
        setColor(_color);
        setDepth(2.5);
        // The lambda holds a copy of the colour and not `this`, so what the label keeps does not
        // depend on the chip.
        const ColorRef color = _color;
        _label->setColor(ColorRef::computed([color] { return C::fgOn(color.get(C::ink)); }));
    } else {
        setColor(&C::paper);
        setDepth(0);
        _label->setColor(&C::ink);
    }
}
