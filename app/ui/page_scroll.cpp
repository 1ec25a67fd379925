/*
 * Builds a scrolling page with a centred column, and helpers for scrolling by key, emptying
 * layouts, wrapping widgets and pushing pages. Callers fill the column; the scroll bar's value and
 * range changes both come out as moved(), while remaining() measures the content itself. Scrolling
 * passes through scrollUnderOverlays(), which gets the base class's scroll as a callback.
 * scrollByKey() turns the key into a slider action first, then picks an area and triggers its
 * vertical bar.
 */
#include "ui/page_scroll.h"

#include "core/theme.h"
#include "ui/navigator.h"
#include "ui/scroll_overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Paints the page colour itself, since the scroll area and its viewport are set to draw no
// background.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), C::bg);
    }
};

}  // namespace

PageScroll::PageScroll(int maxWidth, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    viewport()->setAutoFillBackground(false);
    auto* body = new Backdrop;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _inner = new QWidget;
    if (maxWidth > 0) _inner->setMaximumWidth(maxWidth);
    _column = new QVBoxLayout(_inner);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The inner widget has the only stretch factor, so it grows up to its maximum before the outer
    // spacers share what is left. With maxWidth 600 in a view 1000 wide, 200 stays free on either
    // side.
    row->addStretch(0);
    row->addWidget(_inner, 1);
    row->addStretch(0);
    setWidget(body);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageScroll::moved);
    // Content that grows below the view leaves the value as it was, so the range has to be
    // followed too.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PageScroll::moved);
}

int PageScroll::offset() const {
    return verticalScrollBar()->value();
}

// From the content's height for the view's width: right after the content changed, the
// scroll bar's range still tells the old length until the layout request has gone round.
int PageScroll::remaining() const {
    const QWidget* content = widget();
    const int width = viewport()->width();
    const int height =
        content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Content shorter than the view is stretched to fill it, so the view's height is the least
    // that counts. Content 1500 high in a view of 600 at offset 200 leaves 1500 - 200 - 600 = 700.
    return std::max(height, viewport()->height()) - verticalScrollBar()->value() - viewport()->height();
}

void PageScroll::toTop() {
    verticalScrollBar()->setValue(0);
}

void PageScroll::scrollContentsBy(int dx, int dy) {
    ui::scrollUnderOverlays(this, dx, dy, [&] { QScrollArea::scrollContentsBy(dx, dy); });
}

namespace ui {

namespace {

bool isTextInput(const QWidget* w) {
    // A read-only field does not count as input, so the keys still scroll while it has the focus.
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
    return false;
}

QAbstractScrollArea* scrollerOf(QWidget* page) {
    for (QWidget* w = QApplication::focusWidget(); w && w != page->parentWidget(); w = w->parentWidget()) {
        // The climb takes the nearest area with somewhere to scroll. The ancestor test below
        // rejects areas around a focus that lies outside the page.
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (area && page->isAncestorOf(area) && area->verticalScrollBar()->maximum() > 0) return area;
    }
    QAbstractScrollArea* best = nullptr;
    qint64 bestArea = 0;
    for (auto* area : page->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible() || area->verticalScrollBar()->maximum() <= 0) continue;
        const qint64 size = qint64(area->width()) * area->height();
        if (size > bestArea) {
            best = area;
            bestArea = size;
        }
    }
    return best;
}

}  // namespace

bool scrollByKey(QWidget* page, int key) {
    QAbstractSlider::SliderAction action;
    switch (key) {
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        default:
            return false;
    }
    if (!page || isTextInput(QApplication::focusWidget())) return false;
    QAbstractScrollArea* area = scrollerOf(page);
    if (!area) return false;
    area->verticalScrollBar()->triggerAction(action);
    return true;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, because deleteLater() keeps the widget alive until control is back
            // in the event loop and it would go on showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        // For a nested layout the item is the layout itself. It is emptied before the delete
        // below, which would otherwise leave its widgets behind.
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QWidget* centred(QWidget* w, int inset) {
    // Made without a parent, so the caller has to place the box somewhere; `w` becomes its child.
    auto* box = new QWidget;
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(inset, inset, inset, inset);
    lay->addWidget(w, 0, Qt::AlignCenter);
    return box;
}

QScrollArea* bareScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

QCoro::Task<> pushPage(QWidget* context, QWidget* page) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // No navigator takes the page over here, so it is deleted; callers must not use the
        // pointer after this call.
        delete page;
        co_return;
    }
    // Awaited apart.
    QCoro::Task<QVariant> pushed = nav->push(page, slide());
    co_await std::move(pushed);
}

}  // namespace ui
