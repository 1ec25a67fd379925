#pragma once

#include <QList>
#include <QPoint>

#include <functional>
#include <optional>

class QAction;
class QWidget;

// One default item of a text's context menu.
struct MenuItem {
    enum Kind { Copy, SelectAll, Cut, Paste, Delete, Undo, Redo, LookUp, SearchWeb, Share, Custom };
    Kind kind;
    std::function<void()> action;
};

// The kind of a standard Qt context-menu action (by its object name).
MenuItem::Kind menuItemKind(const QAction* action);

// The toolbar with only "复制" and "全选" from `items`, in their order; null when none is
// left (then no menu is shown). Placed in `host` above `primary`, or below `secondary`.
QWidget* copyMenu(QWidget* host, QPoint primary, std::optional<QPoint> secondary, QList<MenuItem> items);

// Gives a read-only or selectable text (QLabel, QLineEdit, QTextEdit, QPlainTextEdit,
// QTextBrowser) the reduced copy menu.
void bvTextMenu(QWidget* text);
// The same for the selectable texts inside `area`, also those added to it later, as one
// selection region: "全选" selects every text of the area and "复制" then copies them all.
void bvAreaMenu(QWidget* area);
