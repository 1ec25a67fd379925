#pragma once

#include "mascot/cat_motion.h"
#include "mascot/cat_talk.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

// Where the floating cat's parts go in an area of a given size (logical pixels).
struct CatGeometry {
    static constexpr double kBoxW = 76;
    static constexpr double kBoxH = 80;

    double maxX = 4;
    double minY = 0;
    double maxY = 0;
    // The cat box's shown top-left corner.
    QPointF box;
    // The online badge's box (116 wide) and the speech bubble's box (220 wide); only their
    // left and top edges are fixed.
    QPointF badge;
    QPointF bubble;
    // The top-left corner of the "z z" mark.
    QPointF snore;

    static CatGeometry compute(double width, double height, double topInset, std::optional<double> x,
                               double dragY, bool dragging);
};

// The pose of one frame of the floating cat, derived from its four controllers.
struct CatFrameParams {
    double blink = 0;
    double tail = 0;
    double legs = 0;
    double bob = 0;
    bool flip = false;
    bool shadow = true;
    double spark = 0;
    double t = 0;
    // Upward shift in pixels (the hop) and rotation about the centre in radians (the drag wobble).
    double lift = 0;
    double angle = 0;
    // The step of the life loop the pose was taken at (see FloatingCatLogic::kLifeSteps).
    int lifeStep = 0;
    // Only the life loop and the mood shape the drawing (no walk, spark or drag): the same
    // step and mood always give the same picture.
    bool restful = true;
};

// The floating cat's state, its controllers and timers, without any drawing: the life loop,
// the walks, hops and sparks, wandering and falling asleep, moods, the speech bubble, tap
// counting, petting and dragging. Clock and randomness are injectable; durations take the
// time scale in force when the cat is made.
//
// The life loop is a clock rather than an animation: its phase follows the time, but it
// announces a frame only as often as the drawing moves (see nextLifeStep), and it can be
// suspended with the other three controllers and resumed where it was.
class FloatingCatLogic : public QObject {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 4000;
    // The loop's phase is taken in steps of 1/240 (one display frame at 60 Hz).
    static constexpr int kLifeSteps = CatMotion::kSteps;
    static constexpr int kHopMs = 420;
    static constexpr int kZapMs = 700;
    static constexpr int kWanderMs = 7000;
    static constexpr int kTapWindowMs = 280;
    static constexpr int kOpenDelayMs = 260;
    static constexpr int kGreetingDelayMs = 1500;
    static constexpr int kIdleSeconds = 40;

    // The lines of a double tap, one picked at random.
    static const QStringList& doubleTapLines();
    // clamp(round(14 × |target − from|), 400, 3000)
    static int walkDurationMs(double from, double target);
    // The fastest any part of the resting cat moves at this step, in pixels a second.
    static double lifeSpeed(int step, CatMood mood);
    // The step after `step` at which the resting cat has moved enough to be drawn again
    // (about a pixel and a half, from 5 to 20 frames a second); kLifeSteps is the start of
    // the next loop.
    static int nextLifeStep(int step, CatMood mood);
    static CatMotion lifeMotion();

    explicit FloatingCatLogic(QObject* parent = nullptr);

    // Epoch milliseconds and a uniform source in [0, 1); empty restores the real ones.
    void setClock(std::function<qint64()> clock);
    void setRandom(std::function<double()> random);
    // The bound of walks and of the tap decision: max(4, window width − 80).
    void setMaxXSource(std::function<double()> source) { _maxXSource = std::move(source); }
    // The resting place nearest a wanted one that leaves the page's controls uncovered, none
    // when there is no such place; empty: every place will do.
    void setClearPlace(std::function<std::optional<double>(double)> place) { _clearPlace = std::move(place); }
    // Whether the user lets the cat talk; empty reads the preference "bv_n_cat".
    void setTalkSwitch(std::function<bool()> on) { _talkSwitch = std::move(on); }

