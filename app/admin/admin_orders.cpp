/*
 * Shows orders under two tabs and fetches the list again on each tab change. The tab callback sets
 * _tab and starts _load(), which empties _items, draws the ring, waits for the server and draws
 * the result. build() works from _tab and _items, so both are set before it is called. A load
 * number from _loads lets the late answer of an earlier load be dropped.
 */
#include "admin/admin_orders.h"

#include "admin/admin_page.h"
#include "admin/admin_tab_list.h"
#include "core/api.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/page_scroll.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using admin::orders::Tab;

namespace {

// The keys have to match tabKey() and tabOf(); a key unknown to tabOf() would load the paid
// orders.
const QList<admin::Tab> kTabs = {{QStringLiteral("paid"), QStringLiteral("已支付")},
                                 {QStringLiteral("pending"), QStringLiteral("未支付")}};

}  // namespace

AdminOrdersPage::AdminOrdersPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminOrdersPage"));
    const admin::TabbedList frame = admin::tabbedList(
        this, QStringLiteral("会员订单"), kTabs, admin::orders::tabKey(_tab), [this](const QString& key) {
            _tab = admin::orders::tabOf(key);
            _load();
        });
    _page = frame.page;
    _tabs = frame.tabs;
    _list = frame.rows;
    // _load() runs up to its first await within this call and reaches build(), which uses _tabs
    // and _list, so they are set first.
    _load();
}

void AdminOrdersPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> AdminOrdersPage::_load() {
    QPointer self(this);
    const int load = _loads.next();
    // Absent items make build() draw the ring, so orders of the previous tab do not stay under the
    // new one.
    _items.reset();
    build();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(admin::orders::listPath(_tab), false));
    RequestOutcome outcome = co_await std::move(request);
    // `self` is tested first because _loads is a member. If the pending tab is tapped while the
    // paid list loads, the paid answer no longer holds the current number and is dropped.
    if (!self || !_loads.isCurrent(load)) co_return;
    if (!outcome.failure && !outcome.answer.isObject())
        outcome.failure = QStringLiteral("加载失败，请稍后再试");
    // A failure gives an empty list, not an absent one; absent would leave the ring turning.
    _items = outcome.failure ? QList<QJsonObject>() : admin::itemsOf(outcome.answer);
    build();
    if (outcome.failure) toast(this, *outcome.failure);
}

void AdminOrdersPage::build() {
    _tabs->setCurrent(admin::orders::tabKey(_tab));
    ui::clearLayout(_list);
    if (!_items) {
        _list->addWidget(admin::progressRing());
        return;
    }
    if (_items->isEmpty()) {
        auto* empty = new Empty({.text = QStringLiteral("还没有订单")});
        empty->setObjectName(QStringLiteral("adminOrdersEmpty"));
        _list->addWidget(empty);
        return;
    }
    for (const QJsonObject& order : *_items) _list->addWidget(admin::inList(buildCard(order), 10));
}

QWidget* AdminOrdersPage::buildCard(const QJsonObject& order) const {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = ui::label(admin::orders::titleLine(order), 14.5, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("adminOrderTitle"));
    texts->addWidget(title);
    auto* channel = ui::label(admin::orders::channelLine(order), 12, 500, &C::ink3, 1);
    channel->setObjectName(QStringLiteral("adminOrderChannel"));
    texts->addWidget(channel);
    auto* age = ui::label(admin::orders::ageLine(order), 12, 500, &C::ink3, 1);
    age->setObjectName(QStringLiteral("adminOrderAge"));
    texts->addWidget(age);
    row->addLayout(texts, 1);
    // The paper colour is read inside the lambda, so the choice is made when the lambda runs: a
    // luminance above 0.5 takes kPaidOnLight, otherwise kPaid. Pending amounts use the muted ink.
    const ColorRef amountColor = _tab == Tab::Paid ? ColorRef::computed([] {
        return QColor::fromRgba(C::luminance(C::paper) > 0.5 ? kPaidOnLight : kPaid);
    })
                                                   : ColorRef(&C::ink3);
    auto* amount = ui::label(admin::orders::amountText(order), 20, 900, amountColor, 1);
    amount->setObjectName(QStringLiteral("adminOrderAmount"));
    row->addWidget(amount, 0, Qt::AlignVCenter);
    return admin::listCard(content, 14, "adminOrderCard");
}
