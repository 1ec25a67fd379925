#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractScrollArea;

// A long masonry of items (MasonryLayout's rule: each under the shortest column, heights for
// the column width) of which only the items near the visible part of a scroll area are
// placed and shown. The others stay hidden, so a width change or a scroll step moves only
// what is on screen, however many items there are.
class MasonryView : public QWidget {
    Q_OBJECT
public:
    MasonryView(int hSpacing, int vSpacing, QWidget* parent = nullptr);

    void setColumnRule(std::function<int(int width)> rule);
    int columnsFor(int width) const;
    // The scroll area whose viewport decides what is near; without one everything is shown.
    void setScrollArea(QAbstractScrollArea* area);
    // How far beyond the viewport items are still shown.
    void setMargin(int px);
    // For items whose height never grows with the width (text wrapping into fewer lines):
    // a width between two measured ones of the same height has that height, and the steps
    // inside [lo, hi] are found in idle time, so that any column width there is answered
    // without measuring an item again.
    void learnColumnWidths(int lo, int hi);
    // Items whose steps are still to be found.
    int unlearned() const;

    // Takes the items over, in order.
    void append(const QList<QWidget*>& items);
    void prepend(const QList<QWidget*>& items);
    // Puts `item` in place of the one at `index`, which is deleted.
    void replace(int index, QWidget* item);
    // Deletes every item.
    void clear();
    // Hands every item back (hidden, still its child) without deleting it.
    QList<QWidget*> takeAll();
    void setSpacing(int hSpacing, int vSpacing);

    int count() const { return int(_items.size()); }
    QWidget* item(int index) const;
    // Where the item at `index` goes at the current width.
    QRect itemRect(int index) const;
    // Shows and places the items near the viewport, hides the others.
    void updateShown();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct Placement {
        int width = -1;
        int height = 0;
        QList<QRect> rects;
    };
    struct Entry {
        QWidget* widget = nullptr;
        std::map<int, int> heights;  // column width -> height, once learning is on
        bool learned = false;
    };
    const Placement& placementFor(int width) const;
    int heightAt(Entry& entry, int columnWidth) const;
    void learn(Entry& entry);
    void learnSome();
    Entry adopt(QWidget* item);
    void changed();

    int _h;
    int _v;
    int _margin = 600;
    std::function<int(int)> _rule;
    mutable std::vector<Entry> _items;
    QPointer<QAbstractScrollArea> _area;
    bool _learning = false;
    int _learnLo = 0;
    int _learnHi = 0;
    QTimer _learnTimer;
    // Heights of the items at one column width; measuring is what a width change costs.
    mutable QList<int> _heights;
    mutable int _heightsWidth = -1;
    mutable Placement _placed;
};
