/*
 * Draws the floating cat with its online badge, snore mark and speech bubble, and takes its mouse
 * input through a separate invisible box. FloatingCatLogic holds the state; its signals lead to
 * relayout(), which sets glide targets and starts animations, or straight to repaintParts(). That
 * compares the rectangle and key of each part with those last painted and redraws the changed
 * ones, directly into the window's surface where possible and otherwise through an ordinary paint
 * event. Frames stop while the layer is hidden, covered or in an inactive window. Pictures of
 * resting frames, glow, badge and bubble are kept between frames.
 */
#include "mascot/floating_cat.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/cat_clearance.h"
#include "mascot/mascot.h"
#include "ui/navigator.h"
#include "ui/scroll_overlay.h"
#include "ui/style.h"
#include "ui/surface_copy.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace {

constexpr double kBubbleRadius = 14;
constexpr double kBubbleBorder = 2;
constexpr double kBubbleShadow = 2.5;
constexpr double kBubblePadX = 12;
constexpr double kBubblePadY = 8;
constexpr double kBubbleTextPx = 13;
constexpr double kBubbleLineHeight = 1.35;
constexpr double kBadgeBorder = 1.8;
constexpr double kBadgeShadow = 1.5;
constexpr double kBadgePadX = 8;
constexpr double kBadgePadY = 3;
constexpr double kDot = 7;
constexpr double kDotGap = 5;
constexpr int kLongPressMs = 500;
// A mouse that moves farther than this has started a drag.
constexpr double kDragSlop = 2;
// Room around the 76 × 80 box in the resting cat's pictures (antialiased edges, the ears).
constexpr int kFrameMargin = 4;
// Where a frame may paint around the box: the hop lifts the cat by up to 14, the sparks
// reach above its head and the drag wobble turns its corners out.
constexpr QMarginsF kCatReach(10, 26, 10, 6);
// The glow around the online dot reaches 3 (spread) + 1 (blur) past it.
constexpr double kGlowReach = 5;
// How often a cat under a page looks whether the page has gone.
constexpr int kCoverCheckMs = 400;
// How far around the parts the copy of the page beneath is kept for the next frames.
constexpr int kUnderReach = 64;
// The dot's glow pulses twice a loop, so its pictures repeat every half loop.
constexpr int kGlowSteps = FloatingCatLogic::kLifeSteps / 2;

// Folds the values into one number in which their order counts too. Keys are compared for
// equality, to tell whether a part or a kept picture still fits.
quint64 keyOf(std::initializer_list<quint64> values) {
    quint64 h = 1469598103934665603ull;
    for (quint64 v : values) h = (h ^ v) * 1099511628211ull;
    return h;
}

