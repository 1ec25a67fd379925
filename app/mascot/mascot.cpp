/*
 * Draws the cat in a design space 200 units wide and plays it as a looping widget that repaints
 * only at selected steps. CatPainter turns a mood and a set of pose values into one picture, layer
 * by layer from the floor shadow up to the face. CatStill supplies those values: a tick reads the
 * loop time, picks the drawn step it has reached, builds the painter for it and sets a single-shot
 * timer for the next step. Holding banks the elapsed time and resuming goes on from it, so the
 * phase survives a pause. Paint events and ticks share one drawing routine, which prefers pictures
 * from a cache common to all these widgets.
 */
#include "mascot/mascot.h"

#include "core/svg_path.h"
#include "ui/on_screen.h"
#include "ui/surface_copy.h"
#include "ui/view_watch.h"

#include <QCache>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWidth = 200.0;

constexpr QRgb kBody = 0xFF064FD8;
constexpr QRgb kYellow = 0xFFFFCE00;
constexpr QRgb kDark = 0xFF0A43A0;
constexpr QRgb kTongue = 0xFFFF6B8A;
constexpr QRgb kShadow = 0xFF8DB0F5;
constexpr QRgb kShadowInner = 0x553A64C8;
constexpr QRgb kWhite = 0xFFFFFFFF;

constexpr double kEyeY = 94.0;
constexpr double kEyes[] = {66.0, 134.0};

// Keyed by the pointer, not the characters, so `data` must be a string that lives as long as the
// program, such as a literal. The returned reference lasts only until a later insertion, so use it
// at once, as outline() does.
const QString& pathText(const char* data) {
    // The outlines are fixed texts; keep their QString forms alive with them.
    static QHash<const char*, QString> texts;
    auto it = texts.find(data);
    if (it == texts.end()) it = texts.insert(data, QString::fromLatin1(data));
    return *it;
}

QPainterPath outline(const char* data) {
    return svgPath(pathText(data));
}

QColor rgba(QRgb c) {
    return QColor::fromRgba(c);
}

QPen strokePen(QRgb color, double width) {
    QPen pen(rgba(color), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void fill(QPainter& p, const QPainterPath& path, QRgb color) {
    p.fillPath(path, rgba(color));
}

void stroke(QPainter& p, const QPainterPath& path, QRgb color, double width) {
    p.strokePath(path, strokePen(color, width));
}

void disc(QPainter& p, QPointF centre, double r, QRgb color) {
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(color));
    p.drawEllipse(centre, r, r);
}

// Rotates the painter by `angle` radians about `pivot`.
void rotateAbout(QPainter& p, QPointF pivot, double angle) {
    // The painter applies the last call first: the pivot moves to the origin, the turn happens
    // there, then the pivot goes back. The change stays on the painter, so callers wrap it in
    // save() and restore().
    p.translate(pivot);
    p.rotate(angle * 180.0 / kPi);
    p.translate(-pivot);
}

}  // namespace

CatPainter::CatPainter(CatMood mood, double blink, double t, double tail, CatPose pose)
    : mood(mood),
      blink(blink),
      tail(tail),
      legs(pose.legs),
      bob(pose.bob),
      flip(pose.flip),
      shadow(pose.shadow),
      spark(pose.spark),
      t(t) {}

bool CatPainter::shouldRepaint(const CatPainter& old) const {
    return mood != old.mood || blink != old.blink || tail != old.tail || legs != old.legs || bob != old.bob ||
           flip != old.flip || spark != old.spark || t != old.t;
}

double CatPainter::twitch(double offset) const {
    double m = std::fmod(t + offset, 1.0);
    // std::fmod keeps the sign of its first argument, so a negative sum is brought back into 0..1
    // here.
    if (m < 0) m += 1.0;
    double angle = 0.05 * std::sin(2 * kPi * m);
    if (m > 0.82 && m < 0.9) angle += 0.12 * std::sin(3 * kPi * (m - 0.82) / 0.08);
    return angle;
}

