#pragma once

#include "core/theme.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class Brutal;
class ElidedLabel;

// A count badge over a view (the bell, the console tiles). The badge sticks out 4 above
// and 4 to the right of the child; that space is kept so nothing clips it.
class NBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = C::kCoral;
    static constexpr int kGrowMs = 320;
    static constexpr int kOverhang = 4;

    // "" (no badge) for 0 or less, the count up to 99, else "99+".
    static QString text(int count);

    NBadge(int count, QWidget* child, QWidget* parent = nullptr);

    int count() const { return _count; }
    void setCount(int count);
    QWidget* child() const { return _child; }
    // The badge pill, hidden when there is no badge.
    QWidget* badge() const { return _badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeBadge();
    void grow();

    int _count = 0;
    QWidget* _child = nullptr;
    QWidget* _badge = nullptr;
    bool _grown = false;
};

// A card grouping rows of settings, with faint dividers between them.
class MenuBox : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDivider = 0x1415171C;
    explicit MenuBox(QList<QWidget*> children, QWidget* parent = nullptr);
    int dividerCount() const { return _dividers; }
    Brutal* card() const { return _card; }

private:
    Brutal* _card = nullptr;
    int _dividers = 0;
};

// The switch of a settings row; it takes no taps of its own.
class ToonSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kOn = C::kTeal;
    static constexpr QRgb kOff = 0xFFD9D5CB;
    static constexpr int kMs = 220;

    explicit ToonSwitch(bool value, QWidget* parent = nullptr);
    bool value() const { return _value; }
    void setValue(bool value);
    // The track's colour when on (kOn unless a screen sets its own).
    void setOnColor(QRgb color);
    QRgb onColor() const { return _on; }
    // 0 off … 1 on, as drawn now.
    double position() const { return _pos; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _value;
    double _pos;
    QRgb _on = kOn;
    QVariantAnimation _anim;
};

// A full-width settings row: a tap anywhere asks for the opposite value; the owner stores
// it and sets it back (setValue), the row never changes by itself.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(QString title, QString subtitle, bool value, std::function<void(bool)> onChanged,
              QWidget* parent = nullptr);

    bool value() const { return _value; }
    void setValue(bool value);
    ToonSwitch* toonSwitch() const { return _switch; }
    ElidedLabel* subtitleLabel() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tap();

    bool _value;
    std::function<void(bool)> _onChanged;
    ToonSwitch* _switch = nullptr;
    ElidedLabel* _subtitle = nullptr;
    bool _pressed = false;
};