// Takes the bit pattern, not the rounded value: a cast would turn 0.2 and 0.7 both into 0 and hide
// the change from the key.
quint64 bits(double d) {
    quint64 b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Part of the keys of kept pictures, so that a change of palette makes them be drawn again.
quint64 colours() {
    return keyOf({C::paper.rgba(), C::line.rgba(), C::ink.rgba()});
}

// `at` moved to the nearest whole device pixel: kept pictures are drawn on the pixel grid.
QPointF onPixelGrid(const QPainter& p, QPointF at) {
    // With a scale of 1.5, a logical 10.5 lies at device pixel 15.75, is rounded to 16 and comes
    // back as about 10.67. Without this a picture would be resampled between pixels and look
    // blurred.
    const QTransform t = p.deviceTransform();
    const QPointF device = t.map(at);
    return t.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
}

QPixmap blankPicture(QSizeF size, qreal dpr) {
    // toSize() rounds to the nearest pixel, so 21.4 becomes 21; the extra pixel keeps the fraction
    // from being cut off.
    QPixmap pm((size * dpr).toSize() + QSize(1, 1));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// A paper box with an outline and a hard shadow down and right, all in the line colour.
void paintPaperBox(QPainter& p, const QRectF& box, double radius, double border, double shadow) {
    p.setPen(Qt::NoPen);
    p.setBrush(C::line);
    p.drawPath(ui::roundedPath(box.translated(shadow, shadow), radius));
    // A pen is centred on its path, so the path moves in by half the border to keep the outline
    // within the box. A border of 2 and a radius of 14 give an inset of 1 and a radius of 13.
    const QRectF inner = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(C::paper);
    p.setPen(QPen(C::line, border));
    p.drawPath(ui::roundedPath(inner, radius - border / 2));
}

QString badgeText(int value) {
    return QStringLiteral("今日在线 ") + QString::number(value);
}

}  // namespace

// ------------------------------------------------------------------------ CatHitBox

// The cat's input box: invisible, the size of the drawn cat, just above the layer.
class CatHitBox : public QWidget {
public:
    // The cat's layer lets mouse events through, so this sibling widget receives them. A press
    // ends as one of three gestures: a drag once the pointer passes the slop, a long press when
    // the timer fires first, or a tap on release. The cat is held by a QPointer because the box
    // belongs to the parent widget, not to the cat.
    CatHitBox(FloatingCat* cat, QWidget* parent) : QWidget(parent), _cat(cat) {
        setObjectName(QStringLiteral("floatingCatBox"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        _long.setSingleShot(true);
        _long.setInterval(kLongPressMs);
        QObject::connect(&_long, &QTimer::timeout, this, [this] {
            if (!_cat || !_pressed || _dragging) return;
            // From here on moves are ignored and the release does not count as a tap.
            _longFired = true;
            _cat->logic().onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            // Leaves other buttons to the widget beneath in the parent chain.
            e->ignore();
            return;
        }
        _pressed = true;
        _dragging = false;
        _longFired = false;
        // Parent coordinates stay put while the box follows the pointer.
        _start = _last = mapToParent(e->position());
        _long.start();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_pressed || !_cat || _longFired) return;
        const QPointF pos = mapToParent(e->position());
        if (!_dragging) {
            if (QLineF(_start, pos).length() <= kDragSlop) return;
            // A drag rules out the long press. _last still holds the press point, so the first
            // update carries the whole way so far: pressed at 100 and now at 105, the cat moves by
            // 5 and does not lag behind the pointer.
            _long.stop();
            _dragging = true;
            const CatGeometry g = _cat->geometryNow();
            _cat->logic().dragStart(g.box.x(), g.box.y());
            setCursor(Qt::ClosedHandCursor);
        }
        const QPointF d = pos - _last;
        _last = pos;
        // The limits are read at each move, as the area may change during a drag.
        const CatGeometry g = _cat->geometryNow();
        _cat->logic().dragUpdate(d.x(), d.y(), g.maxX, g.minY, g.maxY);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !_pressed) return;
        // Cleared before the cat is told, so whatever the gesture sets off finds the press already
        // over.
        _pressed = false;
        _long.stop();
        if (!_cat) return;
        if (_dragging) {
            _dragging = false;
            setCursor(Qt::PointingHandCursor);
            _cat->logic().dragEnd();
        } else if (!_longFired) {
            _cat->logic().onTap();
        }
    }

private:
    QPointer<FloatingCat> _cat;
    QTimer _long;
    QPointF _start;
    QPointF _last;
    bool _pressed = false;
    bool _dragging = false;
    bool _longFired = false;
};

// ------------------------------------------------------------------------- CatGlide

CatGlide::CatGlide(QObject* parent) : QObject(parent) {
    // The animation runs from 0 to 1 whatever the distance, and its value is mapped onto the way
    // between two points.
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(std::max(1, timescale::ms(kMs)));
    _anim.setEasingCurve(Curves::elasticOut());
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The elastic curve overshoots: from 10 to 50, a progress of 1.1 gives 54 before the value
        // settles at 50.
        _value = _from + (_to - _from) * v.toDouble();
        Q_EMIT moved();
    });
}

// Jumps on the first call or when told to, and glides otherwise. A jump stops a running glide and
// reports a move only when the value or the target differs, so repeated layouts with the same
// place cause no repaint.
void CatGlide::setTarget(QPointF target, bool immediate) {
    if (immediate || !_placed) {
        _placed = true;
        _anim.stop();
        const bool changed = _value != target || _to != target;
        _from = _to = _value = target;
        if (changed) Q_EMIT moved();
        return;
    }
    // Layout runs on every state change; starting again for an unchanged target would keep a glide
    // from finishing.
    if (target == _to) return;
    // Starts from the place now shown, so a target that changes halfway causes no jump.
    _from = _value;
    _to = target;
    // Once joined to the logic, starting is left to it, so that the glide can be held back along
    // with the cat's other animations.
    if (_logic) {
        _logic->play(_anim);
        return;
    }
    _anim.stop();
    _anim.setCurrentTime(0);
    _anim.start();
}

void CatGlide::holdWith(FloatingCatLogic* logic) {
    _logic = logic;
    logic->addController(&_anim);
}

// ---------------------------------------------------------------------- FloatingCat

