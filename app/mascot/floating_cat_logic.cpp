/*
 * Runs a mascot's state on timers and 0-to-1 animations and emits signals when a frame, its state
 * or a request to open is due. Taps, drags, talk requests, online counts and a periodic wander
 * tick change mood, bubble and position, and frameParams turns that state into the numbers for one
 * picture. Two clocks matter: the life loop, which paces blink, tail and bob, and the controllers
 * for walk, hop and spark. Suspension freezes both, while being merely undrawn stops the frames
 * but lets the time count. Durations pass through scaled, so one factor stretches them together.
 */
#include "mascot/floating_cat_logic.h"

#include "core/api.h"
#include "core/curves.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double kPi = std::numbers::pi;

void restart(QVariantAnimation& a) {
    a.stop();
    a.setCurrentTime(0);
    a.start();
}

// Linear time from 0 to 1, since the controllers set no easing; the walk applies its own curve to
// the position.
double progress(const QVariantAnimation& a) {
    return a.currentValue().toDouble();
}

// A paused animation counts as under way, so a held hop or spark keeps its pose.
bool underWay(const QVariantAnimation& a) {
    return a.state() != QAbstractAnimation::Stopped;
}

constexpr int kBlinkStep = 229;  // the first step past 0.95: the eyes close

}  // namespace

// ------------------------------------------------------------------------- CatGeometry

CatGeometry CatGeometry::compute(double width, double height, double topInset, std::optional<double> x,
                                 double dragY, bool dragging) {
    // The inner max calls keep each clamp's lower bound at or below its upper one, which
    // std::clamp requires. For a 400 by 300 area with no inset and no x, the box is at (320, 216),
    // the badge at (280, 192) and the bubble at (170, 162).
    CatGeometry g;
    g.maxX = std::max(4.0, width - 80);
    g.minY = std::min(topInset, std::max(0.0, height - 80));
    g.maxY = std::max(g.minY, height - 84);
    // Without an x the cat stays at the right edge and follows it when the area is resized.
    const double left = x ? std::clamp(*x, 4.0, g.maxX) : g.maxX;
    const double top = dragging ? std::clamp(dragY, g.minY, g.maxY) : g.maxY;
    g.box = QPointF(left, top);
    g.badge = QPointF(std::clamp(left - 20, 4.0, std::max(4.0, width - 120)), top - 24);
    g.bubble = QPointF(std::clamp(left - 150, 8.0, std::max(8.0, width - 230)), top - 54);
    g.snore = QPointF(left + 58, top - 14);
    return g;
}

// -------------------------------------------------------------------- FloatingCatLogic

const QStringList& FloatingCatLogic::doubleTapLines() {
    static const QStringList lines = {
        QStringLiteral("嘿嘿～被你发现啦"),
        QStringLiteral("我的角会放电哦 ⚡"),
        QStringLiteral("要不要看看今天的专题？"),
        QStringLiteral("Brivane的软件都是开源免费的！"),
    };
    return lines;
}

int FloatingCatLogic::walkDurationMs(double from, double target) {
    // 14 ms per pixel: 100 px takes 1400 ms, 20 px is raised to 400 and 250 px is cut to 3000.
    return std::clamp(int(std::lround(14.0 * std::abs(target - from))), 400, 3000);
}

CatMotion FloatingCatLogic::lifeMotion() {
    // The tail and bob amplitudes repeat those in frameParams; change both together, or frames are
    // paced for a different movement than the one drawn.
    return CatMotion{.widthPx = CatGeometry::kBoxW,
                     .loopMs = kLifeMs,
                     .sleepTail = 0.03,
                     .tail = 0.14,
                     .bob = 1.2,
                     .bobCycles = 1,
                     .blinkShut = kBlinkStep};
}

double FloatingCatLogic::lifeSpeed(int step, CatMood mood) {
    return lifeMotion().speed(step, mood);
}

int FloatingCatLogic::nextLifeStep(int step, CatMood mood) {
    return lifeMotion().nextStep(step, mood);
}

