#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

#include <functional>

namespace masonry {

// The width of each of `columns` columns with `hSpacing` between them.
int columnWidth(int width, int columns, int hSpacing);
// Places items of the given heights in order, each under the column that is shortest so
// far (the first of equal ones), in a width starting at x = 0. Returns the height used.
int place(const QList<int>& heights, int width, int columns, int hSpacing, int vSpacing, QList<QRect>* rects,
          QList<int>* columnOf = nullptr);

}  // namespace masonry

// Items in equal columns, each placed under the column that is shortest so far (the first
// of equal ones), in the order they were added. Heights follow each item's height for the
// column width, so the layout itself has a height for every width.
class MasonryLayout : public QLayout {
public:
    MasonryLayout(int columns, int hSpacing, int vSpacing, QWidget* parent = nullptr);
    ~MasonryLayout() override;

    // A fixed number of columns (at least 1)...
    void setColumns(int columns);
    // ... or one chosen from the available width; an empty rule goes back to the fixed count.
    void setColumnRule(std::function<int(int width)> rule);
    int columnsFor(int width) const;

    struct Placed {
        int column;
        QRect rect;
    };
    // Where each item goes at `width` (empty items are skipped), relative to (0, 0).
    QList<Placed> place(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply, QList<Placed>* out) const;

    QList<QLayoutItem*> _items;
    int _columns;
    int _h;
    int _v;
    std::function<int(int)> _rule;
};