FloatingCat::FloatingCat(std::function<void(bool)> onOpen, QWidget* parent)
    : QWidget(parent),
      _onOpen(std::move(onOpen)),
      _logic(new FloatingCatLogic(this)),
      _surface(new SurfaceCopy(this)) {
    setObjectName(QStringLiteral("floatingCat"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    // The right limit for the cat's walks: a window 400 wide gives 320, and a very narrow one
    // gives 4, so the limit does not fall below the floor's left end.
    _logic->setMaxXSource([this] { return std::max(4.0, double(window()->width()) - 80); });
    connect(_logic, &FloatingCatLogic::stateChanged, this, &FloatingCat::relayout);
    connect(_logic, &FloatingCatLogic::frame, this, &FloatingCat::repaintParts);
    connect(_logic, &FloatingCatLogic::openRequested, this, [this](bool left) {
        if (_onOpen) _onOpen(left);
    });
    // The input box follows the glide and not its target, so a click lands on the cat where it is
    // drawn.
    connect(&_catGlide, &CatGlide::moved, this, [this] {
        if (_box) _box->setGeometry(catRect().toAlignedRect());
        repaintParts();
    });
    connect(&_badgeGlide, &CatGlide::moved, this, &FloatingCat::repaintParts);

    _grow.setStartValue(0.0);
    _grow.setEndValue(1.0);
    _grow.setDuration(std::max(1, timescale::ms(kBubbleGrowMs)));
    _grow.setEasingCurve(Curves::easeOutBack());
    connect(&_grow, &QVariantAnimation::valueChanged, this, &FloatingCat::repaintParts);
    // The last valueChanged comes while the animation still counts as running. After finished it
    // is stopped, and bubbleScale() returns exactly 1, which lets the bubble be drawn from its
    // kept picture.
    connect(&_grow, &QAbstractAnimation::finished, this, &FloatingCat::repaintParts);
    _count.setDuration(std::max(1, timescale::ms(kCountMs)));
    _count.setEasingCurve(Curves::easeOutCubic());
    connect(&_count, &QVariantAnimation::valueChanged, this, &FloatingCat::repaintParts);
    connect(&_count, &QAbstractAnimation::finished, this, &FloatingCat::repaintParts);
    // Under a page, the count-up and the glides wait with the cat's own controllers.
    for (QVariantAnimation* a : {&_grow, &_count}) _logic->addController(a);
    _catGlide.holdWith(_logic);
    _badgeGlide.holdWith(_logic);

    connect(&CatTalk::hidden(), &ObservableBase::changed, this, &FloatingCat::applyHidden);
    // Activation can change without an event reaching this window (another one took the
    // focus): the application's focus tells every time, once its own state is settled.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FloatingCat::updateSuspension,
            Qt::QueuedConnection);
    // Pages scroll beneath by copy; only the parts drawn are painted again.
    ui::markScrollOverlay(
        this,
        [this] {
            QRegion drawn;
            for (const Part* part :
                 {&_painted.cat, &_painted.badge, &_painted.glow, &_painted.snore, &_painted.bubble})
                drawn += part->rect;
            return drawn;
        },
        [this] { _surface->forget(); });
    _coverCheck.setSingleShot(true);
    _coverCheck.setInterval(kCoverCheckMs);
    connect(&_coverCheck, &QTimer::timeout, this, &FloatingCat::updateDrawn);
    // The box has to exist before applyHidden() shows or hides it, and before CatClearance is
    // made, which leaves it out when it looks at the siblings.
    ensureHitBox();
    watchWindow();
    watchNavigators();
    applyHidden();
    relayout();
    new CatClearance(this);
}

FloatingCat::~FloatingCat() {
    // The box is a child of the parent widget, so it does not go with the cat by itself. If the
    // parent has already destroyed it, the pointer is null and the delete does nothing.
    delete _box.data();
}

void FloatingCat::setTopInset(double inset) {
    _topInset = inset;
    relayout();
}

QWidget* FloatingCat::hitBox() const {
    return _box.data();
}

// Where the parts belong for the present state. The cat and the badge are drawn at their glides'
// values, which may still be on the way there.
CatGeometry FloatingCat::geometryNow() const {
    return CatGeometry::compute(width(), height(), _topInset, _logic->x(), _logic->dragY(),
                                _logic->dragging());
}

QRectF FloatingCat::catRect() const {
    return QRectF(_catGlide.value(), QSizeF(CatGeometry::kBoxW, CatGeometry::kBoxH));
}

QRectF FloatingCat::snoreRect() const {
    static const QSizeF size = [] {
        const QFontMetricsF fm(ui::font(16, 900));
        return QSizeF(fm.horizontalAdvance(QStringLiteral("z z")), fm.height());
    }();
    const CatGeometry g = geometryNow();
    QRectF mark(g.snore, size);
    // Keeps the mark within the right edge first, then the left, so an area narrower than the mark
    // starts it at 0.
    mark.moveLeft(std::max(0.0, std::min(mark.left(), width() - size.width())));
    // Over the badge it would be lost: it floats just above the pill instead, or beside it
    // where the area leaves no room above.
    if (badgeShown()) {
        const QSizeF pill = badgePillSize();
        const QRectF badge(g.badge.x() + (kBadgeW - pill.width()) / 2, g.badge.y(),
                           pill.width() + kBadgeShadow, pill.height() + kBadgeShadow);
        if (mark.intersects(badge)) {
            if (badge.top() - 2 - size.height() >= 0)
                mark.moveBottom(badge.top() - 2);
            else if (badge.right() + 2 + size.width() <= width())
                mark.moveLeft(badge.right() + 2);
            else
                mark.moveRight(badge.left() - 2);
        }
    }
    mark.moveTopLeft(QPointF(std::max(0.0, mark.left()), std::max(0.0, mark.top())));
    return mark;
}

bool FloatingCat::badgeShown() const {
    // Bubble and badge are not shown together, and a dragged cat carries no badge.
    return _logic->online() >= 1 && !_logic->bubble() && !_logic->dragging();
}

int FloatingCat::badgeValue() const {
    // While the count-up runs, the badge shows its rounded value; once stopped, the logic's count
    // is the one that holds.
    if (_count.state() == QAbstractAnimation::Stopped) return _logic->online();
    return int(std::lround(_count.currentValue().toDouble()));
}

QRectF FloatingCat::badgeRect() const {
    const QSizeF size = badgePillSize();
    const QPointF at = _badgeGlide.value();
    // The pill is centred in a slot of fixed width, so it grows evenly to both sides as digits are
    // added.
    return QRectF(at.x() + (kBadgeW - size.width()) / 2, at.y(), size.width(), size.height());
}

QRectF FloatingCat::glowRect() const {
    const QRectF pill = badgeRect();
    // The dot sits inside the pill's border and padding; paintBadge() works out the same place
    // from the pixel-aligned pill, so the two have to change together.
    const QRectF dot(pill.left() + kBadgePadX + kBadgeBorder, pill.center().y() - kDot / 2, kDot, kDot);
    return dot.adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach);
}