FloatingCatLogic::FloatingCatLogic(QObject* parent) : QObject(parent), _scale(timescale::get()) {
    for (QVariantAnimation* a : {&_walk, &_hop, &_zap}) {
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        connect(a, &QVariantAnimation::valueChanged, this, &FloatingCatLogic::frame);
        _controllers << a;
    }
    _lifeLength = scaled(kLifeMs);
    _lifeTimer.setSingleShot(true);
    _lifeTimer.setTimerType(Qt::PreciseTimer);
    connect(&_lifeTimer, &QTimer::timeout, this, &FloatingCatLogic::lifeTick);
    _hop.setDuration(scaled(kHopMs));
    _zap.setDuration(scaled(kZapMs));
    // A finished controller rests at its end; the hop's lift and the spark read it as over.
    connect(&_zap, &QAbstractAnimation::finished, this, &FloatingCatLogic::frame);
    connect(&_hop, &QAbstractAnimation::finished, this, &FloatingCatLogic::frame);
    connect(&_walk, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Ticks that arrive with no walk set, such as a rewind after one has ended, must not move
        // the cat.
        if (!_walkFrom || !_walkTo) return;
        static const QEasingCurve curve = Curves::easeInOut();
        _x = *_walkFrom + (*_walkTo - *_walkFrom) * curve.valueForProgress(v.toDouble());
        Q_EMIT stateChanged();
    });
    // Runs when a walk reaches its end; stop() midway does not emit finished, so code that breaks
    // off a walk resets _walkFrom itself.
    connect(&_walk, &QAbstractAnimation::finished, this, [this] {
        _walkFrom.reset();
        Q_EMIT frame();
        // The page may have changed under the walk (or the badge come) since it was aimed.
        stepAside();
    });

    for (QTimer* t : {&_moodTimer, &_bubbleTimer, &_tapTimer, &_openTimer}) t->setSingleShot(true);
    connect(&_moodTimer, &QTimer::timeout, this, [this] {
        _mood = CatMood::normal;
        Q_EMIT stateChanged();
    });
    connect(&_bubbleTimer, &QTimer::timeout, this, [this] {
        _bubble.reset();
        Q_EMIT stateChanged();
    });
    connect(&_tapTimer, &QTimer::timeout, this, &FloatingCatLogic::decideTaps);
    connect(&_openTimer, &QTimer::timeout, this, [this] { Q_EMIT openRequested(_openLeft); });

    _lastActive = now();
    // The clock must run before the first lifeTick, which reads it to time the next frame.
    _lifeClock.start();
    lifeTick();

    _wanderTimer.setInterval(scaled(kWanderMs));
    connect(&_wanderTimer, &QTimer::timeout, this, &FloatingCatLogic::wander);
    _wanderTimer.start();

    connect(&Api::I().online, &ObservableBase::changed, this, &FloatingCatLogic::onOnline);
    // The signal reports later changes only, so a count already present is taken up here.
    onOnline();
    connect(&CatTalk::say(), &ObservableBase::changed, this, &FloatingCatLogic::onTalk);

    // The timer belongs to this object, so it goes with the cat.
    auto* greet = new QTimer(this);
    greet->setSingleShot(true);
    connect(greet, &QTimer::timeout, this, [this, greet] {
        greet->deleteLater();
        zap();
        say(CatTalk::greeting(), 4200);
    });
    greet->start(scaled(kGreetingDelayMs));
}

void FloatingCatLogic::setClock(std::function<qint64()> clock) {
    _clock = std::move(clock);
    // Idle time counts on the clock in use.
    _lastActive = now();
}

void FloatingCatLogic::setRandom(std::function<double()> random) {
    _random = std::move(random);
}

