#pragma once

#include <QScrollArea>

#include <qcoro/qcorotask.h>

class QLayout;
class QVBoxLayout;

// A vertically scrolling page on the page background whose column is centred at the top
// and at most `maxWidth` wide (0: as wide as the view).
class PageScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScroll(int maxWidth = 0, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return _column; }
    QWidget* columnWidget() const { return _inner; }
    int offset() const;
    // How far the end of the content is below the bottom of the view.
    int remaining() const;
    void toTop();

Q_SIGNALS:
    // The offset or the content's length changed.
    void moved();

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    QWidget* _inner = nullptr;
    QVBoxLayout* _column = nullptr;
};

namespace ui {

// Empties a section's layout before it is built again; its widgets go at the next turn, so a
// handler of one of them may still be running.
void clearLayout(QLayout* layout);

// `w` centred in a box with `inset` of space on every side.
QWidget* centred(QWidget* w, int inset);

// An upright scroll area around `content` with no frame or background of its own, for a
// scrolling part of a card or dialog.
QScrollArea* bareScroll(QWidget* content);

// PageUp, PageDown, Home and End scroll `page`: the scroll area around the keyboard focus,
// else the page's largest one that can scroll. A text input keeps its own keys. False when
// the key is not one of these or nothing scrolled.
bool scrollByKey(QWidget* page, int key);

// Pushes `page` with slide() on the navigator of `context` (or drops it when there is none);
// completes when the page closes.
QCoro::Task<> pushPage(QWidget* context, QWidget* page);

}  // namespace ui