double FloatingCat::bubbleScale() const {
    if (_grow.state() == QAbstractAnimation::Stopped) return 1.0;
    // Grows from 0.6 to full size. The curve overshoots, so the scale passes 1 for a moment before
    // it ends.
    return 0.6 + 0.4 * _grow.currentValue().toDouble();
}

const FloatingCat::BubbleText& FloatingCat::bubbleText() const {
    const QString text = _logic->bubble().value_or(QString());
    // Breaking the text into lines is costly and several methods ask for it in one frame, so the
    // result is kept until the text changes. The returned reference is to that kept result.
    if (_bubbleText.text == text && !_bubbleText.lines.isEmpty()) return _bubbleText;
    // Room for the text once padding and border are taken off both sides: 2 × (12 + 2) = 28 less
    // than the bubble's full width.
    const double maxW = kBubbleBoxW - 2 * (kBubblePadX + kBubbleBorder);
    BubbleText out;
    out.text = text;
    QTextLayout layout(text, ui::font(kBubbleTextPx, 800));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxW);
        out.lines << text.mid(line.textStart(), line.textLength());
        out.width = std::max(out.width, line.naturalTextWidth());
    }
    layout.endLayout();
    out.width = std::ceil(std::min(out.width, maxW));
    // Uses the fixed line height, not the font's own: two lines take 2 × 13 × 1.35 = 35.1.
    // paintBubbleBox() steps by the same amount.
    out.height = out.lines.size() * kBubbleTextPx * kBubbleLineHeight;
    _bubbleText = out;
    return _bubbleText;
}

QRectF FloatingCat::bubbleRect() const {
    if (!_logic->bubble()) return {};
    const BubbleText& t = bubbleText();
    const double w = t.width + 2 * (kBubblePadX + kBubbleBorder);
    const double h = t.height + 2 * (kBubblePadY + kBubbleBorder);
    const QPointF box = geometryNow().bubble;
    // A short text makes a narrower bubble whose right edge stays put: text 50 wide gives 50 + 28
    // = 78, placed at the right end of the full-width slot.
    return QRectF(box.x() + kBubbleBoxW - w, box.y(), w, h);
}

// Runs at construction and on each change of parent, since the box has to be a sibling of the cat.
// Without a parent there is nowhere to put it, and it is deleted.
void FloatingCat::ensureHitBox() {
    QWidget* host = parentWidget();
    if (!host) {
        delete _box.data();
        return;
    }
    if (!_box) {
        _box = new CatHitBox(this, host);
        ui::markScrollOverlay(_box, [] { return QRegion(); });
        // The box lies over the cat, so it is named to the surface copy as a widget to ignore.
        _surface->setIgnored({_box.data()});
    } else if (_box->parentWidget() != host) {
        _box->setParent(host);
    }
    _box->setGeometry(catRect().toAlignedRect());
    // Has to follow setParent(), which hides a widget.
    _box->setVisible(!CatTalk::hidden().value());
    _box->raise();
}

void FloatingCat::applyHidden() {
    // Hidden, the cat keeps living: its timers and speech go on unseen.
    const bool hidden = CatTalk::hidden().value();
    setVisible(!hidden);
    updateDrawn();
    if (_box) {
        _box->setVisible(!hidden);
        if (!hidden) _box->raise();
    }
}

void FloatingCat::updateDrawn() {
    // Frames stop while the layer cannot be seen: a page pushed over its tab, or a sheet over
    // the whole of it (pages come and go with a transition, so a covered cat looks again).
    const bool covered = isVisible() && (QRegion(rect()) - _surface->coveredAbove()).isEmpty();
    _logic->setDrawn(!CatTalk::hidden().value() && isVisible() && !covered);
    // The single-shot timer calls this method again, so a covered cat keeps looking until it is
    // uncovered or suspended. Suspended, nothing is drawn anyway, and updateSuspension() looks
    // again on waking.
    if (covered && !_logic->suspended())
        _coverCheck.start();
    else
        _coverCheck.stop();
}

void FloatingCat::watchNavigators() {
    // The chain of ancestors may have changed, so the old links go first; otherwise a former
    // navigator would keep calling, and a present one would call twice.
    for (const QMetaObject::Connection& c : std::as_const(_navigatorLinks)) disconnect(c);
    _navigatorLinks.clear();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w))
            _navigatorLinks << connect(
                nav, &Navigator::stackChanged, this,
                [this] {
                    updateDrawn();
                    // A page coming in covers the cat only once it has entered.
                    if (!_logic->suspended()) _coverCheck.start();
                },
                Qt::QueuedConnection);
}

