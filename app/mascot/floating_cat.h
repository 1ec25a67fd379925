#pragma once

#include "core/theme.h"
#include "mascot/floating_cat_logic.h"

#include <QPointer>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CatHitBox;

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

Q_SIGNALS:
    void moved();

private:
    QVariantAnimation _anim;
    QPointF _from;
    QPointF _to;
    QPointF _value;
    bool _placed = false;
};

// The mascot layer over the shell's content: the cat on the floor of the area with its
// online badge, its "z z" while asleep and its speech bubble. The layer lets every pointer
// event through; only the cat box (a sibling kept just above it) takes taps, long presses
// and drags. `onOpen` gets whether the cat stands in the left half of the window.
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
    bool bubbleShown() const { return _logic->bubble().has_value(); }
    bool snoreShown() const { return _logic->currentMood() == CatMood::sleep; }
    // The "z z" mark's box, kept inside the area so a cat at the right edge shows all of it.
    QRectF snoreRect() const;
    // The bubble's box as drawn at full size.
    QRectF bubbleRect() const;
    double bubbleScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class CatHitBox;
    void relayout();
    void repaintParts();
    QRect partsRect() const;
    void ensureHitBox();
    void applyHidden();
    void paintBadge(QPainter& p) const;
    void paintBubble(QPainter& p) const;
    QSizeF badgePillSize() const;

    std::function<void(bool)> _onOpen;
    FloatingCatLogic* _logic;
    CatGlide _catGlide;
    CatGlide _badgeGlide;
    QPointer<CatHitBox> _box;
    double _topInset = 0;
    bool _hadBubble = false;
    bool _hadBadge = false;
    int _countTo = 0;
    QVariantAnimation _grow;
    QVariantAnimation _count;
    QRect _painted;
    bool _settlePending = false;
};
