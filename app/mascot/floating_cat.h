#pragma once

#include "core/theme.h"
#include "mascot/floating_cat_logic.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CatHitBox;
class SurfaceCopy;

// Moves a point toward its target with an elastic ease-out; a new target starts a new
// run from where the point is.
class CatGlide : public QObject {
    Q_OBJECT
public:
    static constexpr int kMs = 380;
    explicit CatGlide(QObject* parent = nullptr);
    QPointF value() const { return _value; }
    QPointF target() const { return _to; }
    bool running() const { return _anim.state() == QAbstractAnimation::Running; }
    // Jumps at once when `immediate` (or on the first target).
    void setTarget(QPointF target, bool immediate);
    // Waits while `logic`'s controllers wait.
    void holdWith(FloatingCatLogic* logic);

Q_SIGNALS:
    void moved();

private:
    QVariantAnimation _anim;
    QPointF _from;
    QPointF _to;
    QPointF _value;
    bool _placed = false;
    FloatingCatLogic* _logic = nullptr;
};

// The mascot layer over the shell's content: the cat on the floor of the area with its
// online badge, its "z z" while asleep and its speech bubble. The layer lets every pointer
// event through; only the cat box (a sibling kept just above it) takes taps, long presses
// and drags. `onOpen` gets whether the cat stands in the left half of the window.
//
// Every frame repaints only the parts that changed. The resting cat, the badge and the
// bubble are drawn from pictures kept for the current look. Frames are painted straight
// into the window's surface over a copy of what lies beneath, so the page under the cat is
// not repainted for them; see paintDirect. While the window is minimised, hidden or not
// active every animation holds still.
class FloatingCat : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSnoreColor = C::kBlue;
    static constexpr QRgb kOnlineDot = 0xFF1FC16B;
    static constexpr int kBubbleGrowMs = 260;
    static constexpr int kCountMs = 1400;
    static constexpr double kBadgeW = 116;
    static constexpr double kBubbleBoxW = 220;

    explicit FloatingCat(std::function<void(bool catOnLeft)> onOpen, QWidget* parent = nullptr);
    ~FloatingCat() override;

    FloatingCatLogic& logic() { return *_logic; }
    // The window's top padding (none on the desktop).
    void setTopInset(double inset);

    CatGeometry geometryNow() const;
    // Where the cat box is drawn now (the elastic glide included) and the input box.
    QRectF catRect() const;
    QWidget* hitBox() const;
    bool badgeShown() const;
    // The number the badge shows at this moment of its count-up.
    int badgeValue() const;
    // The pill of the badge as drawn now.
    QRectF badgeRect() const;
    bool bubbleShown() const { return _logic->bubble().has_value(); }
    bool snoreShown() const { return _logic->currentMood() == CatMood::sleep; }
    // The "z z" mark's box: inside the area, and above the badge when the badge would
    // cover it.
    QRectF snoreRect() const;
    // The bubble's box as drawn at full size.
    QRectF bubbleRect() const;
    double bubbleScale() const;
    // Frames painted over the kept copy of the page beneath, and frames left to the
    // window's own repaint (which repaints the page beneath as well).
    int directFrames() const { return _directFrames; }
    int fullFrames() const { return _fullFrames; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CatHitBox;
    // What one part looks like and where, to tell whether a frame changed it.
    struct Part {
        QRect rect;
        quint64 key = 0;
        bool operator==(const Part& o) const { return rect == o.rect && key == o.key; }
    };
    struct Parts {
        Part cat, badge, glow, snore, bubble;
    };
    struct BubbleText {
        QString text;
        QStringList lines;
        double width = 0;
        double height = 0;
    };

    void relayout();
    void repaintParts();
    Parts partsNow() const;
    QRectF catPaintRect(const CatFrameParams& f) const;
    QRectF glowRect() const;
    void ensureHitBox();
    void applyHidden();
    void updateDrawn();
    void watchNavigators();
    void watchWindow();
    void updateSuspension();

    void paintParts(QPainter& p, const QRegion& region, const Parts& now);
    static bool keepsPictures(CatMood mood);
    void usePixelRatio(qreal dpr);
    void paintCat(QPainter& p);
    void paintBadge(QPainter& p);
    void paintBubble(QPainter& p);
    // The bubble's paper and text in `box`.
    void paintBubbleBox(QPainter& p, const QRectF& box) const;
    QSizeF badgePillSize() const;
    const BubbleText& bubbleText() const;
    const QPixmap& restingCat(const CatFrameParams& f, qreal dpr);
    const QPixmap& badgeBase(const QRectF& pill, qreal dpr);
    const QPixmap& glowFrame(int step, qreal dpr);
    const QPixmap& bubbleImage(const QRectF& box, qreal dpr);

    bool paintDirect(const QRegion& dirty, const Parts& now);
    void keepUnder(QPainter& p, const QRegion& region);

    std::function<void(bool)> _onOpen;
    FloatingCatLogic* _logic;
    CatGlide _catGlide;
    CatGlide _badgeGlide;
    QPointer<CatHitBox> _box;
    QPointer<QWidget> _watched;
    double _topInset = 0;
    bool _hadBubble = false;
    bool _hadBadge = false;
    int _countTo = 0;
    QVariantAnimation _grow;
    QVariantAnimation _count;
    Parts _painted;
    bool _settlePending = false;

    // Kept pictures; each knows the look it was drawn for.
    qreal _framesDpr = 0;
    quint64 _framesLook = 0;
    QHash<int, QPixmap> _catFrames;
    QHash<int, QPixmap> _glowFrames;
    QPixmap _badgeBase;
    quint64 _badgeBaseKey = 0;
    QPixmap _bubbleImage;
    quint64 _bubbleImageKey = 0;
    mutable BubbleText _bubbleText;
    mutable int _pillFor = -1;
    mutable QSizeF _pillSize;

    SurfaceCopy* _surface;
    QTimer _coverCheck;
    QList<QMetaObject::Connection> _navigatorLinks;
    int _directFrames = 0;
    int _fullFrames = 0;
};