void FloatingCat::watchWindow() {
    QWidget* w = window();
    if (w == _watched) return;
    if (_watched) _watched->removeEventFilter(this);
    _watched = w;
    // A cat without a parent is its own window and gets these events in event() already.
    if (w != this) w->installEventFilter(this);
    updateSuspension();
}

void FloatingCat::updateSuspension() {
    const QWidget* w = window();
    const bool hold = !w->isVisible() || w->isMinimized() || !w->isActiveWindow();
    // Several events and the focus signal report the same change; one that alters nothing ends
    // here.
    if (hold == _logic->suspended()) return;
    // Comes before updateDrawn(), which reads the suspended state to decide whether the cover
    // check runs.
    _logic->setSuspended(hold);
    updateDrawn();
    if (!hold) repaintParts();
}

bool FloatingCat::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _watched) {
        switch (e->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::ActivationChange:
                updateSuspension();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool FloatingCat::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::ParentChange:
            // A new parent may mean a new window and other navigators, so the box, the window's
            // event filter and the navigator links are all renewed.
            ensureHitBox();
            watchWindow();
            watchNavigators();
            break;
        case QEvent::ZOrderChange:
            // Raising the cat puts it above its box, which would then miss clicks. The raise is
            // reported to the box and not to the cat, so this does not loop.
            if (_box) _box->raise();
            break;
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            updateSuspension();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

void FloatingCat::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void FloatingCat::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The layer may have been made before its tab was placed.
    watchNavigators();
    updateDrawn();
    updateSuspension();
}

void FloatingCat::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    updateDrawn();
}

// Brings glides, count-up and bubble in line with the logic's state. It runs on every state change
// and resize, so each animation starts on a difference from the last call, kept in _hadBadge,
// _countTo and _hadBubble, and not on the state alone.
void FloatingCat::relayout() {
    const CatGeometry g = geometryNow();
    const bool dragging = _logic->dragging();
    // Until the layer is on screen there is nothing to glide from.
    const bool immediate = dragging || !isVisible();
    _catGlide.setTarget(g.box, immediate);

    const bool badge = badgeShown();
    if (badge) {
        // A badge that reappears, or a new count, plays its count-up again.
        if (!_hadBadge || _countTo != _logic->online()) {
            _countTo = _logic->online();
            _count.stop();
            _count.setStartValue(double(_logic->onlineFrom()));
            _count.setEndValue(double(_countTo));
            _logic->play(_count);
        }
        // A badge that was not shown appears at its place at once instead of gliding in from where
        // it was last seen.
        _badgeGlide.setTarget(g.badge, !_hadBadge || immediate);
    } else {
        _count.stop();
    }
    _hadBadge = badge;

    const bool bubble = _logic->bubble().has_value();
    // The growth belongs to a bubble's appearance; a new text in a bubble already open replaces
    // the old one without it.
    if (bubble && !_hadBubble) {
        _logic->play(_grow);
    } else if (!bubble) {
        _grow.stop();
    }
    _hadBubble = bubble;

    // A cat beyond a narrower area takes the area's edge once this frame is shown.
    if (!dragging && _logic->x() && *_logic->x() > g.maxX && !_settlePending) {
        // The flag keeps several layouts in one turn of the event loop from queuing several
        // corrections. The limit is worked out again when the call runs, as the area may have
        // changed by then.
        _settlePending = true;
        QPointer<FloatingCat> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_settlePending = false;
            self->_logic->settleX(self->geometryNow().maxX);
        });
    }
    repaintParts();
}

// ------------------------------------------------------------------ parts and frames

QRectF FloatingCat::catPaintRect(const CatFrameParams& f) const {
    // A lift of 14 moves the rectangle up by 14, together with the drawn cat. The resting margin
    // is one wider than the picture's own, because the picture may shift when it is set on the
    // pixel grid.
    const QRectF box = catRect().translated(0, -f.lift);
    if (f.restful)
        return box.adjusted(-kFrameMargin - 1, -kFrameMargin - 1, kFrameMargin + 1, kFrameMargin + 1);
    return box.marginsAdded(kCatReach);
}

