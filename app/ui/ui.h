#pragma once

#include "ui/elided_label.h"
#include "ui/style.h"

#include <QMarginsF>
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class HeldLoop;
class QHBoxLayout;
class QMouseEvent;
class QVBoxLayout;

// The hard-shadow kit. Every control is a widget built from the arguments below (in the
// order of their parameter lists); owners rebuild or call the setters when values change.
// Shadows are not allowed to paint outside a widget, so a box keeps the space of its
// shadow on its right and bottom: the outlined box itself is boxRect().

struct BrutalArgs {
    QWidget* child = nullptr;
    ColorRef color = {};  // empty: C.paper
    double radius = 18;
    double depth = 3;
    double border = 2;
    QMarginsF padding = {};
    std::function<void()> onTap = {};  // empty: not pressable
    ColorRef lineColor = {};           // empty: C.line
    double reserve = -1;               // space kept right and below; -1: the depth
};

// The pressable box with the hard shadow that most controls are built on.
class Brutal : public QWidget {
    Q_OBJECT
public:
    explicit Brutal(BrutalArgs args = {}, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    void setChild(QWidget* child);
    void setColor(ColorRef color);
    void setRadius(double radius);
    void setDepth(double depth);
    void setBorder(double border);
    void setPadding(QMarginsF padding);
    void setOnTap(std::function<void()> onTap);
    void setLineColor(ColorRef color);
    void setReserve(double reserve);

    double depth() const { return _a.depth; }
    double border() const { return _a.border; }
    double radius() const { return _a.radius; }
    QMarginsF padding() const { return _a.padding; }
    bool pressable() const { return bool(_a.onTap); }
    bool isPressed() const { return _pressed; }
    // The outlined box at rest, without the shadow's space.
    QRectF boxRect() const;
    // The area inside the outline and the padding.
    QRect contentRect() const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void activate();

    struct Look {
        QColor fill;
        QColor line;
        double depth = 0;
    };
    Look target() const;
    Look shown() const;
    void lookChanging();
    void setPressed(bool pressed);
    void applyMargins();
    void placeChild();
    double reserve() const;

    BrutalArgs _a;
    QWidget* _child = nullptr;
    QVBoxLayout* _lay = nullptr;
    bool _pressed = false;
    bool _tapArmed = false;
    double _pressT = 0;  // 0 idle … 1 pressed
    QVariantAnimation _pressAnim;
    QVariantAnimation _lookAnim;
    Look _from;
    double _lookT = 1;
};

struct PillBtnArgs {
    QString label = {};
    ColorRef color = {};      // empty: C.paper
    ColorRef textColor = {};  // empty: C.ink
    std::function<void()> onTap = {};
    double height = 43;
    QWidget* icon = nullptr;
};

class PillBtn : public Brutal {
    Q_OBJECT
public:
    struct Metrics {
        double textPx;
        double sidePadding;
        double contentHeight;
    };
    // Text size, side padding and content height follow the total height.
    static Metrics metricsFor(double height);

    explicit PillBtn(PillBtnArgs args, QWidget* parent = nullptr);

    QString label() const { return _label->text(); }
    void setLabel(QString label);
    // The pill at another total height, as if made at it.
    void setHeight(double height);
    void setTextColor(ColorRef color);
    ElidedLabel* labelWidget() const { return _label; }

private:
    ElidedLabel* _label = nullptr;
};

struct IconBtnArgs {
    QWidget* icon = nullptr;
    std::function<void()> onTap = {};
    double size = 42;
};

// A square button with a centred icon; it measures size × size with its outline.
class IconBtn : public Brutal {
    Q_OBJECT
public:
    explicit IconBtn(IconBtnArgs args, QWidget* parent = nullptr);

