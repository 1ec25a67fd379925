#pragma once

#include "shell/shell_tabs.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// One entry of a title-bar menu: its action and the text shown.
struct DesktopMenuEntry {
    MenuAction action;
    QString text;
};

// The menus "设置" and "帮助" in their fixed order.
const std::vector<DesktopMenuEntry>& settingsMenuEntries();
const std::vector<DesktopMenuEntry>& helpMenuEntries();

// A title-bar menu button; pressing it drops the entries down under it. Choosing one
// calls `onChoose` with its value; closing the list without a choice does nothing.
class DesktopMenu : public QWidget {
    Q_OBJECT
public:
    DesktopMenu(QString title, std::vector<DesktopMenuEntry> entries,
                std::function<void(MenuAction)> onChoose, QWidget* parent = nullptr);
    QString title() const { return _title; }
    // Opens the list (as a press does) and returns it; for tests.
    class QMenu* open();
    bool hovered() const { return _hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _title;
    std::vector<DesktopMenuEntry> _entries;
    std::function<void(MenuAction)> _onChoose;
    bool _hover = false;
};

// A window button of 46 × 42 with its hover tint; red when `danger`.
class DesktopWindowButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { Minimise, Maximise, Close };
    static constexpr QRgb kDangerHover = 0xFFE81123;

    DesktopWindowButton(Glyph glyph, std::function<void()> action, QString tooltip, bool danger = false,
                        QWidget* parent = nullptr);
    bool isHovered() const { return _hover; }
    // The background shown now: transparent at rest.
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Glyph _glyph;
    std::function<void()> _action;
    bool _danger;
    bool _hover = false;
};

// The empty stretch of the title bar: a drag moves the window, a double click toggles
// maximised. It takes pointer input although it paints nothing.
class DragArea : public QWidget {
    Q_OBJECT
public:
    explicit DragArea(std::function<void()> onDoubleClick, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onDoubleClick;
    QPoint _pressAt;
    bool _armed = false;
};

// The shell's own title bar: logo, name, the two menus, the drag area and the window
// buttons.
class ShellTitleBar : public QWidget {
    Q_OBJECT
public:
    ShellTitleBar(std::function<void(MenuAction)> onMenu, std::function<void()> toggleMaximize,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBar(std::function<void(MenuAction)> onMenu, std::function<void()> toggleMaximize);
};