// Describes what would be drawn now as a rectangle and a key for each part. A part for which both
// stay the same is left as it is on screen, so a value newly used in drawing a part has to enter
// its key. A hidden cat has empty parts, so once shown again its parts count as new.
FloatingCat::Parts FloatingCat::partsNow() const {
    Parts parts;
    if (!isVisible()) return parts;
    const CatFrameParams f = _logic->frameParams();
    const QRectF cat = catRect();
    parts.cat = {catPaintRect(f).toAlignedRect(),
                 keyOf({quint64(_logic->currentMood()), bits(f.blink), bits(f.tail), bits(f.legs),
                        bits(f.bob), bits(f.spark), bits(f.t), bits(f.lift), bits(f.angle), quint64(f.shadow),
                        quint64(f.flip), bits(cat.x()), bits(cat.y())})};
    if (badgeShown()) {
        const QRectF pill = badgeRect();
        parts.badge = {pill.adjusted(-1, -1, kBadgeShadow + 1, kBadgeShadow + 1).toAlignedRect(),
                       keyOf({quint64(badgeValue()), bits(pill.x()), bits(pill.y()), colours()})};
        parts.glow = {glowRect().toAlignedRect(),
                      keyOf({quint64(f.lifeStep % kGlowSteps), bits(pill.x()), bits(pill.y())})};
    }
    if (snoreShown()) {
        const QRectF mark = snoreRect();
        parts.snore = {mark.adjusted(-2, -2, 2, 2).toAlignedRect(), keyOf({bits(mark.x()), bits(mark.y())})};
    }
    if (bubbleShown()) {
        const QRectF box = bubbleRect();
        const double s = bubbleScale();
        // The bubble grows from its bottom-right corner: a box 100 wide at scale 0.6 covers the 60
        // nearest that corner.
        const QRectF drawn(box.bottomRight() - QPointF(box.width() * s, box.height() * s), box.bottomRight());
        parts.bubble = {drawn.adjusted(-4, -4, kBubbleShadow + 4, kBubbleShadow + 4).toAlignedRect(),
                        keyOf({qHash(*_logic->bubble()), bits(s), bits(box.x()), bits(box.y()), colours()})};
    }
    return parts;
}

// Repaints the parts that changed since the last call. Both the old and the new rectangle are
// dirty, the old to uncover the page where the part was and the new to draw it.
void FloatingCat::repaintParts() {
    const Parts now = partsNow();
    QRegion dirty;
    const auto compare = [&dirty](const Part& was, const Part& is) {
        if (was == is) return;
        dirty += was.rect;
        dirty += is.rect;
    };
    compare(_painted.cat, now.cat);
    compare(_painted.badge, now.badge);
    compare(_painted.glow, now.glow);
    compare(_painted.snore, now.snore);
    compare(_painted.bubble, now.bubble);
    // Stored before painting, because keepUnder() reads it during the paint event to find where
    // the parts are.
    _painted = now;
    dirty &= rect();
    if (dirty.isEmpty() || !isVisible()) return;
    if (paintDirect(dirty, now)) {
        ++_directFrames;
    } else {
        ++_fullFrames;
        update(dirty);
    }
}

void FloatingCat::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Has to come before the parts are drawn: the copy must show the page beneath without the cat
    // on it.
    keepUnder(p, e->region());
    paintParts(p, e->region(), partsNow());
}

// Draws from back to front, so the bubble lies over the rest, and skips parts outside the region.
// Badge and glow are one step because the dot is painted on the pill: a new glow frame needs the
// pill beneath it again.
void FloatingCat::paintParts(QPainter& p, const QRegion& region, const Parts& now) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (region.intersects(now.cat.rect)) paintCat(p);
    if (badgeShown() && (region.intersects(now.badge.rect) || region.intersects(now.glow.rect)))
        paintBadge(p);
    if (snoreShown() && region.intersects(now.snore.rect)) {
        p.setPen(QColor::fromRgba(kSnoreColor));
        p.setFont(ui::font(16, 900));
        const QFontMetricsF fm(p.font());
        p.drawText(snoreRect().topLeft() + QPointF(0, fm.ascent()), QStringLiteral("z z"));
    }
    if (bubbleShown() && region.intersects(now.bubble.rect)) paintBubble(p);
}

bool FloatingCat::keepsPictures(CatMood mood) {
    // Happy and dizzy last a couple of seconds, less than one loop: not worth keeping.
    return mood == CatMood::normal || mood == CatMood::sleep;
}

// Cat and glow pictures share one remembered ratio, so both sets are dropped together; clearing
// one alone would leave the other at the old size unnoticed.
void FloatingCat::usePixelRatio(qreal dpr) {
    if (_framesDpr == dpr) return;
    _catFrames.clear();
    _glowFrames.clear();
    _framesDpr = dpr;
}

const QPixmap& FloatingCat::restingCat(const CatFrameParams& f, qreal dpr) {
    // One look at a time: another mood, facing, palette or pixel ratio starts over.
    usePixelRatio(dpr);
    const quint64 look = keyOf({quint64(_logic->currentMood()), quint64(f.flip), colours()});
    if (_framesLook != look) {
        _catFrames.clear();
        _framesLook = look;
    }
    // Pictures are made when a step is first drawn and found by that step alone. Within one look,
    // a resting step therefore has to give the same pose each time.
    auto it = _catFrames.find(f.lifeStep);
    if (it != _catFrames.end()) return *it;
    const QSizeF box(CatGeometry::kBoxW, CatGeometry::kBoxH);
    QPixmap pm = blankPicture(box + QSizeF(2 * kFrameMargin, 2 * kFrameMargin), dpr);
    QPainter q(&pm);
    q.translate(kFrameMargin, kFrameMargin);
    CatPainter(_logic->currentMood(), f.blink, f.t, f.tail,
               CatPose{.legs = f.legs, .bob = f.bob, .flip = f.flip, .shadow = f.shadow, .spark = f.spark})
        .paint(q, box);
    q.end();
    return *_catFrames.insert(f.lifeStep, pm);
}

