/*
 * Lays out child widgets in masonry columns and shows just those near the visible band. Requests
 * for a height or a rectangle go through placementFor, which keeps the last placement and, apart
 * from it, the item heights for one column width; -1 in either width field marks that part stale.
 * Edits to the items or spacing invalidate what they affect, then updateShown moves, shows and
 * hides widgets. When learning is on, a timer measures items ahead of need in short slices, so a
 * later width change finds most heights known.
 */
#include "ui/masonry_view.h"

#include "ui/masonry_layout.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Learning yields to the event loop after this much work.
constexpr qint64 kLearnSliceNs = 4'000'000;

int measure(QWidget* item, int columnWidth) {
    const int h = item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                            : item->sizeHint().expandedTo(item->minimumSizeHint()).height();
    // The upper bound is raised to the minimum height because std::clamp needs its bounds in
    // order.
    return std::clamp(h, item->minimumHeight(), std::max(item->minimumHeight(), item->maximumHeight()));
}

}  // namespace

MasonryView::MasonryView(int hSpacing, int vSpacing, QWidget* parent)
    : QWidget(parent), _h(hSpacing), _v(vSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _learnTimer.setSingleShot(true);
    // A zero interval fires once pending events are handled; being single shot, the timer must be
    // started again for every further slice.
    _learnTimer.setInterval(0);
    connect(&_learnTimer, &QTimer::timeout, this, &MasonryView::learnSome);
}

void MasonryView::setColumnRule(std::function<int(int)> rule) {
    _rule = std::move(rule);
    changed();
}

int MasonryView::columnsFor(int width) const {
    // A rule that returns 0 or less still gives one column.
    return std::max(1, _rule ? _rule(width) : 1);
}

void MasonryView::setScrollArea(QAbstractScrollArea* area) {
    // Without this, the scroll bar of the previous area would keep triggering updates here.
    if (_area) disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
    _area = area;
    if (area) {
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &MasonryView::updateShown);
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MasonryView::updateShown);
    }
    updateShown();
}

void MasonryView::setMargin(int px) {
    _margin = std::max(0, px);
    updateShown();
}

void MasonryView::learnColumnWidths(int lo, int hi) {
    _learning = true;
    _learnLo = std::max(1, lo);
    _learnHi = std::max(_learnLo, hi);
    // Heights already remembered stay; the items are just walked again for the new range.
    for (Entry& e : _items) e.learned = false;
    _learnTimer.start();
}

int MasonryView::unlearned() const {
    if (!_learning) return 0;
    return int(std::count_if(_items.begin(), _items.end(), [](const Entry& e) { return !e.learned; }));
}

QWidget* MasonryView::item(int index) const {
    return index >= 0 && index < int(_items.size()) ? _items[index].widget : nullptr;
}

MasonryView::Entry MasonryView::adopt(QWidget* item) {
    item->setParent(this);
    // Items start hidden and without a place; updateShown gives them geometry and shows them if
    // they fall in the band.
    item->hide();
    return Entry{item, {}, false};
}

void MasonryView::append(const QList<QWidget*>& items) {
    for (QWidget* item : items) {
        _items.push_back(adopt(item));
        // Only the new items are measured; the others keep their heights.
        if (_heightsWidth >= 0) _heights.append(heightAt(_items.back(), _heightsWidth));
    }
    _placed.width = -1;
    if (_learning) _learnTimer.start();
    updateGeometry();
    updateShown();
}

void MasonryView::prepend(const QList<QWidget*>& items) {
    std::vector<Entry> front;
    QList<int> heights;
    for (QWidget* item : items) {
        front.push_back(adopt(item));
        if (_heightsWidth >= 0) heights.append(heightAt(front.back(), _heightsWidth));
    }
    _items.insert(_items.begin(), front.begin(), front.end());
    // _heights runs parallel to _items, so the new heights must go in front as the widgets did.
    if (_heightsWidth >= 0) _heights = heights + _heights;
    _placed.width = -1;
    if (_learning) _learnTimer.start();
    updateGeometry();
    updateShown();
}

void MasonryView::replace(int index, QWidget* item) {
    if (index < 0 || index >= int(_items.size())) {
        // The view owns the item from the call on, even when the index is out of range.
        delete item;
        return;
    }
    QWidget* old = _items[index].widget;
    old->hide();
    old->deleteLater();
    _items[index] = adopt(item);
    if (_heightsWidth >= 0) _heights[index] = heightAt(_items[index], _heightsWidth);
    _placed.width = -1;
    if (_learning) _learnTimer.start();
    updateGeometry();
    updateShown();
}

void MasonryView::clear() {
    // Later: a handler of one of them may still be running.
    for (const Entry& e : _items) {
        e.widget->hide();
        e.widget->deleteLater();
    }
    _items.clear();
    _heights.clear();
    changed();
}

// The widgets come back hidden and are still children of this view, so they are destroyed with it
// unless the caller gives them another parent.
QList<QWidget*> MasonryView::takeAll() {
    QList<QWidget*> out;
    for (const Entry& e : _items) {
        e.widget->hide();
        out.append(e.widget);
    }
    _items.clear();
    _heights.clear();
    changed();
    return out;
}

void MasonryView::setSpacing(int hSpacing, int vSpacing) {
    if (hSpacing == _h && vSpacing == _v) return;
    _h = hSpacing;
    _v = vSpacing;
    changed();
}

