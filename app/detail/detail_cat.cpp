/*
 * Draws the corner cat and its fan of pills, and turns taps into the actions the page supplied. A
 * tap flips the open state in setOpen(), which records where each pill stands and restarts one
 * shared animation. Each tick of it runs step(), which works out every pill's progress, and then
 * place(), which turns progress into positions and refreshes the mask. The pills hold their own
 * progress and read it when painting, so a change of direction midway continues from what is on
 * screen.
 */
#include "detail/detail_cat.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/ai_parts.h"
#include "mascot/mascot.h"
#include "ui/icons.h"
#include "ui/style.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The resting place and size shared by the closed pills. The distances run from the box's right
// and bottom edges to the pill's, as in PillLook.
constexpr double kClosedRight = 15;
constexpr double kClosedBottom = 30;
constexpr double kClosedScale = 0.3;
constexpr double kPillPadX = 10;
constexpr double kPillPadY = 8;
constexpr double kGlyph = 16;
constexpr double kGlyphGap = 5;
constexpr double kLabelPx = 12;
constexpr double kPillBorder = 2;
constexpr double kPillShadow = 2.5;
constexpr double kHintBorder = 2;
constexpr double kHintRadius = 12;
constexpr double kHintPx = 11.5;
const QString kHintText = QStringLiteral("不会用，点老子！");

class HintBubble : public QWidget {
public:
    explicit HintBubble(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("detailCatHint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(DetailCat::kHintWidth, DetailCat::kHintHeight);
        // The text is painted rather than held by a label, so this property is how code with a
        // plain QWidget pointer can read it.
        setProperty("text", kHintText);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), kHintRadius, kHintBorder, C::paper, C::line);
        p.setFont(ui::font(kHintPx, 800));
        p.setPen(C::ink);
        p.drawText(rect(), Qt::AlignCenter, kHintText);
    }
};

}  // namespace

// One action of the fan, painted whole so it can be scaled and faded about its centre.
class DetailCat::Pill : public TapArea {
public:
    Pill(const PillLook& look, std::function<void()> onTap, QWidget* parent)
        : TapArea(std::move(onTap), parent), look(look) {
        setObjectName(QStringLiteral("detailCatPill"));
        setProperty("label", look.label);
        const QFontMetricsF fm(ui::font(kLabelPx, 900));
        // For a label 36 wide this gives 10 + 10 + 16 + 5 + 36 = 77. The widget below becomes 80
        // wide, as the 2.5 shadow rounds up to 3.
        const double w = kPillPadX * 2 + kGlyph + kGlyphGap + fm.horizontalAdvance(look.label);
        const double h = kPillPadY * 2 + std::max(kGlyph, fm.height());
        box = QSizeF(std::ceil(w), std::ceil(h));
        setFixedSize(int(box.width() + std::ceil(kPillShadow)), int(box.height() + std::ceil(kPillShadow)));
    }

    PillLook look;
    // The pill's body without its shadow; place() measures the edge distances to this, not to the
    // widget.
    QSizeF box;
    // How far each change has gone, 0 closed … 1 open; `from` holds them when the last
    // change began.
    double moved = 0, scaled = 0, faded = 0;
    double fromMoved = 0, fromScaled = 0, fromFaded = 0;

    // Runs from 0.3 closed to 1 open. It must not pass 1, since the widget is only as large as the
    // full-size pill and would clip it.
    double shownScale() const { return kClosedScale + (1 - kClosedScale) * scaled; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (faded <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::clamp(faded, 0.0, 1.0));
        const QPointF centre(box.width() / 2, box.height() / 2);
        // Moving the centre to the origin and back makes the pill shrink about its middle; the
        // widget's geometry stays full size.
        p.translate(centre);
        p.scale(shownScale(), shownScale());
        p.translate(-centre);
        const QRectF r(QPointF(), box);
        const double radius = r.height() / 2;
        aiparts::paintShadowed(p, r, radius, kPillBorder, kPillShadow, QColor::fromRgba(look.color));
        const QRectF glyph(kPillPadX, (r.height() - kGlyph) / 2, kGlyph, kGlyph);
        // The fills are fixed pastels: their ink does not follow the theme.
        const QColor ink = C::fgOn(QColor::fromRgba(look.color));
        Gi::paint(p, glyph, look.glyph, std::nullopt, ink);
        p.setFont(ui::font(kLabelPx, 900));
        p.setPen(ink);
        p.drawText(QRectF(glyph.right() + kGlyphGap, 0, r.width(), r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, look.label);
    }
};

// The order matters: tapPill() picks the action by position in this list, so a reordered or added
// entry needs the same change there.
const QList<DetailCat::PillLook>& DetailCat::pillLooks() {
    static const QList<PillLook> looks = {
        {QStringLiteral("找类似"), QStringLiteral("search"), 0xFF8ED8FF, 55, 135, 260, 220, 160},
        {QStringLiteral("帮解读"), QStringLiteral("bulb"), 0xFFFFD45C, 105, 88, 290, 240, 170},
        {QStringLiteral("教我用"), QStringLiteral("bulb"), 0xFFFFA8A8, 118, 38, 320, 260, 180},
    };
    return looks;
}

DetailCat::DetailCat(DetailCatActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("detailCat"));
    resize(kBox);
    // Stacking from the bottom: the pills, the bubble, the cat.
    for (int i = 0; i < pillLooks().size(); ++i) {
        auto* pill = new Pill(
            pillLooks()[i], [this, i] { tapPill(i); }, this);
        // The fan starts closed, so the pills ignore the mouse until setOpen(true).
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        _pills << pill;
    }
    _hint = new HintBubble(this);
    _catTap = new TapArea([this] { tapCat(); }, this);
    _catTap->setObjectName(QStringLiteral("detailCatTap"));
    _cat = new CatStill(kCatSize, CatMood::happy, _catTap);
    // Lets a tap on the drawing reach the tap area that holds it.
    _cat->setAttribute(Qt::WA_TransparentForMouseEvents);
    _catTap->setFixedSize(_cat->size());