void FloatingCat::paintCat(QPainter& p) {
    const CatFrameParams f = _logic->frameParams();
    const QRectF cat = catRect();
    const QPointF at = cat.topLeft() + QPointF(0, -f.lift);
    // A kept picture serves while the painter does no more than move and scale. Other moods and
    // moving poses change too much to be worth keeping and are drawn afresh.
    if (f.restful && keepsPictures(_logic->currentMood()) &&
        p.deviceTransform().type() <= QTransform::TxScale) {
        const QPixmap& pm = restingCat(f, p.device()->devicePixelRatioF());
        p.drawPixmap(onPixelGrid(p, at - QPointF(kFrameMargin, kFrameMargin)), pm);
        return;
    }
    p.save();
    p.translate(at);
    if (f.angle != 0) {
        // The wobble turns the cat about the middle of its box. The angle is in radians and
        // QPainter wants degrees: 0.1 becomes about 5.7.
        const QPointF c(cat.width() / 2, cat.height() / 2);
        p.translate(c);
        p.rotate(f.angle * 180.0 / std::numbers::pi);
        p.translate(-c);
    }
    const CatPainter painter(
        _logic->currentMood(), f.blink, f.t, f.tail,
        CatPose{.legs = f.legs, .bob = f.bob, .flip = f.flip, .shadow = f.shadow, .spark = f.spark});
    painter.paint(p, cat.size());
    p.restore();
}

QSizeF FloatingCat::badgePillSize() const {
    const int value = badgeValue();
    // The text is measured again just when the shown number changes, which during a count-up can
    // be at every frame.
    if (value == _pillFor && !_pillSize.isEmpty()) return _pillSize;
    const QFontMetricsF fm(ui::font(11, 900));
    const double textW = fm.horizontalAdvance(badgeText(value));
    const double inner = std::max(fm.height(), kDot);
    _pillFor = value;
    // Width is 2 × (8 + 1.8) + 7 + 5 = 31.6 plus the text, so a text 60 wide gives 91.6. Height is
    // 9.6 plus the taller of font and dot.
    _pillSize = QSizeF(2 * (kBadgePadX + kBadgeBorder) + kDot + kDotGap + textW,
                       2 * (kBadgePadY + kBadgeBorder) + inner);
    return _pillSize;
}

// The pill and its text without the dot, which changes from frame to frame and comes from
// glowFrame(). One picture is kept and replaced when number, size, pixel ratio or palette changes.
const QPixmap& FloatingCat::badgeBase(const QRectF& pill, qreal dpr) {
    const quint64 key =
        keyOf({quint64(badgeValue()), bits(pill.width()), bits(pill.height()), bits(dpr), colours()});
    if (key == _badgeBaseKey && !_badgeBase.isNull()) return _badgeBase;
    QPixmap pm = blankPicture(pill.size() + QSizeF(2 + kBadgeShadow, 2 + kBadgeShadow), dpr);
    QPainter q(&pm);
    q.setRenderHint(QPainter::Antialiasing);
    q.setRenderHint(QPainter::TextAntialiasing);
    // Starts one unit in, to leave room for the smoothed edge; paintBadge() takes that unit off
    // again when it places the picture.
    const QRectF local(QPointF(1, 1), pill.size());
    paintPaperBox(q, local, local.height() / 2, kBadgeBorder, kBadgeShadow);
    const double dotRight = local.left() + kBadgePadX + kBadgeBorder + kDot;
    q.setFont(ui::font(11, 900));
    q.setPen(C::ink);
    const QRectF text(dotRight + kDotGap, local.top(),
                      local.right() - kBadgePadX - kBadgeBorder - dotRight - kDotGap, local.height());
    q.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, badgeText(badgeValue()));
    q.end();
    _badgeBase = pm;
    _badgeBaseKey = key;
    return _badgeBase;
}

const QPixmap& FloatingCat::glowFrame(int step, qreal dpr) {
    usePixelRatio(dpr);
    const int key = step % kGlowSteps;
    auto it = _glowFrames.find(key);
    if (it != _glowFrames.end()) return *it;
    // Two pulses of the dot's glow in every loop of the cat's life.
    const double v = double(key) / FloatingCatLogic::kLifeSteps;
    // Maps the sine onto 0 to 1. Step 0 gives 0.5, so an alpha of 0.25 and a spread of 1.5; an
    // eighth of the loop gives 1, the strongest glow with alpha 0.5 and spread 3.
    const double pulse = (std::sin(4 * std::numbers::pi * v) + 1) / 2;
    QPixmap pm = blankPicture(QSizeF(kDot + 2 * kGlowReach, kDot + 2 * kGlowReach), dpr);
    QPainter q(&pm);
    q.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(kGlowReach, kGlowReach, kDot, kDot);
    QColor glow = QColor::fromRgba(kOnlineDot);
    glow.setAlphaF(float(0.5 * pulse));
    const double spread = 3 * pulse;
    ui::paintSoftShadow(q, dot.adjusted(-spread, -spread, spread, spread), kDot / 2 + spread, glow, QPointF(),
                        2);
    q.setPen(Qt::NoPen);
    q.setBrush(QColor::fromRgba(kOnlineDot));
    q.drawEllipse(dot);
    q.end();
    return *_glowFrames.insert(key, pm);
}