void CatPainter::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Only the width sets the scale; the height is not read. A cat 80 px wide is drawn at 0.4.
    const double scale = size.width() / kWidth;
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);

    // 1. Floor shadow.
    if (shadow) {
        // The shadow narrows as the body leaves its rest height, in either direction: a bob of 1.5
        // gives 115.5 units. It is painted before the bob's shift, so it stays on the floor.
        const double w = 120.0 - 3.0 * std::abs(bob);
        const QPointF c(102, 193);
        p.setBrush(rgba(kShadow));
        p.drawEllipse(c, w / 2, 9);
        p.setBrush(rgba(kShadowInner));
        p.drawEllipse(c, 0.62 * w / 2, 5);
    }

    // 2. Everything else rises with the bob.
    p.translate(0, -bob);

    // 3. Tail and its tip.
    p.save();
    rotateAbout(p, QPointF(126, 184), 1.6 * tail);
    stroke(p, outline("M118 186 C134 188 144 182 146 170 C147 164 148 160 150 156"), kBody, 14);
    // Still inside the tail's rotation, so the tip follows the end of the stroke.
    p.translate(156, 148);
    p.rotate(0.6 * 180.0 / kPi);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(kYellow));
    p.drawEllipse(QPointF(0, 0), 10, 13);
    p.restore();

    // 4. Body.
    fill(p, outline("M74 150 C64 160 64 190 80 191 L122 191 C134 190 136 160 126 150 Z"), kBody);

    // 5. Legs.
    const double s = 3.0 * std::sin(legs);
    p.setPen(strokePen(kWhite, 3.2));
    // The two legs take `s` with opposite signs and so slide in opposite directions, by at most 3
    // units. Top and bottom move together, so the slant of each leg stays the same.
    p.drawLine(QPointF(88 + s, 168), QPointF(92 + s, 189));
    p.drawLine(QPointF(110 - s, 168), QPointF(106 - s, 189));
    p.setPen(Qt::NoPen);

    // The ears go before the head, whose ellipse covers their lower ends and hides the joint as
    // they turn.
    paintEars(p);

    // 7. Head.
    p.setBrush(rgba(kBody));
    p.drawEllipse(QPointF(100, 99), 77, 63);

    paintCrest(p);
    if (spark > 0) paintSpark(p);
    paintFace(p);
    p.restore();
}

void CatPainter::paintEars(QPainter& p) const {
    const auto ear = [&](QPointF pivot, double angle, const char* outer, const char* inner) {
        p.save();
        rotateAbout(p, pivot, angle);
        fill(p, outline(outer), kBody);
        fill(p, outline(inner), kWhite);
        p.restore();
    };
    // The sign is reversed for this ear and the other runs 0.4 of a loop ahead, so the flicks fall
    // apart: this one at t 0.82 to 0.9, the other at 0.42 to 0.5.
    ear(QPointF(58, 60), -twitch(0.0), "M30 78 C26 40 36 10 49 5 C60 6 76 22 90 34 Z",
        "M41 56 C40 36 46 18 55 15 C63 17 70 26 77 33 Z");
    ear(QPointF(142, 60), twitch(0.4), "M170 78 C174 40 164 10 151 5 C140 6 124 22 110 34 Z",
        "M159 56 C160 36 154 18 145 15 C137 17 130 26 123 33 Z");
}

void CatPainter::paintCrest(QPainter& p) const {
    p.save();
    // Two full swings per loop, so the crest is back in place when t wraps from 1 to 0.
    rotateAbout(p, QPointF(102, 72), 0.16 * std::sin(4 * kPi * t));
    fill(
        p,
        outline(
            "M102 8 C104 8 105 10 106 14 C109 26 114 36 118 44 C124 55 121 70 110 74 C100 78 86 72 85 59 C84 "
            "50 88 45 93 38 C96 32 99 22 100 12 C100 10 101 8 102 8 Z"),
        kYellow);
    fill(p, outline("M99 40 L112 40 L105.5 52 L113 52 L96 72 L101 57 L93.5 57 Z"), kWhite);
    p.restore();
}

