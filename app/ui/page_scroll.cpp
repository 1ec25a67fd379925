#include "ui/page_scroll.h"

#include "core/theme.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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
    row->addStretch(0);
    row->addWidget(_inner, 1);
    row->addStretch(0);
    setWidget(body);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageScroll::moved);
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
    return std::max(height, viewport()->height()) - verticalScrollBar()->value() - viewport()->height();
}

void PageScroll::toTop() {
    verticalScrollBar()->setValue(0);
}

namespace ui {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QWidget* centred(QWidget* w, int inset) {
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
        delete page;
        co_return;
    }
    // Awaited apart.
    QCoro::Task<QVariant> pushed = nav->push(page, slide());
    co_await std::move(pushed);
}

}  // namespace ui
