#include "account/vip_page.h"

#include "account/auth.h"
#include "account/pay_web_page.h"
#include "account/vip.h"
#include "account/vip_order_poll.h"
#include "account/vip_parts.h"
#include "account/vip_plans.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 18;
constexpr int kSuccessWidth = 440;
// The header card is dark in both palettes, so its text is light in both.
constexpr QRgb kHeaderFill = 0xFF1F2433;
constexpr QRgb kHeaderInk = 0xFFFFFDF7;
constexpr QRgb kHeaderInk2 = 0xFFD4D7DE;
constexpr QRgb kBadgeInk = 0xFF15171C;

ElidedLabel* named(ElidedLabel* label, const char* name) {
    label->setObjectName(QLatin1String(name));
    return label;
}

QWidget* benefit(const char* glyph, const QString& caption) {
    auto* face = new QWidget;
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new Gi(QLatin1String(glyph), std::nullopt, 32), 0, Qt::AlignHCenter);
    auto* text = ui::label(caption, 12.5, 700, &C::ink, 2, 1.4);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    auto* tile = new Brutal(
        {.child = face, .radius = 16, .depth = 2, .border = 2, .padding = QMarginsF(8, 14, 8, 12)});
    tile->setObjectName(QStringLiteral("vipBenefit"));
    return tile;
}

}  // namespace

// ----------------------------------------------------------------------------- VipPage

VipPage::VipPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vipPage"));
    _poll = new VipOrderPoll(this);
    connect(_poll, &VipOrderPoll::paid, this, [this] {
        rebuild();
        _success();
    });
    connect(_poll, &VipOrderPoll::gaveUp, this,
            [this] { toast(this, QStringLiteral("还没收到支付结果，付过款的话稍等片刻会自动到账")); });
    connect(&Api::I().pulse, &ObservableBase::changed, this, &VipPage::_onResume);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new PageScroll(kMaxWidth);
    scroll->setObjectName(QStringLiteral("vipScroll"));
    outer->addWidget(scroll, 1);
    QVBoxLayout* column = scroll->column();
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(0);
    column->addWidget(new TopBar({.title = QStringLiteral("Brivane会员"), .actions = {}, .back = true}));

    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(kSide, 4, kSide, 0);
    lay->setSpacing(0);
    column->addWidget(body);
    auto section = [lay] {
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        lay->addWidget(holder);
        return l;
    };
    _header = section();
    lay->addSpacing(20);
    lay->addWidget(new SecHead({.title = QStringLiteral("会员权益")}));
    lay->addSpacing(10);
    auto* benefits = new QHBoxLayout;
    benefits->setSpacing(10);
    benefits->addWidget(benefit("download", QStringLiteral("网盘高速下载\n不限次数")), 1);
    benefits->addWidget(benefit("rocket", QStringLiteral("新功能\n抢先体验")), 1);
    benefits->addWidget(benefit("heart", QStringLiteral("支持Brivane\n持续更新")), 1);
    lay->addLayout(benefits);
    lay->addSpacing(20);
    _planSection = section();
    _payment = section();
    lay->addSpacing(18);
    auto* note =
        ui::label(QStringLiteral("付款后自动开通，会员时长可以叠加。虚拟商品开通后不支持退款，有问题在"
                                 "「意见反馈」联系站长。"),
                  12, 400, &C::ink2, 0, 1.5);
    note->setObjectName(QStringLiteral("vipNote"));
    lay->addWidget(note);
    column->addStretch(1);

    // The bar spans the page; its content lines up with the column above.
    _bottom = new QWidget;
    _bottom->setObjectName(QStringLiteral("vipBottomBar"));
    outer->addWidget(_bottom);
    auto* band = new QHBoxLayout(_bottom);
    band->setContentsMargins(0, 0, 0, 0);
    auto* barInner = new QWidget;
    barInner->setMaximumWidth(kMaxWidth);
    band->addWidget(barInner);
    new QHBoxLayout(barInner);
    _bar = barInner;

    rebuild();
    auto task = _load();
    Q_UNUSED(task);
}

bool VipPage::member() const {
    return _data && json::obj(*_data, QStringLiteral("status")).value(QLatin1String("vip")) == true;
}

void VipPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
    // The bottom bar sits on paper behind a rule.
    const QRect bar = _bottom->geometry();
    p.fillRect(bar, C::paper);
    p.fillRect(QRect(bar.left(), bar.top(), bar.width(), 2), C::line);
}

void VipPage::rebuild() {
    buildHeader();
    buildPlans();
    buildPayment();
    buildBottom();
}

void VipPage::buildHeader() {
    ui::clearLayout(_header);
    const QJsonObject status = _data ? json::obj(*_data, QStringLiteral("status")) : QJsonObject();
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new CatStill(82, CatMood::happy), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(
        named(ui::label(QStringLiteral("Brivane会员"), 22, 900, ColorRef::rgba(kHeaderInk), 1), "vipTitle"));
    if (member()) {
        auto* badge =
            new Tag({.text = QStringLiteral("已开通"), .bg = C::yellow(), .fg = ColorRef::rgba(kBadgeInk)});
        badge->setObjectName(QStringLiteral("vipActiveBadge"));
        titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    text->addWidget(
        named(ui::label(vipplans::statusLine(status), 13, 500, ColorRef::rgba(kHeaderInk2), 2, 1.4),
              "vipStatusLine"));
    row->addLayout(text, 1);
    auto* card = new Brutal({.child = face,
                             .color = ColorRef::rgba(kHeaderFill),
                             .radius = 20,
                             .depth = 4,
                             .border = 2,
                             .padding = QMarginsF(16, 14, 16, 14)});
    card->setObjectName(QStringLiteral("vipHeader"));
    _header->addWidget(card);
}

void VipPage::buildPlans() {
    ui::clearLayout(_planSection);
    _planSection->addWidget(
        new SecHead({.title = member() ? QStringLiteral("续费") : QStringLiteral("选择套餐")}));
    _planSection->addSpacing(6);
    if (!_data) {
        auto* spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("vipLoading"));
        _planSection->addSpacing(24);
        _planSection->addWidget(spinner, 0, Qt::AlignHCenter);
        _planSection->addSpacing(24);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (const QJsonValue& v : vipplans::plans(*_data)) {
        const QJsonObject plan = v.toObject();
        const QString key = json::str(plan, QStringLiteral("key"));
        QPointer<VipPage> self(this);
        row->addWidget(new PlanCard(plan, key == _plan, key == QLatin1String(vipplans::kBestPlan),
                                    [self, key] {
                                        if (self) self->selectPlan(key);
                                    }),
                       1);
    }
    _planSection->addLayout(row);
}

void VipPage::buildPayment() {
    ui::clearLayout(_payment);
    if (!_data) return;
    _payment->addSpacing(20);
    _payment->addWidget(new SecHead({.title = QStringLiteral("支付方式")}));
    _payment->addSpacing(10);
    const QJsonArray channels = vipplans::channels(*_data);
    if (channels.isEmpty()) {
        _payment->addWidget(
            named(ui::label(QStringLiteral("支付暂未开通，站长正在接入，稍后再来～"), 13, 500, &C::ink2, 2),
                  "vipNoChannel"));
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (const QJsonValue& v : channels) {
        const QJsonObject channel = v.toObject();
        const QString key = json::str(channel, QStringLiteral("key"));
        QPointer<VipPage> self(this);
        row->addWidget(new PayChannelChip(channel, key == _channel,
                                          [self, key] {
                                              if (self) self->selectChannel(key);
                                          }),
                       1);
    }
    _payment->addLayout(row);
}

void VipPage::buildBottom() {
    auto* lay = static_cast<QHBoxLayout*>(_bar->layout());
    ui::clearLayout(lay);
    lay->setContentsMargins(kSide + 4, 12, kSide, 12);
    lay->setSpacing(12);
    const QJsonObject plan = shownPlan();
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addWidget(named(ui::label(vipplans::priceText(plan), 22, 900, &C::ink, 1), "vipBarPrice"));
    figures->addWidget(named(ui::label(vipplans::planLine(plan), 12, 500, &C::ink2, 1), "vipBarPlan"));
    lay->addLayout(figures, 1);
    QPointer<VipPage> self(this);
    _payBtn = new PillBtn({.label = vipplans::payLabel(_busy, member()),
                           .color = C::blue(),
                           .textColor = QColor(Qt::white),
                           .onTap =
                               [self] {
                                   if (self) self->payTapped();
                               },
                           .height = 46});
    _payBtn->setObjectName(QStringLiteral("vipPay"));
    _payBtn->setMinimumWidth(150);
    lay->addWidget(_payBtn, 0, Qt::AlignVCenter);
}

QJsonObject VipPage::shownPlan() const {
    return _data ? vipplans::shownPlan(vipplans::plans(*_data), _plan) : QJsonObject();
}

void VipPage::selectPlan(QString key) {
    if (key == _plan) return;
    _plan = std::move(key);
    buildPlans();
    buildBottom();
}

void VipPage::selectChannel(QString key) {
    if (key == _channel) return;
    _channel = std::move(key);
    buildPayment();
}

void VipPage::setBusy(bool busy) {
    _busy = busy;
    if (_payBtn) _payBtn->setLabel(vipplans::payLabel(_busy, member()));
}

void VipPage::payTapped() {
    if (_busy || _paying || !_data || vipplans::channels(*_data).isEmpty()) return;
    auto task = _pay();
    Q_UNUSED(task);
}

QCoro::Task<> VipPage::_load() {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> refresh = Vip::refresh();
    std::optional<QJsonObject> answer = co_await std::move(refresh);
    if (!self) co_return;
    _data = std::move(answer);
    if (_data) _channel = vipplans::channelAfterLoad(vipplans::channels(*_data), _channel);
    rebuild();
}

QCoro::Task<> VipPage::_pay() {
    QPointer self(this);
    _paying = true;
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this);
    const bool signedIn = co_await std::move(login);
    if (!self) co_return;
    if (!signedIn) {
        _paying = false;
        co_return;
    }
    if (_channel.isEmpty()) {
        _paying = false;
        toast(this, QStringLiteral("支付暂未开通，请稍后再来"));
        co_return;
    }
    const QString channel = _channel;
    setBusy(true);
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request =
            Api::I().post(QStringLiteral("/vip/order"), QJsonObject{{"plan", _plan}, {"channel", channel}});
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        const QJsonObject order = answer.toObject();
        const QString orderNo = json::str(order, QStringLiteral("order_no"));
        if (!answer.isObject() || orderNo.isEmpty()) throw ApiError(QStringLiteral("下单失败，请稍后再试"));
        auto cashier =
            ui::pushPage(this, new PayWebPage(json::str(order, QStringLiteral("pay_url")), channel));
        Q_UNUSED(cashier);
        _poll->start(orderNo);
    } catch (const ApiError& e) {
        if (self) toast(this, e.message);
    }
    if (!self) co_return;
    _paying = false;
    setBusy(false);
}