void CatPainter::paintSpark(QPainter& p) const {
    // As `spark` goes from 0 to 1, the opacity `a` falls from 1 to 0 while `k` grows from 6 to 20
    // and pushes the marks outward. At 0.5 the first zigzag starts at (123, 6.8), half faded.
    const double a = std::clamp(1.0 - spark, 0.0, 1.0);
    const double k = 14.0 * spark + 6.0;
    struct Zigzag {
        QPointF from;
        QPointF steps[3];
    };
    const Zigzag zigzags[] = {
        {{110 + k, 12 - 0.4 * k}, {{7, -4}, {-3, 6}, {8, -3}}},
        {{94 - k, 14 - 0.6 * k}, {{-6, -5}, {6, 1}, {-5, -7}}},
        {{122 + k, 40}, {{8, 1}, {-5, 3}, {9, 2}}},
    };
    p.save();
    // Multiplied into the current opacity, so a fade set by the caller still counts.
    p.setOpacity(p.opacity() * a);
    for (const Zigzag& z : zigzags) {
        QPainterPath path(z.from);
        QPointF at = z.from;
        // The steps are offsets, each added to the point reached before it.
        for (const QPointF& step : z.steps) path.lineTo(at += step);
        stroke(p, path, kYellow, 4);
    }
    disc(p, QPointF(102, 6 - 0.5 * k), 3 * a + 1, kWhite);
    p.restore();
}

void CatPainter::paintFace(QPainter& p) const {
    switch (mood) {
        case CatMood::normal: {
            // The lower bound keeps a closed eye visible as a thin slit: at blink 1 the disc of
            // radius 27 is still about 1.6 units high on each side of its centre.
            const double e = std::clamp(1.0 - blink, 0.06, 1.0);
            for (double x : kEyes) {
                p.save();
                p.translate(x, kEyeY);
                p.scale(1.0, e);
                p.translate(-x, -kEyeY);
                disc(p, QPointF(x, kEyeY), 27, kWhite);
                disc(p, QPointF(x + 4, kEyeY + 1), 20, kYellow);
                disc(p, QPointF(x + 9, kEyeY - 2), 14.5, kDark);
                p.restore();
            }
            break;
        }
        case CatMood::happy: {
            const QPointF look(11, 4);
            for (int i = 0; i < 2; ++i) {
                const double x = kEyes[i];
                const QPointF c(x, kEyeY);
                disc(p, c, 27, kWhite);
                // The iris takes only part of the pupil's shift, about 5 units across and 1 down
                // against 11 and 4.
                disc(p, QPointF(x + 0.45 * look.x(), kEyeY + 0.25 * look.y()), 20, kYellow);
                disc(p, c + look, 14.5, kDark);
                // The lid, limited to the eye's disc (an intersection keeps its edge smooth).
                QPainterPath eye;
                eye.addEllipse(c, 27, 27);
                QPainterPath lid;
                // The lid starts above the eye's top edge at 67 and ends at 92 or 96, so the two
                // eyes are covered unevenly. The dark line drawn next runs along that lower edge.
                lid.addRect(QRectF(QPointF(x - 30, 60), QPointF(x + 30, i == 0 ? 92 : 96)));
                fill(p, eye.intersected(lid), kBody);
                p.setPen(strokePen(kDark, 3.5));
                if (i == 0)
                    p.drawLine(QPointF(x - 26, 92), QPointF(x + 26, 90));
                else
                    p.drawLine(QPointF(x - 26, 96), QPointF(x + 26, 92));
                p.setPen(Qt::NoPen);
            }
            stroke(p, outline("M90 136 Q100 140 112 130"), kDark, 4);
            break;
        }
        case CatMood::sleep: {
            stroke(p, outline("M50 94 Q66 108 82 94"), kWhite, 5);
            stroke(p, outline("M118 94 Q134 108 150 94"), kWhite, 5);
            p.save();
            p.setOpacity(p.opacity() * 0.85);
            p.setPen(strokePen(kWhite, 2.5));
            p.setBrush(Qt::NoBrush);
            // The bubble swells and shrinks twice per loop, with a radius between 4 and 10.
            const double r = 7 + 3 * std::sin(4 * kPi * t);
            p.drawEllipse(QPointF(112, 130), r, r);
            p.restore();
            break;
        }
        case CatMood::dizzy: {
            for (double x : kEyes) {
                disc(p, QPointF(x, kEyeY), 27, kWhite);
                QPainterPath spiral;
                // 41 points make two and a half turns while the radius grows from 2 to 22, inside
                // the white disc of 27. The term in `t` adds three whole turns per loop, so the
                // spin has no seam.
                for (int j = 0; j <= 40; ++j) {
                    const double angle = 5 * kPi * j / 40 + 6 * kPi * t;
                    const double d = 2 + 0.5 * j;
                    const QPointF pt(x + d * std::cos(angle), kEyeY + d * std::sin(angle));
                    if (j == 0)
                        spiral.moveTo(pt);
                    else
                        spiral.lineTo(pt);
                }
                stroke(p, spiral, kDark, 3.2);
            }
            stroke(p, outline("M92 130 Q100 134 108 130"), kDark, 3.5);
            fill(p, outline("M97 132 L97 140 Q101 145 105 140 L105 132 Z"), kTongue);
            break;
        }
    }
}