void FloatingCat::paintBadge(QPainter& p) {
    const QRectF pill = badgeRect();
    const qreal dpr = p.device()->devicePixelRatioF();
    const QPointF base = onPixelGrid(p, pill.topLeft() - QPointF(1, 1));
    p.drawPixmap(base, badgeBase(pill, dpr));
    // Measured from the aligned pill and not from badgeRect(), so that dot and pill do not drift
    // apart by a fraction of a pixel during a glide.
    const QPointF dotAt = base + QPointF(1 + kBadgePadX + kBadgeBorder - kGlowReach,
                                         1 + pill.height() / 2 - kDot / 2 - kGlowReach);
    p.drawPixmap(dotAt, glowFrame(_logic->frameParams().lifeStep, dpr));
}

void FloatingCat::paintBubbleBox(QPainter& p, const QRectF& box) const {
    paintPaperBox(p, box, kBubbleRadius, kBubbleBorder, kBubbleShadow);
    p.setPen(C::ink);
    const QFont font = ui::font(kBubbleTextPx, 800);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lineBox = kBubbleTextPx * kBubbleLineHeight;
    double y = box.top() + kBubblePadY + kBubbleBorder;
    const double x = box.left() + kBubblePadX + kBubbleBorder;
    for (const QString& line : bubbleText().lines) {
        // drawText() takes the baseline: the font's height is centred in the 17.55 high line, then
        // the ascent leads down to the baseline. A font 16 high starts 0.775 below the line's top.
        p.drawText(QPointF(x, y + (lineBox - fm.height()) / 2 + fm.ascent()), line);
        y += lineBox;
    }
}

// Needs a present bubble, as its text is read without a test. The key leaves out the position, so
// a bubble that moves along with the cat reuses its picture.
const QPixmap& FloatingCat::bubbleImage(const QRectF& box, qreal dpr) {
    const quint64 key =
        keyOf({qHash(*_logic->bubble()), bits(box.width()), bits(box.height()), bits(dpr), colours()});
    if (key == _bubbleImageKey && !_bubbleImage.isNull()) return _bubbleImage;
    QPixmap pm = blankPicture(box.size() + QSizeF(2 + kBubbleShadow, 2 + kBubbleShadow), dpr);
    QPainter q(&pm);
    q.setRenderHint(QPainter::Antialiasing);
    q.setRenderHint(QPainter::TextAntialiasing);
    paintBubbleBox(q, QRectF(QPointF(1, 1), box.size()));
    q.end();
    _bubbleImage = pm;
    _bubbleImageKey = key;
    return _bubbleImage;
}

void FloatingCat::paintBubble(QPainter& p) {
    const QRectF box = bubbleRect();
    const double s = bubbleScale();
    // An exact comparison works here, since bubbleScale() returns 1.0 itself once the growth has
    // stopped. While it grows, the bubble is drawn anew at each size instead of stretching a
    // picture.
    if (s == 1.0) {
        p.drawPixmap(onPixelGrid(p, box.topLeft() - QPointF(1, 1)),
                     bubbleImage(box, p.device()->devicePixelRatioF()));
        return;
    }
    p.save();
    // Grows about its bottom-right corner, the side nearest the cat.
    p.translate(box.bottomRight());
    p.scale(s, s);
    p.translate(-box.bottomRight());
    paintBubbleBox(p, box);
    p.restore();
}

// ------------------------------------------------------------- painting past the page

// Frames go straight into the window's surface over a copy of the page beneath (see
// SurfaceCopy); the copy is kept near the parts, where the next frames will need it.
void FloatingCat::keepUnder(QPainter& p, const QRegion& region) {
    // Keeps the page within 64 around each part, so the cat can move on for some frames before it
    // leaves the copy and a full repaint is needed. The glow is left out because it lies within
    // the badge.
    QRegion near;
    for (const Part* part : {&_painted.cat, &_painted.badge, &_painted.snore, &_painted.bubble})
        if (!part->rect.isEmpty())
            near += part->rect.adjusted(-kUnderReach, -kUnderReach, kUnderReach, kUnderReach);
    _surface->keep(p, region & near);
}

// Paints without a paint event, and returns false to have the caller fall back on update(). Every
// dirty pixel needs a valid copy of the page beneath, and nothing may lie above it, or the cat
// would be drawn over the covering widget.
bool FloatingCat::paintDirect(const QRegion& dirty, const Parts& now) {
    const QRegion& valid = _surface->valid();
    if (!(dirty - valid).isEmpty()) return false;
    const QRegion covered = _surface->coveredAbove();
    if (dirty.intersects(covered)) return false;
    // One box is cheaper to copy, clip and show than several small ones.
    const QRegion box = dirty.boundingRect();
    // The bounding box may take in pixels between the parts that are covered or have no copy; then
    // the exact region is used, which has passed both tests.
    const QRegion& paint = (box - valid).isEmpty() && !box.intersects(covered) ? box : dirty;
    // Draws from the same parts the dirty region was worked out from, once for each rectangle
    // handed back.
    return _surface->paint(paint, [&](QPainter& p, const QRect& r) { paintParts(p, QRegion(r), now); });
}