qint64 FloatingCatLogic::now() const {
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

double FloatingCatLogic::draw() {
    return _random ? _random() : QRandomGenerator::global()->generateDouble();
}

int FloatingCatLogic::scaled(int ms) const {
    // At least 1 ms, so a very small scale cannot produce a zero duration or divide by zero in the
    // life loop.
    return std::max(1, int(std::lround(ms * _scale)));
}

double FloatingCatLogic::maxX() const {
    return std::max(4.0, _maxXSource ? _maxXSource() : 4.0);
}

bool FloatingCatLogic::talkAllowed() const {
    if (_talkSwitch) return _talkSwitch();
    // Before the preferences are open the switch reads as absent, which means on.
    if (!Api::I().initialised()) return true;
    return Api::I().prefs().getBool(prefkeys::catTalks, true);
}

qint64 FloatingCatLogic::lifeElapsed() const {
    // Time banked at suspensions plus the current run; an invalid clock adds nothing, which
    // freezes the loop.
    return _lifeBefore + (_lifeClock.isValid() ? _lifeClock.elapsed() : 0);
}

double FloatingCatLogic::lifeValue() const {
    // Time snaps to the nearest step and wraps, so the result stays below 1 and frames within one
    // step look alike.
    const qint64 step = std::llround(double(lifeElapsed()) * kLifeSteps / _lifeLength);
    return double(step % kLifeSteps) / kLifeSteps;
}

void FloatingCatLogic::lifeTick() {
    if (_suspended || !_drawn) return;
    Q_EMIT frame();
    // The next frame falls on the next step worth drawing, counted from this loop's start.
    const qint64 elapsed = lifeElapsed();
    const qint64 step = std::llround(double(elapsed) * kLifeSteps / _lifeLength);
    // The subtraction gives the current loop's first step. If a loop had 100 steps, step 250 would
    // give 200, and a next step of 60 would be due at 260.
    const qint64 due = step - step % kLifeSteps + nextLifeStep(int(step % kLifeSteps), _mood);
    const double dueMs = double(due) * _lifeLength / kLifeSteps;
    // Rounding up keeps the timer from aiming before the due time, and the 1 ms floor covers a
    // step that is already due.
    _lifeTimer.start(std::max(1, int(std::ceil(dueMs - double(elapsed)))));
}

void FloatingCatLogic::setSuspended(bool suspended) {
    if (suspended == _suspended) return;
    _suspended = suspended;
    if (suspended) {
        // Bank the time before the clock is invalidated, or the loop would jump back on resuming.
        _lifeBefore = lifeElapsed();
        _lifeClock.invalidate();
        _lifeTimer.stop();
        holdControllers();
        return;
    }
    _lifeClock.start();
    holdControllers();
    lifeTick();
}

void FloatingCatLogic::setDrawn(bool drawn) {
    if (drawn == _drawn) return;
    // The life clock keeps running while undrawn, so the loop's phase moves on and only its frames
    // stop.
    _drawn = drawn;
    holdControllers();
    if (!drawn) {
        _lifeTimer.stop();
        return;
    }
    lifeTick();
}

// Unseen, the controllers wait instead of ticking frames nobody sees; once seen again they
// take up the time that ran meanwhile (a suspension's time excepted), so the cat is where
// it would have been.
void FloatingCatLogic::holdControllers() {
    // Suspended time is left out: 300 ms unseen, a long suspension and 200 ms more unseen add up
    // to 500 ms.
    const bool unseen = !_drawn && !_suspended;
    if (unseen && !_unseenClock.isValid()) _unseenClock.start();
    if (!unseen && _unseenClock.isValid()) {
        _unseenMs += _unseenClock.elapsed();
        _unseenClock.invalidate();
    }
    if (held()) {
        for (QVariantAnimation* a : std::as_const(_controllers))
            if (a && a->state() == QAbstractAnimation::Running) a->pause();
        return;
    }
    // Taking the sum and zeroing it in one step applies the missed time only once.
    const qint64 late = std::exchange(_unseenMs, 0);
    // A copy: a controller that ends may start another.
    const QList<QPointer<QVariantAnimation>> controllers = _controllers;
    for (QVariantAnimation* a : controllers) {
        if (!a || a->state() != QAbstractAnimation::Paused) continue;
        // With 200 ms missed, an animation of 380 ms paused at 100 resumes at 300; with 300 ms
        // missed it would be at 400 and so ends.
        const qint64 at = a->currentTime() + late;
        // Run out unseen: it ends now, as it would have.
        if (at >= a->duration()) {
            // Setting the time to the end also stops a paused animation and emits finished, so the
            // walk's end handler still runs.
            a->setCurrentTime(a->duration());
            continue;
        }
        a->setCurrentTime(int(at));
        a->resume();
    }
}

void FloatingCatLogic::addController(QVariantAnimation* a) {
    _controllers << a;
    // An animation already running joins the hold at once instead of waiting for the next change
    // of state.
    if (held() && a->state() == QAbstractAnimation::Running) a->pause();
}

void FloatingCatLogic::play(QVariantAnimation& a) {
    restart(a);
    // Started while held, it waits at its beginning until holdControllers resumes it.
    if (held()) a.pause();
}

CatFrameParams FloatingCatLogic::frameParams() const {
    const double v = lifeValue();
    const bool walk = walking();
    const double w = walk ? progress(_walk) : 0.0;
    CatFrameParams f;
    f.blink = v > 0.95 ? 1.0 : 0.0;
    // Whole numbers of cycles per loop, four walking and one otherwise, make the swing meet itself
    // where v wraps to 0.
    f.tail = std::sin((walk ? 8 : 2) * kPi * v) * (_mood == CatMood::sleep ? 0.03 : 0.14);
    f.legs = walk ? 16 * kPi * w : 0.0;
    // Walking gives sixteen upward bumps of up to 3 over the whole walk, whatever its length;
    // standing gives one gentle wave per loop.
    f.bob = walk ? 3 * std::abs(std::sin(16 * kPi * w)) : 1.2 * std::sin(2 * kPi * v);
    f.flip = _facingRight;
    f.shadow = !_dragging;
    f.spark = underWay(_zap) ? progress(_zap) : 0.0;
    f.t = v;
    const double h = progress(_hop);
    // Rises from 0 to 14 at the middle of the hop and returns to 0.
    f.lift = underWay(_hop) ? 14 * std::sin(kPi * h) : 0.0;
    f.angle = _dragging ? 0.08 * std::sin(8 * kPi * v) : 0.0;
    f.lifeStep = int(std::lround(v * kLifeSteps)) % kLifeSteps;
    // A hop leaves this true, because it changes only the lift.
    f.restful = !walk && !underWay(_zap) && !_dragging;
    return f;
}

void FloatingCatLogic::mood(CatMood m, int durationMs) {
    // Drops the previous mood's timer, which would otherwise end the new mood early; normal needs
    // no timer.
    _moodTimer.stop();
    _mood = m;
    if (m != CatMood::normal) _moodTimer.start(scaled(durationMs));
    Q_EMIT stateChanged();
}

void FloatingCatLogic::say(QString text, int durationMs) {
    // With talk off, a bubble already showing stays until its own timer ends.
    if (!talkAllowed()) return;
    _bubbleTimer.stop();
    _bubble = std::move(text);
    _bubbleTimer.start(scaled(durationMs));
    Q_EMIT stateChanged();
}

void FloatingCatLogic::zap() {
    play(_zap);
}

void FloatingCatLogic::hop() {
    play(_hop);
}

void FloatingCatLogic::wake() {
    _lastActive = now();
    // Only sleep is broken off; other moods run out on their timer.
    if (_mood == CatMood::sleep) {
        _mood = CatMood::normal;
        Q_EMIT stateChanged();
    }
}

void FloatingCatLogic::onTalk() {
    const std::optional<CatSay>& request = CatTalk::say().value();
    if (!request) return;
    wake();
    mood(request->mood, 2000);
    if (request->zap) zap();
    hop();
    say(request->text, 3800);
}

void FloatingCatLogic::onOnline() {
    const int n = Api::I().online.value();
    // Zero or negative counts are ignored, so the last good number stays.
    if (n <= 0 || n == _online) return;
    // The first count starts at 80 percent, so 50 counts up from 40; later ones start from the
    // previous number.
    _onlineFrom = _online == 0 ? int(std::lround(0.8 * n)) : _online;
    _online = n;
    Q_EMIT stateChanged();
}

void FloatingCatLogic::wander() {
    if (_dragging || walking()) return;
    // Whole seconds are compared, so sleep needs at least one full second beyond kIdleSeconds.
    if ((now() - _lastActive) / 1000 > kIdleSeconds) {
        if (_mood != CatMood::sleep) {
            // A pending mood timer would otherwise set the sleeping cat back to normal.
            _moodTimer.stop();
            _mood = CatMood::sleep;
            Q_EMIT stateChanged();
        }
        return;
    }
    if (draw() < 0.45) {
        hop();
        return;
    }
    const double bound = maxX();
    const double x0 = _x.value_or(bound);
    const bool right = draw() < 0.5;
    const double step = 60 + 120 * draw();
    // Steps span 60 to 180 px. From 300 with a bound of 320, a step of 120 to the right stops at
    // 320.
    double target = std::clamp(x0 + (right ? step : -step), 4.0, bound);
    if (_clearPlace) {
        // A walk ends where it leaves the page's controls uncovered; one that would end
        // where it began is a hop.
        const double clear = _clearPlace(target).value_or(target);
        if (clear != target && std::abs(clear - x0) < 1) {
            hop();
            return;
        }
        target = clear;
    }
    _facingRight = target > x0;
    startWalk(x0, target);
}

void FloatingCatLogic::stepAside() {
    if (_dragging || walking() || !_clearPlace) return;
    const double x0 = _x.value_or(maxX());
    const std::optional<double> target = _clearPlace(x0);
    // Each finished walk calls stepAside again, so this threshold of 1 px ends the chain once the
    // cat stands clear.
    if (!target || std::abs(*target - x0) < 1) return;
    _facingRight = *target > x0;
    startWalk(x0, *target);
}

void FloatingCatLogic::startWalk(double from, double to) {
    _walk.stop();
    // Both ends are set before play, whose rewind can already emit valueChanged and place _x from
    // them.
    _walkFrom = from;
    _walkTo = to;
    _walk.setDuration(scaled(walkDurationMs(from, to)));
    play(_walk);
    Q_EMIT stateChanged();
}

void FloatingCatLogic::onTap() {
    wake();
    ++_taps;
    // Each tap restarts the window, so the count is judged only after a pause in tapping.
    _tapTimer.start(scaled(kTapWindowMs));
}

void FloatingCatLogic::decideTaps() {
    const int n = _taps;
    _taps = 0;
    if (n >= 3) {
        mood(CatMood::dizzy, 1800);
        say(QStringLiteral("别戳啦，晕了晕了～"));
    } else if (n == 2) {
        mood(CatMood::happy);
        hop();
        zap();
        const QStringList& lines = doubleTapLines();
        // The clamp covers a supplied random source that returns 1.0, which would index past the
        // last line.
        const int i = std::clamp(int(draw() * lines.size()), 0, int(lines.size()) - 1);
        say(lines.at(i));
    } else if (n == 1) {
        // Desktop pointers have no haptic engine, so the light tap is left out.
        hop();
        const double bound = maxX();
        // The side is fixed now and sent after the delay, so moving meanwhile does not alter it.
        // With a bound of 320, an x of 100 is left; an unset x is right.
        _openLeft = _x.value_or(bound) < bound / 2;
        _openTimer.start(scaled(kOpenDelayMs));
    }
}

void FloatingCatLogic::onLongPress() {
    wake();
    mood(CatMood::happy, 2200);
    say(QStringLiteral("最喜欢你啦 ♥"), 3500);
}

void FloatingCatLogic::dragStart(double shownX, double shownTop) {
    wake();
    _walk.stop();
    _walkFrom.reset();
    // A cat that has not moved yet has no x of its own, so the drag starts from where it is shown.
    if (!_x) _x = shownX;
    _dragging = true;
    _dragY = shownTop;
    Q_EMIT stateChanged();
}

void FloatingCatLogic::dragUpdate(double dx, double dy, double maxXArea, double minY, double maxY) {
    if (!_dragging) return;
    // Moves add to the clamped place: at 310 of 320, +50 gives 320, and a following -50 gives 270.
    _x = std::clamp(_x.value_or(maxXArea) + dx, 4.0, std::max(4.0, maxXArea));
    _dragY = std::clamp(_dragY + dy, minY, std::max(minY, maxY));
    Q_EMIT stateChanged();
}

void FloatingCatLogic::dragEnd() {
    if (!_dragging) return;
    // Cleared first, since stepAside does nothing during a drag.
    _dragging = false;
    mood(CatMood::happy, 900);
    stepAside();
}

void FloatingCatLogic::settleX(double areaMaxX) {
    // An unset x needs no settling, as the layout already puts it at the right edge.
    if (_dragging || !_x) return;
    const double clamped = std::clamp(*_x, 4.0, std::max(4.0, areaMaxX));
    // Emitting only on a real change lets a layout pass call this repeatedly without setting off
    // further updates.
    if (clamped == *_x) return;
    _x = clamped;
    Q_EMIT stateChanged();
}
