/*
 * Builds the common frame of a console screen, a title bar and a body in one scrolling column,
 * along with the ring and card wrappers used by the lists. The bar is part of the scrolled content
 * and moves with it. Screens put their widgets into body(), which setActions() leaves untouched
 * when it swaps the bar.
 */
#include "admin/admin_page.h"

#include "core/theme.h"
#include "ui/pull_refresh.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {

ConsolePage::ConsolePage(QString title, Refresh refresh, QWidget* parent) : QWidget(parent), _title(title) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // An empty std::function tests false and gives a plain scroll area without the pull gesture;
    // the rest of the setup is the same for both.
    if (refresh)
        _scroll = new RefreshScroll(std::move(refresh), QColor::fromRgba(kRing));
    else
        _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("adminScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, which matters because the horizontal bar is
    // turned off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* inner = new QWidget;
    inner->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(inner);
    _column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(inner, 1);
    _top = new TopBar({.title = title, .actions = {}, .back = true});
    column->addWidget(_top);
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    column->addWidget(body);
    // The stretch takes the spare height, so a short body stays right under the bar.
    column->addStretch(1);
    _scroll->setWidget(content);
}

// The bar is built anew from the kept _title and the given actions, so each call replaces the
// earlier actions. A pointer got from topBar() before the call must not be used after it.
void ConsolePage::setActions(QList<QWidget*> actions) {
    auto* bar = new TopBar({.title = _title, .actions = std::move(actions), .back = true});
    _column->replaceWidget(_top, bar);
    // replaceWidget() takes the old bar out of the layout but does not delete it. Hiding it stops
    // it from showing over the new one, and deleteLater() keeps it alive for a handler that may
    // still be running inside it.
    _top->hide();
    _top->deleteLater();
    _top = bar;
}

void ConsolePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QWidget* progressRing() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("adminRing"));
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(40, 40, 40, 40);
    lay->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    return box;
}

QWidget* listCard(QWidget* content, double padding, const char* objectName) {
    auto* card = new Brutal({.child = content,
                             .radius = 18,
                             .depth = 3,
                             .border = 2,
                             .padding = QMarginsF(padding, padding, padding, padding)});
    card->setObjectName(QLatin1String(objectName));
    return card;
}

QWidget* inList(QWidget* card, int below) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    // The side margins live in this wrapper, so the card itself needs to know nothing of its place
    // in the list.
    lay->setContentsMargins(ConsolePage::kSide, 0, ConsolePage::kSide, below);
    lay->addWidget(card);
    return box;
}

}  // namespace admin