namespace {

// The pictures of the still cats, by size, mood, pixel ratio and step; a loop of a cat of
// 80 px keeps about 40 pictures of 27 KB.
constexpr qsizetype kKeptBytes = 8 << 20;

// The cache owns the pixmaps and counts their cost in bytes. An insertion can delete older ones,
// so no pointer from it may be held across one.
QCache<quint64, QPixmap>& keptPictures() {
    static QCache<quint64, QPixmap> cache(kKeptBytes);
    return cache;
}

// The fields are joined by OR and must not overlap. Size 80 at ratio 2 puts 8000 at bit 40 and 200
// at bit 20, with the mood from bit 12 and the step below it.
quint64 pictureKey(double size, CatMood mood, qreal dpr, int step) {
    // Sizes and ratios in hundredths; a step below kSteps and a mood fit in 12 bits.
    return quint64(std::llround(size * 100)) << 40 | quint64(std::llround(dpr * 100)) << 20 |
           quint64(mood) << 12 | quint64(step);
}

}  // namespace

CatStill::CatStill(double size, CatMood mood, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _mood(mood),
      _motion(motion(size)),
      _drawn(drawnSteps(size, mood)),
      _painter(painterAt(mood, 0.0)),
      _watch(new ViewWatch(this, [this] { resume(); })),
      _surface(new SurfaceCopy(this)) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size * 1.06)));
    _timer.setSingleShot(true);
    // A coarse timer may be off by about 5 percent, which would make the steps uneven.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &CatStill::tick);
}

// The pose at phase `v`. Bob and tail make whole waves over 0..1, so the last frame leads into the
// first. The amplitudes, wave counts and blink limits must agree with motion(), from which the
// drawn steps are chosen.
CatPainter CatStill::painterAt(CatMood mood, double v) {
    CatPose pose;
    pose.bob = 1.5 * std::sin(4 * kPi * v);
    return CatPainter(mood, v > 0.93 && v < 0.97 ? 1.0 : 0.0, v, 0.12 * std::sin(2 * kPi * v), pose);
}

CatMotion CatStill::motion(double size) {
    // The eyes are shut on the steps past 0.93 and below 0.97.
    return CatMotion{.widthPx = size,
                     .loopMs = kCycleMs,
                     .sleepTail = 0.12,
                     .tail = 0.12,
                     .bob = 1.5,
                     .bobCycles = 2,
                     .blinkShut = int(std::floor(0.93 * CatMotion::kSteps)) + 1,
                     .blinkOpen = int(std::ceil(0.97 * CatMotion::kSteps))};
}

// Rising steps that start at 0 and stay below kSteps. tick() relies on both the order and the
// leading 0.
QList<int> CatStill::drawnSteps(double size, CatMood mood) {
    const CatMotion m = motion(size);
    QList<int> steps{0};
    for (int next = m.nextStep(0, mood); next < CatMotion::kSteps; next = m.nextStep(next, mood))
        steps << next;
    return steps;
}

// Only the painter's mood changes; its pose stays at the last drawn step, so the new face shows
// even while the loop is held. A timer already set keeps its time, and the next tick uses the new
// list.
void CatStill::setMood(CatMood mood) {
    if (mood == _mood) return;
    _mood = mood;
    _drawn = drawnSteps(_size, mood);
    _painter.mood = mood;
    update();
}

// Time banked by earlier holds plus the current run; an invalid clock means the loop is held.
qint64 CatStill::elapsed() const {
    return _before + (_clock.isValid() ? _clock.elapsed() : 0);
}

