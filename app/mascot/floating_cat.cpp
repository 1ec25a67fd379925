#include "mascot/floating_cat.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/mascot.h"
#include "ui/style.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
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

// A paper box with an outline and a hard shadow down and right, all in the line colour.
void paintPaperBox(QPainter& p, const QRectF& box, double radius, double border, double shadow) {
    p.setPen(Qt::NoPen);
    p.setBrush(C::line);
    p.drawPath(ui::roundedPath(box.translated(shadow, shadow), radius));
    const QRectF inner = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(C::paper);
    p.setPen(QPen(C::line, border));
    p.drawPath(ui::roundedPath(inner, radius - border / 2));
}

QString badgeText(int value) {
    return QStringLiteral("今日在线 ") + QString::number(value);
}

// The bubble's text broken into lines no wider than the bubble allows.
struct BubbleText {
    QStringList lines;
    double width = 0;
    double height = 0;
};

BubbleText layoutBubble(const QString& text) {
    const double maxW = FloatingCat::kBubbleBoxW - 2 * (kBubblePadX + kBubbleBorder);
    const QFont font = ui::font(kBubbleTextPx, 800);
    BubbleText out;
    QTextLayout layout(text, font);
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
    out.height = out.lines.size() * kBubbleTextPx * kBubbleLineHeight;
    return out;
}

}  // namespace

// ------------------------------------------------------------------------ CatHitBox

