/*
 * Lays items out in equal columns, each next item going to the shortest column so far. The free
 * functions compute rectangles from plain heights; the layout class gathers the heights of its
 * non-empty items at the column width and passes them on. Measuring and placing both run through
 * arrange, so they follow the same rules. Positions are not cached: each call works them out
 * again.
 */
#include "ui/masonry_layout.h"

#include <QWidget>

#include <algorithm>

namespace masonry {

int columnWidth(int width, int columns, int hSpacing) {
    columns = std::max(1, columns);
    // Pixels left over by the division stay free at the right: 322 wide with 3 columns and gaps of
    // 10 gives 302 / 3 = 100, with 2 unused.
    return std::max(1, (width - hSpacing * (columns - 1)) / columns);
}

int place(const QList<int>& heights, int width, int columns, int hSpacing, int vSpacing, QList<QRect>* rects,
          QList<int>* columnOf) {
    columns = std::max(1, columns);
    const int cw = columnWidth(width, columns, hSpacing);
    QList<int> bottoms(columns, 0);  // the height used in each column, gaps included
    // Tells an empty column from one holding only zero-height items, after which the next item
    // still needs its gap.
    QList<bool> used(columns, false);
    if (rects) rects->reserve(heights.size());
    for (const int h : heights) {
        // The first of equal columns is taken, so ties go left. Heights 50, 30, 20 in two columns
        // with a gap of 10: the third lands in column 1 at 40, and the result is 60.
        const int column = int(std::min_element(bottoms.begin(), bottoms.end()) - bottoms.begin());
        const int top = bottoms[column] + (used[column] ? vSpacing : 0);
        if (rects) rects->append(QRect(column * (cw + hSpacing), top, cw, std::max(0, h)));
        if (columnOf) columnOf->append(column);
        bottoms[column] = top + std::max(0, h);
        used[column] = true;
    }
    return *std::max_element(bottoms.begin(), bottoms.end());
}

}  // namespace masonry

MasonryLayout::MasonryLayout(int columns, int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), _columns(std::max(1, columns)), _h(hSpacing), _v(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt hands each one over to be deleted here.
MasonryLayout::~MasonryLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void MasonryLayout::setColumns(int columns) {
    _columns = std::max(1, columns);
    invalidate();
}

// A rule overrides the fixed column count; setting an empty function brings that count back.
void MasonryLayout::setColumnRule(std::function<int(int)> rule) {
    _rule = std::move(rule);
    invalidate();
}

int MasonryLayout::columnsFor(int width) const {
    return std::max(1, _rule ? _rule(width) : _columns);
}

void MasonryLayout::addItem(QLayoutItem* item) {
    _items.append(item);
    invalidate();
}

int MasonryLayout::count() const {
    return int(_items.size());
}

QLayoutItem* MasonryLayout::itemAt(int index) const {
    return _items.value(index);
}

QLayoutItem* MasonryLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    QLayoutItem* item = _items.takeAt(index);
    invalidate();
    return item;
}

QList<MasonryLayout::Placed> MasonryLayout::place(int width) const {
    QList<Placed> out;
    arrange(QRect(0, 0, width, 0), false, &out);
    return out;
}

int MasonryLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false, nullptr) + m.top() + m.bottom();
}

QSize MasonryLayout::minimumSize() const {
    int w = 0;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty()) w = std::max(w, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The height holds only the margins, as the real one depends on the width.
    return {w + m.left() + m.right(), m.top() + m.bottom()};
}

QSize MasonryLayout::sizeHint() const {
    int w = 0;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty()) w = std::max(w, item->sizeHint().width());
    const QMargins m = contentsMargins();
    // heightForWidth takes the margins off again, so the width has to include them.
    w += m.left() + m.right();
    return {w, heightForWidth(w)};
}

void MasonryLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true, nullptr);
}

int MasonryLayout::arrange(const QRect& rect, bool apply, QList<Placed>* out) const {
    const int columns = columnsFor(rect.width());
    const int cw = masonry::columnWidth(rect.width(), columns, _h);
    QList<QLayoutItem*> shown;
    QList<int> heights;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        shown.append(item);
        heights.append(item->hasHeightForWidth() ? item->heightForWidth(cw) : item->sizeHint().height());
    }
    QList<QRect> rects;
    QList<int> columnOf;
    const int height = masonry::place(heights, rect.width(), columns, _h, _v, &rects, &columnOf);
    for (int i = 0; i < shown.size(); ++i) {
        // The rectangles start at 0,0, so they are moved to the corner inside the margins.
        if (apply) shown.at(i)->setGeometry(rects.at(i).translated(rect.topLeft()));
        if (out) out->append({columnOf.at(i), rects.at(i)});
    }
    return height;
}