void VipPage::_check() {
    _poll->check();
}

void VipPage::_onResume() {
    _poll->resume();
}

void VipPage::_success() {
    auto sheet = showSheet(this, [](QWidget*) -> QWidget* { return new VipSuccessSheet; },
                           {.managesScroll = true, .dialogWidth = kSuccessWidth});
    Q_UNUSED(sheet);
}

// ----------------------------------------------------------------------------- VipSuccessSheet

VipSuccessSheet::VipSuccessSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vipSuccessSheet"));
    const QJsonObject status = Vip::status().value().value_or(QJsonObject());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CatStill(110, CatMood::happy), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = named(ui::label(QStringLiteral("开通成功，欢迎成为Brivane会员！"), 18, 900, &C::ink, 2),
                        "vipSuccessTitle");
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* until = named(ui::label(QStringLiteral("有效期至 %1，高速下载不限次数")
                                      .arg(fmt::dateFmt(json::str(status, QStringLiteral("until")))),
                                  13, 500, &C::ink2, 2),
                        "vipSuccessUntil");
    until->setAlignment(Qt::AlignHCenter);
    column->addWidget(until);
    column->addSpacing(18);
    QPointer<VipSuccessSheet> self(this);
    auto* ok = new PillBtn({.label = QStringLiteral("好的"),
                            .color = C::blue(),
                            .textColor = QColor(Qt::white),
                            .onTap =
                                [self] {
                                    if (self) closeSheet(self);
                                },
                            .height = 46});
    ok->setObjectName(QStringLiteral("vipSuccessOk"));
    column->addWidget(ok);
}

QCoro::Task<> openVip(QWidget* context) {
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, new VipPage);
    co_await std::move(pushed);
}