void CatStill::tick() {
    if (!ui::watched(this)) {
        hold();
        return;
    }
    const qint64 ms = elapsed();
    // Counts steps across all loops, while `local` is the place within the current one. With 240
    // steps a loop, step 500 is local 20.
    const qint64 step = ms * CatMotion::kSteps / kCycleMs;
    const int local = int(step % CatMotion::kSteps);
    // The drawn step reached last, even when the timer came late.
    const auto next = std::upper_bound(_drawn.cbegin(), _drawn.cend(), local);
    // The list begins with 0 and `local` is never negative, so there is always an entry before
    // `next`. With steps 0, 12 and 24, local 17 shows 12.
    const int shown = *(next - 1);
    if (shown != _step) {
        _step = shown;
        _painter = painterAt(_mood, double(shown) / CatMotion::kSteps);
        ++_steps;
        // Over a copy of what lies beneath, so the page is not repainted for the step.
        if (!_surface->paint(rect(), [this](QPainter& p, const QRect&) { paintCat(p); })) update();
    }
    // The next drawn step, counted from this loop's start.
    const qint64 due = step - local + (next == _drawn.cend() ? CatMotion::kSteps : *next);
    // Rounded up, because a timer firing just before the step would find the old one still
    // current. The due time comes from the loop's clock rather than the last timeout, so late
    // ticks do not add up.
    const qint64 dueMs = (due * kCycleMs + CatMotion::kSteps - 1) / CatMotion::kSteps;
    _timer.start(int(std::max<qint64>(1, dueMs - ms)));
}

void CatStill::hold() {
    _timer.stop();
    if (_clock.isValid()) {
        // The elapsed time must be read before the clock is invalidated, or the current run would
        // be lost. A second hold finds the clock invalid and adds nothing.
        _before = elapsed();
        _clock.invalidate();
    }
    _watch->setOn(isVisible());
}

void CatStill::resume() {
    // An active timer means the clock is running, and restarting it would drop the time since its
    // start and throw the phase back.
    if (_timer.isActive() || !ui::watched(this)) return;
    _watch->setOn(false);
    _clock.start();
    tick();
}

void CatStill::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    resume();
    // When resume() declined because the widget is not watched, hold() switches on the watcher
    // that will call resume() later.
    if (!_timer.isActive()) hold();
}

void CatStill::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    hold();
}

// Returns the picture of the current step, drawing it on first use, or null when no step has been
// chosen or the cache did not keep it; paintCat() then draws directly. The cache owns the result.
const QPixmap* CatStill::keptPicture(qreal dpr) {
    if (_step < 0) return nullptr;
    const quint64 key = pictureKey(_size, _mood, dpr, _step);
    if (QPixmap* kept = keptPictures().object(key)) return kept;
    auto* pm = new QPixmap((QSizeF(size()) * dpr).toSize());
    pm->setDevicePixelRatio(dpr);
    pm->fill(Qt::transparent);
    QPainter q(pm);
    _painter.paint(q, QSizeF(_size, _size * 1.06));
    // The painter must let go of the pixmap before the insertion, which takes ownership and may
    // delete it at once if it costs more than the cache holds. That is also why the result is
    // looked up again.
    q.end();
    const qsizetype bytes = qsizetype(pm->width()) * pm->height() * 4;
    keptPictures().insert(key, pm, bytes);
    return keptPictures().object(key);
}

void CatStill::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Must come before the cat is painted, so that what is kept is the background without it.
    _surface->keep(p, e->region());
    paintCat(p);
}

void CatStill::paintCat(QPainter& p) {
    const QTransform t = p.deviceTransform();
    // Pictures on whole device pixels only; a turned or shifted paint (an effect) draws.
    const QPointF origin = t.map(QPointF());
    // An origin at 10.5 device pixels, or any rotation, would resample the stored picture and blur
    // it, so those cases draw the outlines instead.
    if (t.type() <= QTransform::TxScale && origin == origin.toPoint()) {
        if (const QPixmap* kept = keptPicture(p.device()->devicePixelRatioF())) {
            p.drawPixmap(0, 0, *kept);
            return;
        }
    }
    _painter.paint(p, QSizeF(_size, _size * 1.06));
}
