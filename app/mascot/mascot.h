#pragma once

#include "mascot/cat_motion.h"
#include "mascot/cat_talk.h"

#include <QElapsedTimer>
#include <QList>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

class QPainter;
class SurfaceCopy;
class ViewWatch;

// The parameters of CatPainter given by name.
struct CatPose {
    // Walking phase in radians.
    double legs = 0.0;
    // Vertical lift in drawing units; the shadow narrows with it.
    double bob = 0.0;
    // Walking direction (true to the right); the drawing does not turn.
    bool flip = false;
    bool shadow = true;
    // Progress of the lightning spark, 0 draws none.
    double spark = 0.0;
};

// Paints the mascot in a space 200 units wide; it reaches down to y ≈ 202, so a box of
// height 1.06 × width holds it.
class CatPainter {
public:
    CatPainter(CatMood mood, double blink, double t, double tail, CatPose pose = {});

    CatMood mood;
    // 0 open, 1 closed; only the normal face blinks.
    double blink;
    // Tail swing in units of 1.6 radians.
    double tail;
    double legs;
    double bob;
    bool flip;
    bool shadow;
    double spark;
    // Animation phase 0..1: crest sway, ear twitch, sleep bubble, dizzy spiral.
    double t;

    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const CatPainter& old) const;

private:
    void paintEars(QPainter& p) const;
    void paintCrest(QPainter& p) const;
    void paintSpark(QPainter& p) const;
    void paintFace(QPainter& p) const;
    double twitch(double offset) const;
};

// A self-animating cat of a given width and mood (height 1.06 × width), on a 3.2 s loop.
// Like the floating cat it steps only as often as its drawing moves, paints from pictures
// kept for each step (shared by the cats of one size and mood), and holds still while it
// cannot be seen or its window is not the one in use. Steps are painted over a copy of what
// lies beneath it.
class CatStill : public QWidget {
    Q_OBJECT
public:
    CatStill(double size, CatMood mood, QWidget* parent = nullptr);

    static constexpr int kCycleMs = 3200;
    // The painter for the loop's value v in 0..1.
    static CatPainter painterAt(CatMood mood, double v);
    // The loop's motion at a drawn width.
    static CatMotion motion(double size);
    // The steps of the loop that are drawn, from 0 on (the loop's end excluded): always the
    // same ones, so that the pictures kept for them serve every round.
    static QList<int> drawnSteps(double size, CatMood mood);

    const CatPainter& painter() const { return _painter; }
    CatMood mood() const { return _mood; }
    void setMood(CatMood mood);
    double catSize() const { return _size; }
    // Whether the loop waits for its next step (false while held).
    bool ticking() const { return _timer.isActive(); }
    // Steps shown since the cat was made.
    int steps() const { return _steps; }
    // The step of the loop shown now, -1 before the first.
    int shownStep() const { return _step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double _size;
    CatMood _mood;
    CatMotion _motion;
    QList<int> _drawn;
    CatPainter _painter;
    int _step = -1;
    int _steps = 0;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _before = 0;
    ViewWatch* _watch;
    SurfaceCopy* _surface;

    qint64 elapsed() const;
    void tick();
    void hold();
    void resume();
    const QPixmap* keptPicture(qreal dpr);
    void paintCat(QPainter& p);
};
