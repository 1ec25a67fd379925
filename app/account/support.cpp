#include "account/support.h"

#include "account/auth.h"
#include "account/pay_web_page.h"
#include "account/support_items.h"
#include "account/vip_plans.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/cell_grid.h"
#include "ui/fields.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

// On the warm fill of the chosen tile the ink stays dark in both palettes.
constexpr QRgb kOnLight = 0xFF15171C;
constexpr QRgb kOnLight2 = 0xFF4A4F5A;

QWidget* tile(const QJsonObject& item, bool picked, std::function<void()> onTap) {
    const ColorRef ink = picked ? ColorRef::rgba(kOnLight) : ColorRef(&C::ink);
    const ColorRef ink2 = picked ? ColorRef::rgba(kOnLight2) : ColorRef(&C::ink2);
    auto* face = new QWidget;
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addStretch(1);
    auto* emoji = ui::label(json::str(item, QStringLiteral("emoji")), 34, 400, ink, 1);
    emoji->setObjectName(QStringLiteral("supportEmoji"));
    emoji->setAlignment(Qt::AlignHCenter);
    col->addWidget(emoji);
    auto* name = ui::label(json::str(item, QStringLiteral("name")), 13, 800, ink, 1);
    name->setObjectName(QStringLiteral("supportName"));
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    auto* price = ui::label(support::priceText(item), 12.5, 700, ink2, 1);
    price->setObjectName(QStringLiteral("supportPrice"));
    price->setAlignment(Qt::AlignHCenter);
    col->addWidget(price);
    col->addStretch(1);
    auto* box = new Brutal({.child = face,
                            .color = picked ? ColorRef::rgba(SupportSheet::kPickedFill) : ColorRef(&C::paper),
                            .radius = 16,
                            .depth = picked ? 3.0 : 0.0,
                            .border = picked ? 2.5 : 1.5,
                            .padding = QMarginsF(6, 6, 6, 6),
                            .onTap = std::move(onTap),
                            .reserve = 3});
    box->setObjectName(picked ? QStringLiteral("supportTilePicked") : QStringLiteral("supportTile"));
    return box;
}

}  // namespace