void MasonryView::changed() {
    // Column count and spacing both affect the column width, so the heights go stale along with
    // the placement.
    _heightsWidth = -1;
    _placed.width = -1;
    updateGeometry();
    updateShown();
}

int MasonryView::heightAt(Entry& entry, int columnWidth) const {
    if (!_learning) return measure(entry.widget, columnWidth);
    std::map<int, int>& known = entry.heights;
    const auto above = known.lower_bound(columnWidth);
    if (above != known.end() && above->first == columnWidth) return above->second;
    // Equal heights at two known widths are taken to hold for every width between them. With 120
    // known at 200 and at 300, a request for 250 returns 120 unmeasured. This relies on height
    // changing in one direction as width grows.
    if (above != known.end() && above != known.begin() && std::prev(above)->second == above->second)
        return above->second;
    const int h = measure(entry.widget, columnWidth);
    known.emplace(columnWidth, h);
    return h;
}

// Example for 200 to 204, with height 120 up to 202 and 100 from 203: the ends differ, so 202 is
// measured, then 203 in the right half. The left half has equal ends and is skipped, and 201 is
// later answered from 200 and 202.
void MasonryView::learn(Entry& entry) {
    // Bisects every span whose ends differ until its step is found.
    std::vector<std::pair<int, int>> spans{{_learnLo, _learnHi}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a <= 1 || heightAt(entry, a) == heightAt(entry, b)) continue;
        const int mid = a + (b - a) / 2;
        heightAt(entry, mid);
        spans.push_back({a, mid});
        spans.push_back({mid, b});
    }
    entry.learned = true;
}

void MasonryView::learnSome() {
    QElapsedTimer slice;
    slice.start();
    for (Entry& e : _items) {
        if (e.learned) continue;
        // Checked between items, so one slow item can overrun the slice. The learned flags let the
        // next slice continue where this one ended.
        if (slice.nsecsElapsed() > kLearnSliceNs) {
            _learnTimer.start();
            return;
        }
        learn(e);
    }
}

const MasonryView::Placement& MasonryView::placementFor(int width) const {
    if (_placed.width == width) return _placed;
    const int columns = columnsFor(width);
    const int cw = masonry::columnWidth(width, columns, _h);
    // Different view widths can share a column width, and then just the placement is redone. The
    // returned reference is to _placed, which a call with another width overwrites.
    if (_heightsWidth != cw || _heights.size() != qsizetype(_items.size())) {
        _heights.resize(qsizetype(_items.size()));
        for (size_t i = 0; i < _items.size(); ++i) _heights[qsizetype(i)] = heightAt(_items[i], cw);
        _heightsWidth = cw;
    }
    _placed = Placement{};
    _placed.width = width;
    _placed.height = masonry::place(_heights, width, columns, _h, _v, &_placed.rects);
    return _placed;
}

QRect MasonryView::itemRect(int index) const {
    // An index out of range gives a null rectangle.
    return placementFor(width()).rects.value(index);
}

int MasonryView::heightForWidth(int width) const {
    return placementFor(width).height;
}

QSize MasonryView::sizeHint() const {
    const int w = std::max(width(), 1);
    return {w, heightForWidth(w)};
}

QSize MasonryView::minimumSizeHint() const {
    return {0, 0};
}

void MasonryView::updateShown() {
    // Nothing is placed while the view is hidden; the Show event catches up.
    if (!isVisible()) return;
    const Placement& placed = placementFor(width());
    QRect band = rect();
    if (_area) {
        const QWidget* viewport = _area->viewport();
        // The viewport in this view's coordinates, grown by the margin above and below: scrolled
        // down 500 with a viewport 600 high and a margin of 200, the band covers 300 to 1299.
        // mapFrom needs the viewport to be an ancestor of this view.
        band = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).adjusted(0, -_margin, 0, _margin);
    }
    for (size_t i = 0; i < _items.size(); ++i) {
        QWidget* item = _items[i].widget;
        const QRect& r = placed.rects.at(qsizetype(i));
        if (r.top() <= band.bottom() && r.bottom() >= band.top()) {
            // Geometry is set before showing, so an item does not appear at its old place.
            if (item->geometry() != r) item->setGeometry(r);
            if (item->isHidden()) item->show();
        } else if (!item->isHidden()) {
            item->hide();
        }
    }
}

bool MasonryView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // Showing and hiding items asks for this too; only a shown item can have changed
        // its height, so only those are measured again.
        if (_heightsWidth >= 0) {
            bool moved = false;
            for (size_t i = 0; i < _items.size(); ++i) {
                Entry& e = _items[i];
                if (e.widget->isHidden()) continue;
                const int h = measure(e.widget, _heightsWidth);
                if (h == _heights.at(qsizetype(i))) continue;
                _heights[qsizetype(i)] = h;
                // The remembered heights describe the item before it changed; kept, they would
                // answer for other widths, so learning starts over from the new one.
                e.heights.clear();
                e.heights.emplace(_heightsWidth, h);
                e.learned = false;
                moved = true;
            }
            if (moved) {
                _placed.width = -1;
                if (_learning) _learnTimer.start();
                updateGeometry();
                updateShown();
            }
        }
        return true;
    }
    if (event->type() == QEvent::Show) updateShown();
    return QWidget::event(event);
}

void MasonryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShown();
}

// Scrolling can move this view inside the viewport without resizing it, which changes the band.
void MasonryView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateShown();
}