    // Puts another icon in the same square (the button keeps its size).
    void setIcon(QWidget* icon);
    QWidget* icon() const { return _icon; }

private:
    QWidget* _box = nullptr;
    QWidget* _icon = nullptr;
};

// The left chevron that asks the nearest navigator to close its top page.
class BackBtn : public IconBtn {
    Q_OBJECT
public:
    explicit BackBtn(QWidget* parent = nullptr);
};

struct TopBarArgs {
    QString title = {};
    QList<QWidget*> actions = {};
    bool back = true;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(TopBarArgs args, QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return _title; }
    BackBtn* backButton() const { return _back; }
    void setTitle(QString title);
    // One more action at the right end.
    void addAction(QWidget* action);

private:
    ElidedLabel* _title = nullptr;
    BackBtn* _back = nullptr;
};

struct SecHeadArgs {
    QString title = {};
    ColorRef color = {};
    std::function<void()> onMore = {};
};

class SecHead : public QWidget {
    Q_OBJECT
public:
    explicit SecHead(SecHeadArgs args, QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return _title; }
    Brutal* moreButton() const { return _more; }

private:
    ElidedLabel* _title = nullptr;
    Brutal* _more = nullptr;
};

struct EmptyArgs {
    QString text = {};
    QWidget* button = nullptr;
};

// The empty state: the sleeping cat, a text and an optional button.
class Empty : public QWidget {
    Q_OBJECT
public:
    explicit Empty(EmptyArgs args, QWidget* parent = nullptr);
    ElidedLabel* textLabel() const { return _text; }
    void setText(QString text);

private:
    ElidedLabel* _text = nullptr;
};

// Staggered entrance of list items: rises, straightens and fades in once per appearance.
class FadeSlide : public QWidget {
    Q_OBJECT
public:
    struct Timing {
        int index;    // clamped position
        int delayMs;  // nothing moves before this
        int totalMs;  // delay + 420
    };
    struct Frame {
        double dy;     // downward shift
        double angle;  // radians, about the bottom centre
        double scale;  // uniform, about the bottom centre
        double opacity;
    };
    static Timing timing(int index);
    // The item's own progress at animation value v (0 … 1 over the total duration).
    static double progress(int index, double v);
    static Frame frame(int index, double p);
    // How the item in `box` is drawn at frame `f`: about its bottom centre; `unit` scales the
    // shift (device pixels per logical one).
    static QTransform itemTransform(const QRectF& box, const Frame& f, double unit = 1);
    // How far any point of an item of `size` moves over its whole entrance, each way.
    static QMarginsF reach(QSizeF size, int index);

    FadeSlide(int index, QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    bool isAnimating() const;
    bool hasPlayed() const { return _played; }

    // Where a point of this widget lands on the item as it is drawn now; none where the
    // drawn item does not cover it.
    std::optional<QPointF> itemPoint(QPointF at) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void finish();
    bool forwardMouse(QMouseEvent* event);

    int _index;
    QWidget* _child;
    bool _played = false;
    bool _forwarding = false;
    QPointer<QWidget> _pressTarget;
    QPointer<QVariantAnimation> _anim;
};

struct SkelArgs {
    double height = 16;
    double width = -1;  // -1: as wide as the parent allows
    double radius = 8;
};

// A pulsing placeholder bar; the same colour in both themes.
class Skel : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kColor = 0xFFE6E1D3;
    explicit Skel(SkelArgs args, QWidget* parent = nullptr);
    double opacityNow() const;
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SkelArgs _a;
    HeldLoop* _loop = nullptr;
};

struct TagArgs {
    QString text = {};
    ColorRef bg = {};
    ColorRef fg = {};
};

class Tag : public QWidget {
    Q_OBJECT
public:
    explicit Tag(TagArgs args, QWidget* parent = nullptr);
    QString text() const { return _a.text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TagArgs _a;
};

struct PickChipArgs {
    QString label = {};
    bool selected = false;
    std::function<void()> onTap = {};
    QWidget* icon = nullptr;
    ColorRef color = {};
};

// A selectable chip; it keeps 8 of empty space on its right and below so chips can be
// laid side by side and in wrapping rows.
class PickChip : public Brutal {
    Q_OBJECT
public:
    static constexpr double kGap = 8;
    explicit PickChip(PickChipArgs args, QWidget* parent = nullptr);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    ElidedLabel* labelWidget() const { return _label; }

private:
    void applyLook();

    ColorRef _color;
    bool _selected = false;
    ElidedLabel* _label = nullptr;
    QColor _labelColor;
};