    // The animation lasts as long as the slowest change, 320 ms with the present looks. Its value
    // is only a tick; step() reads the time instead.
    int longest = 0;
    for (const PillLook& s : pillLooks()) longest = std::max({longest, s.moveMs, s.scaleMs, s.fadeMs});
    _anim.setStartValue(0.0);
    _anim.setEndValue(double(longest));
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { step(); });
    connect(&_anim, &QVariantAnimation::finished, this, [this] { step(); });
    place();
}

void DetailCat::setActions(DetailCatActions actions) {
    _actions = std::move(actions);
}

QList<QWidget*> DetailCat::pillWidgets() const {
    QList<QWidget*> out;
    for (Pill* p : _pills) out << p;
    return out;
}

QRegion DetailCat::tapRegion() const {
    QRegion region(_catTap->geometry());
    // isVisibleTo() also holds before the page itself is shown, when isVisible() would be false
    // and the bubble would be left out of the mask.
    if (_hint->isVisibleTo(this)) region += _hint->geometry();
    for (Pill* p : _pills)
        if (p->faded > 0) region += p->geometry();
    return region;
}

void DetailCat::resizeEvent(QResizeEvent*) {
    place();
}

void DetailCat::tapCat() {
    // Desktops have no haptic engine, so the light tick of a tap has nothing to drive here.
    if (_open) {
        if (_actions.onAsk) _actions.onAsk();
        return;
    }
    _showHint = false;
    setOpen(true);
}

void DetailCat::tapPill(int index) {
    if (!_open) return;
    // Closing comes first because nothing of this object may be touched once the action has run.
    setOpen(false);
    const std::function<void()>& action = index == 0   ? _actions.onSimilar
                                          : index == 1 ? _actions.onExplain
                                                       : _actions.onTeach;
    // A copy: the action may replace the actions or delete this cat.
    if (std::function<void()> run = action) run();
}

void DetailCat::setOpen(bool open) {
    _open = open;
    for (Pill* p : _pills) {
        // The starting points must be taken before the animation restarts, as its first tick
        // already computes from them.
        p->fromMoved = p->moved;
        p->fromScaled = p->scaled;
        p->fromFaded = p->faded;
        p->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    }
    _anim.stop();
    _anim.setDuration(timescale::ms(_anim.endValue().toInt()));
    _clock.start();
    _anim.start();
    place();
}

void DetailCat::step() {
    static const QEasingCurve back = Curves::easeOutBack();
    const double total = _anim.endValue().toDouble();
    const double duration = _anim.duration();
    // Elapsed time in the unscaled milliseconds of the durations above.
    const double elapsed = _anim.state() == QAbstractAnimation::Running && duration > 0
                               ? _anim.currentTime() * total / duration
                               : total;
    const double target = _open ? 1 : 0;
    for (Pill* p : _pills) {
        const auto part = [&](int ms) { return std::clamp(elapsed / ms, 0.0, 1.0); };
        // Only the move follows the back curve, so a pill can overshoot its place and settle,
        // while scale and fade stay within 0 to 1. At 110 ms of opening from rest, the first pill
        // has scaled 110 / 220 = 0.5 and is painted at 0.65 of its size.
        p->moved = p->fromMoved + (target - p->fromMoved) * back.valueForProgress(part(p->look.moveMs));
        p->scaled = p->fromScaled + (target - p->fromScaled) * part(p->look.scaleMs);
        p->faded = p->fromFaded + (target - p->fromFaded) * part(p->look.fadeMs);
    }
    place();
}

void DetailCat::place() {
    const int w = width();
    const int h = height();
    _catTap->move(w - _catTap->width(), h - _catTap->height());
    _hint->move(w - _hint->width(), h - kHintBottom - _hint->height());
    _hint->setVisible(_showHint && !_open);
    for (Pill* p : _pills) {
        // Halfway, the first pill is 15 + (55 - 15) × 0.5 = 35 from the right edge.
        const double right = kClosedRight + (p->look.right - kClosedRight) * p->moved;
        const double bottom = kClosedBottom + (p->look.bottom - kClosedBottom) * p->moved;
        p->move(int(std::round(w - right - p->box.width())), int(std::round(h - bottom - p->box.height())));
        p->update();
    }
    // Comes after the moves and the bubble's visibility, which the region is built from. The mask
    // clips painting as well as taps, so fading pills must stay in it until they are gone.
    setMask(tapRegion());
    Q_EMIT regionChanged();
}