SupportSheet::SupportSheet(QJsonArray items, QJsonArray channels, QString item, QString channel,
                           QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _channels(std::move(channels)),
      _item(std::move(item)),
      _channel(std::move(channel)) {
    setObjectName(QStringLiteral("supportSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _head = new QWidget;
    auto* head = new QVBoxLayout(_head);
    head->setContentsMargins(0, 0, 0, 14);
    head->setSpacing(4);
    head->addWidget(ui::label(QStringLiteral("请Brivane吃点什么？"), 19, 900, &C::ink, 1));
    head->addWidget(
        ui::label(QStringLiteral("完全自愿，支持会用在服务器和持续更新上"), 12.5, 500, &C::ink2, 2));
    column->addWidget(_head);

    // The treats scroll when the pane is too low for all of them; title and button stay.
    _body = new QWidget;
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto section = [](QVBoxLayout* into) {
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        into->addWidget(holder);
        return l;
    };
    _tiles = section(body);
    body->addSpacing(14);
    _message = new Field({.label = QString(),
                          .hint = QStringLiteral("想对Brivane说点什么（选填）"),
                          .maxLines = 1,
                          .maxLength = kMaxMessage});
    _message->setObjectName(QStringLiteral("supportMessage"));
    body->addWidget(_message);
    _chips = section(body);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("supportScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_body);
    _body->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    _foot = new QWidget;
    _orderRow = new QVBoxLayout(_foot);
    _orderRow->setContentsMargins(0, 16, 0, 0);
    _orderRow->setSpacing(0);
    column->addWidget(_foot);
    buildTiles();
    buildChannels();
    buildOrder();
}

bool SupportSheet::hasHeightForWidth() const {
    return true;
}

int SupportSheet::heightForWidth(int width) const {
    // All of it, so the sheet is as tall as it needs up to its limit.
    const auto part = [width](const QWidget* w) {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    };
    return part(_head) + part(_body) + part(_foot);
}

QSize SupportSheet::sizeHint() const {
    return {QWidget::sizeHint().width(), heightForWidth(width() > 0 ? width() : 480)};
}

void SupportSheet::buildTiles() {
    ui::clearLayout(_tiles);
    auto* grid = new QWidget;
    auto* cells = new CellGrid({.columns = 3, .hGap = 8, .vGap = 8, .ratio = 1.05}, grid);
    for (const QJsonValue& v : _items) {
        const QJsonObject item = v.toObject();
        const QString key = json::str(item, QStringLiteral("key"));
        QPointer<SupportSheet> self(this);
        cells->addWidget(tile(item, key == _item, [self, key] {
            if (self) self->select(key);
        }));
    }
    _tiles->addWidget(grid);
}

void SupportSheet::buildChannels() {
    ui::clearLayout(_chips);
    if (_channels.size() <= 1) return;
    _chips->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (const QJsonValue& v : _channels) {
        const QJsonObject channel = v.toObject();
        const QString key = json::str(channel, QStringLiteral("key"));
        QPointer<SupportSheet> self(this);
        auto* chip =
            new PickChip({.label = json::str(channel, QStringLiteral("name")),
                          .selected = key == _channel,
                          .onTap =
                              [self, key] {
                                  if (self) self->selectChannel(key);
                              },
                          .color = ColorRef::rgba(key == QLatin1String("alipay") ? kAlipay : kWechat)});
        chip->setObjectName(QStringLiteral("supportChannel"));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->labelWidget()->setAlignment(Qt::AlignHCenter);
        row->addWidget(chip, 1);
    }
    _chips->addLayout(row);
}

void SupportSheet::buildOrder() {
    ui::clearLayout(_orderRow);
    QPointer<SupportSheet> self(this);
    _orderBtn = new PillBtn({.label = support::orderLabel(support::itemOf(_items, _item), _busy),
                             .color = C::coral(),
                             .textColor = QColor::fromRgba(kOnLight),
                             .onTap =
                                 [self] {
                                     if (self) self->orderTapped();
                                 },
                             .height = 46});
    _orderBtn->setObjectName(QStringLiteral("supportOrder"));
    _orderRow->addWidget(_orderBtn);
    if (_channel.isEmpty()) {
        _orderRow->addSpacing(8);
        auto* none = ui::label(QStringLiteral("支付暂未开通"), 12, 500, &C::ink2, 1);
        none->setObjectName(QStringLiteral("supportNoChannel"));
        none->setAlignment(Qt::AlignHCenter);
        _orderRow->addWidget(none);
    }
}

void SupportSheet::select(QString item) {
    if (item == _item) return;
    _item = std::move(item);
    buildTiles();
    buildOrder();
}

void SupportSheet::selectChannel(QString channel) {
    if (channel == _channel) return;
    _channel = std::move(channel);
    buildChannels();
    buildOrder();
}

void SupportSheet::orderTapped() {
    if (_busy || _channel.isEmpty()) return;
    auto task = _order();
    Q_UNUSED(task);
}

QCoro::Task<> SupportSheet::_order() {
    QPointer self(this);
    _busy = true;
    buildOrder();
    const QString channel = _channel;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().post(
            QStringLiteral("/support/order"),
            QJsonObject{{"item", _item}, {"channel", channel}, {"msg", _message->text().trimmed()}});
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        if (!answer.isObject()) throw ApiError(QStringLiteral("下单失败，请稍后再试"));
        closeSheet(this, QVariantMap{{QStringLiteral("pay_url"),
                                      json::str(answer.toObject(), QStringLiteral("pay_url"))},
                                     {QStringLiteral("channel"), channel}});
    } catch (const ApiError& e) {
        if (!self) co_return;
        _busy = false;
        buildOrder();
        toast(this, e.message);
    }
}

QCoro::Task<> openSupport(QWidget* context) {
    QPointer<QWidget> caller(context);
    if (!caller) co_return;
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(context);
    const bool signedIn = co_await std::move(login);
    if (!signedIn || !caller) co_return;
    QJsonObject answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/support"), false);
        const QJsonValue got = co_await std::move(request);
        if (!caller) co_return;
        if (!got.isObject()) throw ApiError(QStringLiteral("加载失败，请稍后再试"));
        answer = got.toObject();
    } catch (const ApiError& e) {
        if (caller) toast(caller, e.message);
        co_return;
    }
    const QJsonArray items = support::items(answer);
    const QJsonArray channels = vipplans::channels(answer);
    if (items.isEmpty()) {
        toast(caller, QStringLiteral("赞赏暂未开启"));
        co_return;
    }
    const QString item = support::firstChoice(items);
    const QString channel =
        channels.isEmpty() ? QString() : json::str(channels.first().toObject(), QStringLiteral("key"));
    SheetBuilder builder = [items, channels, item, channel](QWidget*) -> QWidget* {
        return new SupportSheet(items, channels, item, channel);
    };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(caller, std::move(builder),
                                            {.managesScroll = true,
                                             .maxWidth = SupportSheet::kSheetWidth,
                                             .dialogWidth = SupportSheet::kSheetWidth});
    const QVariantMap order = (co_await std::move(sheet)).toMap();
    if (!caller || order.isEmpty()) co_return;
    // Awaited apart.
    QCoro::Task<> cashier =
        ui::pushPage(caller, new PayWebPage(order.value(QStringLiteral("pay_url")).toString(),
                                            order.value(QStringLiteral("channel")).toString()));
    co_await std::move(cashier);
    if (caller) toast(caller, QStringLiteral("谢谢你的支持，Brivane会继续加油 ❤"));
}