    // --- state ---
    std::optional<double> x() const { return _x; }
    double dragY() const { return _dragY; }
    bool dragging() const { return _dragging; }
    bool facingRight() const { return _facingRight; }
    CatMood currentMood() const { return _mood; }
    std::optional<QString> bubble() const { return _bubble; }
    int taps() const { return _taps; }
    int online() const { return _online; }
    int onlineFrom() const { return _onlineFrom; }
    qint64 lastActive() const { return _lastActive; }
    double maxX() const;
    // A walk that is suspended still counts as under way.
    bool walking() const { return _walk.state() != QAbstractAnimation::Stopped; }
    int walkDuration() const { return _walk.duration(); }
    std::optional<double> walkTarget() const { return _walkTo; }
    CatFrameParams frameParams() const;

    // The life loop's phase, 0..1, on its steps.
    double lifeValue() const;
    // Whether the life loop waits for its next frame (false while suspended).
    bool lifeTicking() const { return _lifeTimer.isActive(); }
    const QVariantAnimation& hopAnimation() const { return _hop; }
    const QVariantAnimation& zapAnimation() const { return _zap; }

    // --- actions ---
    void mood(CatMood m, int durationMs = 1600);
    void say(QString text, int durationMs = 3500);
    void zap();
    void hop();
    void wake();
    void wander();
    void onTap();
    void onLongPress();
    // `shownTop` is the box's shown top edge; the update's bounds are those of the area.
    void dragStart(double shownX, double shownTop);
    void dragUpdate(double dx, double dy, double maxX, double minY, double maxY);
    void dragEnd();
    // A resting cat that covers a control walks to the nearest clear place.
    void stepAside();
    // The area no longer holds `_x`: it takes the clamped value (skipped while dragging).
    void settleX(double areaMaxX);
    // Holds the life loop and every running controller where they are (the window is
    // minimised, hidden or inactive), or lets them go on from there. Timers that decide
    // (wandering, moods, bubbles, taps) keep running.
    void setSuspended(bool suspended);
    bool suspended() const { return _suspended; }
    // While the cat is not drawn the life loop announces no frames; its phase runs on.
    void setDrawn(bool drawn);
    // Suspended or not drawn: the controllers wait.
    bool held() const { return _suspended || !_drawn; }
    // An animation of the drawing (a glide, a count-up) that waits and takes up the unseen
    // time with the controllers; it starts through play().
    void addController(QVariantAnimation* a);
    // Starts `a` from its beginning, waiting at once while held.
    void play(QVariantAnimation& a);

Q_SIGNALS:
    // Something the layout reads changed (mood, bubble, position, badge, dragging).
    void stateChanged();
    // One of the four controllers ticked.
    void frame();
    // A single tap decided; true when the cat stands in the left half of the window.
    void openRequested(bool left);

private:
    void onTalk();
    void onOnline();
    void lifeTick();
    qint64 lifeElapsed() const;
    void holdControllers();
    void decideTaps();
    void startWalk(double from, double to);
    qint64 now() const;
    double draw();
    int scaled(int ms) const;
    bool talkAllowed() const;

    QElapsedTimer _lifeClock;
    qint64 _lifeBefore = 0;  // loop time run up before the last suspension
    int _lifeLength = kLifeMs;
    QTimer _lifeTimer;
    bool _suspended = false;
    bool _drawn = true;
    QElapsedTimer _unseenClock;
    qint64 _unseenMs = 0;  // unseen time the paused controllers have yet to take up
    QVariantAnimation _walk;
    QVariantAnimation _hop;
    QVariantAnimation _zap;
    QList<QPointer<QVariantAnimation>> _controllers;
    std::optional<double> _x;
    double _dragY = 0;
    bool _dragging = false;
    bool _facingRight = false;
    CatMood _mood = CatMood::normal;
    std::optional<QString> _bubble;
    QTimer _wanderTimer;
    QTimer _moodTimer;
    QTimer _bubbleTimer;
    int _taps = 0;
    QTimer _tapTimer;
    QTimer _openTimer;
    bool _openLeft = false;
    int _online = 0;
    int _onlineFrom = 0;
    qint64 _lastActive = 0;
    std::optional<double> _walkFrom;
    std::optional<double> _walkTo;
    double _scale;
    std::function<qint64()> _clock;
    std::function<double()> _random;
    std::function<double()> _maxXSource;
    std::function<bool()> _talkSwitch;
    std::function<std::optional<double>(double)> _clearPlace;
};