// The cat's input box: invisible, the size of the drawn cat, just above the layer.
class CatHitBox : public QWidget {
public:
    CatHitBox(FloatingCat* cat, QWidget* parent) : QWidget(parent), _cat(cat) {
        setObjectName(QStringLiteral("floatingCatBox"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        _long.setSingleShot(true);
        _long.setInterval(kLongPressMs);
        QObject::connect(&_long, &QTimer::timeout, this, [this] {
            if (!_cat || !_pressed || _dragging) return;
            _longFired = true;
            _cat->logic().onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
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
            _long.stop();
            _dragging = true;
            const CatGeometry g = _cat->geometryNow();
            _cat->logic().dragStart(g.box.x(), g.box.y());
            setCursor(Qt::ClosedHandCursor);
        }
        const QPointF d = pos - _last;
        _last = pos;
        const CatGeometry g = _cat->geometryNow();
        _cat->logic().dragUpdate(d.x(), d.y(), g.maxX, g.minY, g.maxY);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !_pressed) return;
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
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(std::max(1, timescale::ms(kMs)));
    _anim.setEasingCurve(Curves::elasticOut());
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _value = _from + (_to - _from) * v.toDouble();
        Q_EMIT moved();
    });
}

void CatGlide::setTarget(QPointF target, bool immediate) {
    if (immediate || !_placed) {
        _placed = true;
        _anim.stop();
        const bool changed = _value != target || _to != target;
        _from = _to = _value = target;
        if (changed) Q_EMIT moved();
        return;
    }
    if (target == _to) return;
    _from = _value;
    _to = target;
    _anim.stop();
    _anim.setCurrentTime(0);
    _anim.start();
}

// ---------------------------------------------------------------------- FloatingCat

FloatingCat::FloatingCat(std::function<void(bool)> onOpen, QWidget* parent)
    : QWidget(parent), _onOpen(std::move(onOpen)), _logic(new FloatingCatLogic(this)) {
    setObjectName(QStringLiteral("floatingCat"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    _logic->setMaxXSource([this] { return std::max(4.0, double(window()->width()) - 80); });
    connect(_logic, &FloatingCatLogic::stateChanged, this, &FloatingCat::relayout);
    connect(_logic, &FloatingCatLogic::frame, this, &FloatingCat::repaintParts);
    connect(_logic, &FloatingCatLogic::openRequested, this, [this](bool left) {
        if (_onOpen) _onOpen(left);
    });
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
    _count.setDuration(std::max(1, timescale::ms(kCountMs)));
    _count.setEasingCurve(Curves::easeOutCubic());
    connect(&_count, &QVariantAnimation::valueChanged, this, &FloatingCat::repaintParts);

    connect(&CatTalk::hidden(), &ObservableBase::changed, this, &FloatingCat::applyHidden);
    ensureHitBox();
    applyHidden();
    relayout();
}

FloatingCat::~FloatingCat() {
    delete _box.data();
}

void FloatingCat::setTopInset(double inset) {
    _topInset = inset;
    relayout();
}

QWidget* FloatingCat::hitBox() const {
    return _box.data();
}

CatGeometry FloatingCat::geometryNow() const {
    return CatGeometry::compute(width(), height(), _topInset, _logic->x(), _logic->dragY(),
                                _logic->dragging());
}

QRectF FloatingCat::catRect() const {
    return QRectF(_catGlide.value(), QSizeF(CatGeometry::kBoxW, CatGeometry::kBoxH));
}

QRectF FloatingCat::snoreRect() const {
    const QFontMetricsF fm(ui::font(16, 900));
    const QSizeF size(fm.horizontalAdvance(QStringLiteral("z z")), fm.height());
    QPointF at = geometryNow().snore;
    at.setX(std::max(0.0, std::min(at.x(), width() - size.width())));
    return QRectF(at, size);
}

bool FloatingCat::badgeShown() const {
    return _logic->online() >= 1 && !_logic->bubble() && !_logic->dragging();
}

int FloatingCat::badgeValue() const {
    if (_count.state() != QAbstractAnimation::Running) return _logic->online();
    return int(std::lround(_count.currentValue().toDouble()));
}

double FloatingCat::bubbleScale() const {
    if (_grow.state() != QAbstractAnimation::Running) return 1.0;
    return 0.6 + 0.4 * _grow.currentValue().toDouble();
}

QRectF FloatingCat::bubbleRect() const {
    if (!_logic->bubble()) return {};
    const BubbleText t = layoutBubble(*_logic->bubble());
    const double w = t.width + 2 * (kBubblePadX + kBubbleBorder);
    const double h = t.height + 2 * (kBubblePadY + kBubbleBorder);
    const QPointF box = geometryNow().bubble;
    return QRectF(box.x() + kBubbleBoxW - w, box.y(), w, h);
}

void FloatingCat::ensureHitBox() {
    QWidget* host = parentWidget();
    if (!host) {
        delete _box.data();
        return;
    }
    if (!_box) {
        _box = new CatHitBox(this, host);
    } else if (_box->parentWidget() != host) {
        _box->setParent(host);
    }
    _box->setGeometry(catRect().toAlignedRect());
    _box->setVisible(!CatTalk::hidden().value());
    _box->raise();
}

void FloatingCat::applyHidden() {
    // Hidden, the cat keeps living: its timers and speech go on unseen.
    const bool hidden = CatTalk::hidden().value();
    setVisible(!hidden);
    if (_box) {
        _box->setVisible(!hidden);
        if (!hidden) _box->raise();
    }
}

bool FloatingCat::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::ParentChange:
            ensureHitBox();
            break;
        case QEvent::ZOrderChange:
            if (_box) _box->raise();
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
            _count.start();
        }
        _badgeGlide.setTarget(g.badge, !_hadBadge || immediate);
    } else {
        _count.stop();
    }
    _hadBadge = badge;

    const bool bubble = _logic->bubble().has_value();
    if (bubble && !_hadBubble) {
        _grow.stop();
        _grow.setCurrentTime(0);
        _grow.start();
    } else if (!bubble) {
        _grow.stop();
    }
    _hadBubble = bubble;

