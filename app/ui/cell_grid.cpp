/*
 * Arranges items row by row in a fixed number of columns, every row as high as its tallest cell.
 * place computes the rectangles from the width alone; heightForWidth reads the total height from
 * them and setGeometry applies them, so the two agree. The layout owns its items and deletes those
 * left at destruction.
 */
#include "ui/cell_grid.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

CellGrid::CellGrid(Plan plan, QWidget* parent) : QLayout(parent), _plan(plan) {
    // The column count is a divisor and the loop step in place, so it must be at least 1; setPlan
    // keeps the same rule.
    _plan.columns = std::max(1, _plan.columns);
    setContentsMargins(0, 0, 0, 0);
}

CellGrid::~CellGrid() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CellGrid::setPlan(Plan plan) {
    plan.columns = std::max(1, plan.columns);
    _plan = plan;
    invalidate();
}

// Gaps lie only between columns: width 320 with three columns and a gap of 10 leaves 300, so 100
// each. Too narrow a width gives 0 instead of a negative size.
int CellGrid::columnWidth(int width) const {
    const int free = width - (_plan.columns - 1) * _plan.hGap;
    return std::max(0, free / _plan.columns);
}

// A fixed height wins over the ratio, and the ratio over the item's own height. The ratio is width
// over height: 150 at 1.5 gives 100.
int CellGrid::cellHeight(QLayoutItem* item, int columnWidth) const {
    if (_plan.cellHeight > 0) return _plan.cellHeight;
    if (_plan.ratio > 0) return int(std::lround(columnWidth / _plan.ratio));
    return item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
}

// Returns one rectangle per item in item order, with the origin at 0,0; setGeometry relies on the
// matching indexes. At width 325, three columns and a gap of 10, the columns are 101, 101 and 103
// wide.
QList<QRect> CellGrid::place(int width) const {
    QList<QRect> out;
    const int cw = columnWidth(width);
    // The last column takes the pixels that the division left over.
    const int lastWidth = width - (_plan.columns - 1) * (cw + _plan.hGap);
    int y = 0;
    for (qsizetype start = 0; start < _items.size(); start += _plan.columns) {
        const qsizetype end = std::min<qsizetype>(start + _plan.columns, _items.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) rowHeight = std::max(rowHeight, cellHeight(_items.at(i), cw));
        for (qsizetype i = start; i < end; ++i) {
            const int c = int(i - start);
            const int w = c == _plan.columns - 1 ? std::max(0, lastWidth) : cw;
            out.append(QRect(c * (cw + _plan.hGap), y, w, rowHeight));
        }
        y += rowHeight + _plan.vGap;
    }
    return out;
}

void CellGrid::addItem(QLayoutItem* item) {
    _items.append(item);
    invalidate();
}

int CellGrid::count() const {
    return int(_items.size());
}

QLayoutItem* CellGrid::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* CellGrid::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    invalidate();
    return _items.takeAt(index);
}

int CellGrid::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const QList<QRect> cells = place(width - m.left() - m.right());
    // The last rectangle is used because place's running y would include a gap after the final
    // row. QRect::bottom() is one less than top plus height, hence the 1.
    return cells.isEmpty() ? m.top() + m.bottom() : cells.last().bottom() + 1 + m.top() + m.bottom();
}

// The height comes from heightForWidth; a minimum taken at some other width would be wrong.
QSize CellGrid::minimumSize() const {
    return {0, 0};
}

QSize CellGrid::sizeHint() const {
    // The 400 is just a sample width that makes the hint's height consistent with its width.
    return {400, heightForWidth(400)};
}

void CellGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QRect> cells = place(inner.width());
    for (qsizetype i = 0; i < _items.size(); ++i)
        _items.at(i)->setGeometry(cells.at(i).translated(inner.topLeft()));
}