    // A cat beyond a narrower area takes the area's edge once this frame is shown.
    if (!dragging && _logic->x() && *_logic->x() > g.maxX && !_settlePending) {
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

QRect FloatingCat::partsRect() const {
    // The cat may rise 14 by its hop and wobble while dragged; its sparks reach a little above.
    QRectF r = catRect().adjusted(-10, -26, 10, 6);
    if (badgeShown()) r |= QRectF(_badgeGlide.value(), QSizeF(kBadgeW + 12, 30)).adjusted(-6, -6, 0, 0);
    if (snoreShown()) r |= snoreRect().adjusted(-2, -2, 2, 2);
    if (bubbleShown()) r |= bubbleRect().adjusted(-4, -4, 6, 6);
    return r.toAlignedRect();
}

void FloatingCat::repaintParts() {
    if (!isVisible()) {
        _painted = QRect();
        return;
    }
    const QRect now = partsRect();
    update(_painted | now);
    _painted = now;
}

QSizeF FloatingCat::badgePillSize() const {
    const QFontMetricsF fm(ui::font(11, 900));
    const double textW = fm.horizontalAdvance(badgeText(badgeValue()));
    const double inner = std::max(fm.height(), kDot);
    return QSizeF(2 * (kBadgePadX + kBadgeBorder) + kDot + kDotGap + textW,
                  2 * (kBadgePadY + kBadgeBorder) + inner);
}

void FloatingCat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The cat.
    const CatFrameParams f = _logic->frameParams();
    const QRectF cat = catRect();
    p.save();
    p.translate(cat.topLeft() + QPointF(0, -f.lift));
    if (f.angle != 0) {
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

    if (badgeShown()) paintBadge(p);

    if (snoreShown()) {
        p.setPen(QColor::fromRgba(kSnoreColor));
        p.setFont(ui::font(16, 900));
        const QFontMetricsF fm(p.font());
        p.drawText(snoreRect().topLeft() + QPointF(0, fm.ascent()), QStringLiteral("z z"));
    }

    if (bubbleShown()) paintBubble(p);
}

void FloatingCat::paintBadge(QPainter& p) const {
    const QSizeF size = badgePillSize();
    const QPointF at = _badgeGlide.value();
    const QRectF pill(at.x() + (kBadgeW - size.width()) / 2, at.y(), size.width(), size.height());
    const double radius = pill.height() / 2;
    p.save();
    paintPaperBox(p, pill, radius, kBadgeBorder, kBadgeShadow);

    // Two pulses of the dot's glow in every loop of the cat's life.
    const double v = _logic->life().currentValue().toDouble();
    const double pulse = (std::sin(4 * std::numbers::pi * v) + 1) / 2;
    const QRectF dot(pill.left() + kBadgePadX + kBadgeBorder, pill.center().y() - kDot / 2, kDot, kDot);
    QColor glow = QColor::fromRgba(kOnlineDot);
    glow.setAlphaF(float(0.5 * pulse));
    const double spread = 3 * pulse;
    ui::paintSoftShadow(p, dot.adjusted(-spread, -spread, spread, spread), kDot / 2 + spread, glow, QPointF(),
                        2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kOnlineDot));
    p.drawEllipse(dot);

    p.setFont(ui::font(11, 900));
    p.setPen(C::ink);
    const QRectF text(dot.right() + kDotGap, pill.top(),
                      pill.right() - kBadgePadX - kBadgeBorder - dot.right() - kDotGap, pill.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, badgeText(badgeValue()));
    p.restore();
}

void FloatingCat::paintBubble(QPainter& p) const {
    const BubbleText t = layoutBubble(*_logic->bubble());
    const QRectF box = bubbleRect();
    p.save();
    const double s = bubbleScale();
    if (s != 1.0) {
        // Grows about its bottom-right corner, the side nearest the cat.
        p.translate(box.bottomRight());
        p.scale(s, s);
        p.translate(-box.bottomRight());
    }
    paintPaperBox(p, box, kBubbleRadius, kBubbleBorder, kBubbleShadow);

    p.setPen(C::ink);
    const QFont font = ui::font(kBubbleTextPx, 800);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lineBox = kBubbleTextPx * kBubbleLineHeight;
    double y = box.top() + kBubblePadY + kBubbleBorder;
    const double x = box.left() + kBubblePadX + kBubbleBorder;
    for (const QString& line : t.lines) {
        const double baseline = y + (lineBox - fm.height()) / 2 + fm.ascent();
        p.drawText(QPointF(x, baseline), line);
        y += lineBox;
    }
    p.restore();
}
