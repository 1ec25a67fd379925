// Membership and donations of the demo backend: GET "/vip" with the plans, the payment
// channels and the signed-in user's status; membership orders and their status; the
// donation treats and their orders; and "/dev/pay", the stand-in of the web cashier, where
// a click pays the order.
#include "demo/vip.h"

#include "demo/admin.h"
#include "demo/admin_settings.h"
#include "demo/html_page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace dev {

// Sells memberships and treats through one order path. An order request is checked against the
// current plans or treats and the channels, then place stores the order in VipDemo and adds a
// pending row to the console's ledger. The cashier page shows that order and posts its number
// back, and payOrder marks both records paid and, for a plan, extends the membership that
// vipStatus reports. The helpers expect the state's mutex to be held by their caller, while
// payOrder takes it itself.
QString VipDemo::modeFromEnvironment() {
    const QString m = qEnvironmentVariable("BV_DEMO_VIP_MODE");
    // An unset or unknown value falls back to "vip".
    return m == u"off" || m == u"donate" ? m : QStringLiteral("vip");
}

VipDemo& vipOf(DemoState& state) {
    return *state.area<VipDemo>(QStringLiteral("vip"));
}

QJsonObject vipStatus(const VipDemo& vip, qint64 userId) {
    // Someone who never had a membership gets an empty date; GET "/vip" passes 0 for a guest.
    if (!vip.until.contains(userId)) return QJsonObject{{"vip", false}, {"until", ""}, {"days_left", 0}};
    const QDate until = vip.until.value(userId);
    // The end date is itself a member's day, hence the + 1 below: ending today gives left 0 and
    // days_left 1, ending in two days gives 3. From the day after, left is negative and the status
    // is off, but the old date is still reported.
    const qint64 left = QDate::currentDate().daysTo(until);
    if (left < 0)
        return QJsonObject{
            {"vip", false}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", 0}};
    return QJsonObject{
        {"vip", true}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", left + 1}};
}

namespace {

// The keys must match those plans() hands out. Anything but "year" and "quarter" counts as one
// month, so a new longer plan needs a line here as well.
int monthsOf(const QString& planKey) {
    if (planKey == u"year") return 12;
    if (planKey == u"quarter") return 3;
    return 1;
}

// Per month to one decimal, and what the plan saves against paying month by month.
QJsonArray plans(const VipDemo& vip) {
    // With a month at 10 and a year at 100, per_month is 100 / 12 = 8.3 and save is 120 - 100 =
    // 20. A plan dearer than its single months shows a saving of 0, not a negative one.
    auto plan = [&vip](const char* key, const char* name, double price, int months) {
        const double save = std::round((vip.priceMonth * months - price) * 100) / 100;
        return QJsonObject{{"key", key},
                           {"name", QString::fromUtf8(name)},
                           {"price", price},
                           {"per_month", std::round(price / months * 10) / 10},
                           {"save", std::max(0.0, save)}};
    };
    return QJsonArray{plan("month", "月度会员", vip.priceMonth, 1),
                      plan("quarter", "季度会员", vip.priceQuarter, 3),
                      plan("year", "年度会员", vip.priceYear, 12)};
}

// The treats of the back office's "emoji|name|price" lines, keyed by their place.
QJsonArray treats(DemoState& st) {
    QJsonArray out;
    const QStringList lines = adminSettingsOf(st).donateItems.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('|'));
        // A line with fewer than three fields is skipped and uses up no number: a good, a bad and
        // a good line give the keys t1 and t2. A price that is not a number reads as 0.
        if (f.size() < 3) continue;
        out.append(QJsonObject{{"key", QStringLiteral("t%1").arg(out.size() + 1)},
                               {"emoji", f.at(0).trimmed()},
                               {"name", f.at(1).trimmed()},
                               {"price", f.at(2).trimmed().toDouble()}});
    }
    return out;
}

// The first match wins, and an empty object means none, which callers test with isEmpty(). Plans
// and treats carry non-empty keys, so a request without the field, read as "", finds nothing among
// them.
QJsonObject findKey(const QJsonArray& list, const QString& key) {
    for (const QJsonValue& v : list)
        if (v.toObject().value("key").toString() == key) return v.toObject();
    return {};
}

// The channels configured in the back office.
const QJsonArray& channelsOf(DemoState& st) {
    return adminOf(st).payChannels;
}

// The console's ledger of orders carries every order too, newest first.
void enterInLedger(DemoState& st, const DemoOrder& order) {
    // The display name is copied into the row as it is now; a user who cannot be found leaves it
    // empty.
    const auto user = st.user(order.userId);
    QJsonArray& ledger = adminOf(st).orders;
    // "no" is what markPaidInLedger later finds the row by. The "plan" column holds the plan's
    // key, such as "year", or "donate:" and the treat's name.
    ledger.prepend(QJsonObject{
        {"no", order.number},
        {"user_id", order.userId},
        {"user", user ? user->displayName : QString()},
        {"kind", order.kind == DemoOrder::Kind::Vip ? "vip" : "donate"},
        {"plan", order.kind == DemoOrder::Kind::Vip ? order.what : QStringLiteral("donate:") + order.name},
        {"channel", order.channel},
        {"amount", order.amount},
        {"status", "pending"},
        {"created_at", adminStamp(order.created)},
        {"paid_at", QString()}});
}

// The order's paidAt must be set before this call, since the row takes its stamp from it. A ledger
// without the number stays as it is.
void markPaidInLedger(DemoState& st, const DemoOrder& order) {
    QJsonArray& ledger = adminOf(st).orders;
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        // toObject() gives a copy, so the changed row has to be put back with replace().
        QJsonObject row = ledger.at(i).toObject();
        if (row.value("no").toString() != order.number) continue;
        row.insert("status", "paid");
        row.insert("paid_at", adminStamp(order.paidAt));
        ledger.replace(i, row);
    }
}

// "BV", 14 digits of local time and a random number padded to four digits, so 42 becomes 0042.
// Within one second only the random part differs, so a number already taken is drawn again. The
// lock must be held until the order is inserted, or two orders could get the same number.
QString newNumber(const VipDemo& vip) {
    QString number;
    do {
        number = QStringLiteral("BV%1%2")
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                     .arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
    } while (vip.orders.contains(number));
    return number;
}

// Uses the host the client itself called, so the address works from where the client is. The
// number has only letters and digits and needs no escaping.
QString payUrl(const Request& req, const QString& number) {
    return QStringLiteral("http://%1/dev/pay?order=%2").arg(req.header("Host"), number);
}

// Keeps `order` for the plan or treat `what` and answers its number and cashier address.
Response place(DemoState& st, const Request& req, qint64 userId, DemoOrder::Kind kind, const QString& channel,
               const QJsonObject& what, const QString& message = {}) {
    // Callers have already checked the item and the channel and hold the lock.
    DemoOrder order;
    order.userId = userId;
    order.kind = kind;
    order.channel = channel;
    order.message = message;
    VipDemo& vip = vipOf(st);
    order.number = newNumber(vip);
    // Key, name and price are copied, so later changes in the back office leave this order alone.
    // The price comes from the server's own list; the request only names a key.
    order.what = what.value("key").toString();
    order.name = what.value("name").toString();
    order.amount = what.value("price").toDouble();
    order.created = QDateTime::currentDateTime();
    vip.orders.insert(order.number, order);
    enterInLedger(st, order);
    return Response::json(QJsonObject{{"order_no", order.number}, {"pay_url", payUrl(req, order.number)}});
}

Response orderVip(DemoState& st, const Request& req) {
    const auto user = st.requireUser(req);
    // A failed sign-in check carries its own ready answer.
    if (!user) return user.denial;
    const QJsonObject body = req.json().toObject();
    std::lock_guard g(st.mutex());
    VipDemo& vip = vipOf(st);
    // Checked here as well as reported by GET "/vip", because a client may still show plans from
    // before the switch was turned off. Treats do not depend on it.
    if (!vip.enabled) return Response::error(403, QStringLiteral("会员暂未开放"));
    // The plans are worked out afresh, so the order gets the price in force now.
    const QJsonObject p = findKey(plans(vip), body.value("plan").toString());
    if (p.isEmpty()) return Response::error(400, QStringLiteral("套餐不存在，请刷新后再试"));
    const QString channel = body.value("channel").toString();
    if (findKey(channelsOf(st), channel).isEmpty())
        return Response::error(400, QStringLiteral("不支持的支付方式"));
    return place(st, req, user->id, DemoOrder::Kind::Vip, channel, p);
}

Response orderStatus(DemoState& st, const Request& req) {
    const auto user = st.requireUser(req);
    if (!user) return user.denial;
    std::lock_guard g(st.mutex());
    VipDemo& vip = vipOf(st);
    const auto it = vip.orders.constFind(req.captures.value(0));
    // Someone else's order and a treat's order get the same 404 as an unknown number, so the
    // answer does not tell them apart.
    if (it == vip.orders.constEnd() || it->userId != user->id || it->kind != DemoOrder::Kind::Vip)
        return Response::error(404, QStringLiteral("订单不存在"));
    if (!it->paid) return Response::json(QJsonObject{{"order_no", it->number}, {"status", "pending"}});
    // The new membership status comes along, so the client needs no second request after payment.
    return Response::json(
        QJsonObject{{"order_no", it->number}, {"status", "paid"}, {"vip", vipStatus(vip, user->id)}});
}

Response supportList(DemoState& st) {
    std::lock_guard g(st.mutex());
    const VipDemo& vip = vipOf(st);
    return Response::json(QJsonObject{{"items", treats(st)}, {"channels", channelsOf(st)}});
}

Response orderSupport(DemoState& st, const Request& req) {
    const auto user = st.requireUser(req);
    if (!user) return user.denial;
    const QJsonObject body = req.json().toObject();
    std::lock_guard g(st.mutex());
    VipDemo& vip = vipOf(st);
    const QJsonObject item = findKey(treats(st), body.value("item").toString());
    if (item.isEmpty()) return Response::error(400, QStringLiteral("这个小心意已经下架了，换一个吧"));
    const QString channel = body.value("channel").toString();
    if (findKey(channelsOf(st), channel).isEmpty())
        return Response::error(400, QStringLiteral("不支持的支付方式"));
    const QString message = body.value("msg").toString();
    // The message is optional, and a missing one reads as empty. Exactly 100 passes; size() counts
    // UTF-16 units, so an emoji may take two.
    if (message.size() > 100) return Response::error(400, QStringLiteral("留言最多 100 个字"));
    return place(st, req, user->id, DemoOrder::Kind::Support, channel, item, message);
}

// Whole amounts lose their decimals: 12 gives "12", 9.9 gives "9.90".
QString amountText(double amount) {
    return QString::number(amount, 'f', amount == qint64(amount) ? 0 : 2);
}

Response cashier(DemoState& st, const Request& req) {
    const QString number = req.queryValue("order");
    std::lock_guard g(st.mutex());
    const VipDemo& vip = vipOf(st);
    const auto it = vip.orders.constFind(number);
    if (it == vip.orders.constEnd())
        return html(htmlPage(QStringLiteral("订单不存在"), QStringLiteral("<p>请回到Brivane重新下单。</p>")),
                    404);
    // If the channel was removed after the order was placed, the name is simply empty.
    const QString channel = findKey(channelsOf(st), it->channel).value("name").toString();
    const QString what = it->kind == DemoOrder::Kind::Vip ? QStringLiteral("开通%1").arg(it->name)
                                                          : QStringLiteral("请Brivane吃%1").arg(it->name);
    // A paid order gets a page without the form, so there is nothing to confirm again.
    if (it->paid)
        return html(htmlPage(QStringLiteral("这笔订单已经付过了"),
                             QStringLiteral("<p>回到Brivane就能看到结果。</p>")));
    // Names come from editable settings and are escaped for HTML. The single arg() call with all
    // four texts fills the places in one pass, so a "%2" inside a name is not taken for a
    // placeholder.
    return html(
        htmlPage(QStringLiteral("Brivane收银台（演示）"),
                 QStringLiteral("<p>%1</p><p style=\"font-size:28px;font-weight:bold\">¥%2</p>"
                                "<p>支付方式：%3<br>订单号：%4</p>"
                                "<p>演示环境不会真的扣款，点一下就算付过了。</p>"
                                "<form method=\"post\" action=\"/dev/pay/confirm\">"
                                "<input type=\"hidden\" name=\"order\" value=\"%4\">"
                                "<p><button type=\"submit\" style=\"font-size:18px;padding:8px 28px\">"
                                "确认支付</button></p></form>")
                     .arg(what.toHtmlEscaped(), amountText(it->amount), channel.toHtmlEscaped(),
                          it->number.toHtmlEscaped())));
}

Response cashierConfirm(DemoState& st, const Request& req) {
    // No lock is taken here, because payOrder takes it. It also returns true for an order already
    // paid, so a second click shows the same success page.
    if (!payOrder(st, req.formValue("order")))
        return html(htmlPage(QStringLiteral("订单不存在"), QStringLiteral("<p>请回到Brivane重新下单。</p>")),
                    404);
    return html(
        htmlPage(QStringLiteral("支付成功"), QStringLiteral("<p>可以关掉这个页面，回到Brivane了。</p>")));
}

const DemoArea area("vip", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/vip", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        const VipDemo& vip = vipOf(*s);
        // Guests are answered too: without a user the id is 0 and the status is that of a
        // non-member.
        const std::optional<User> user = s->userOf(r);
        return Response::json(QJsonObject{
            {"enabled", vip.enabled},
            {"mode", vip.mode},
            {"status", vipStatus(vip, user ? user->id : 0)},
            {"plans", plans(vip)},
            {"channels", channelsOf(*s)},
        });
    });
    server.demoRoute("POST", "/vip/order", [s](const Request& r) { return orderVip(*s, r); });
    server.demoRoute("GET", "/vip/order/([^/]+)", [s](const Request& r) { return orderStatus(*s, r); });
    server.demoRoute("GET", "/support", [s](const Request&) { return supportList(*s); });
    server.demoRoute("POST", "/support/order", [s](const Request& r) { return orderSupport(*s, r); });
    server.demoRouteRaw("GET", "/dev/pay", [s](const Request& r) { return cashier(*s, r); });
    server.demoRouteRaw("POST", "/dev/pay/confirm", [s](const Request& r) { return cashierConfirm(*s, r); });
});

}  // namespace

// False means only that the number is unknown.
bool payOrder(DemoState& state, const QString& number) {
    std::lock_guard g(state.mutex());
    VipDemo& vip = vipOf(state);
    const auto it = vip.orders.find(number);
    if (it == vip.orders.end()) return false;
    // Leaving here keeps a repeated confirmation from adding the months twice or moving the
    // payment time.
    if (it->paid) return true;
    it->paid = true;
    it->paidAt = QDateTime::currentDateTime();
    // Comes after paidAt is set, which the ledger row copies.
    markPaidInLedger(state, *it);
    if (it->kind == DemoOrder::Kind::Vip) {
        // Time adds up: a renewal starts where the membership ends.
        const QDate today = QDate::currentDate();
        // No entry gives an invalid date, so a first membership starts today.
        const QDate current = vip.until.value(it->userId);
        // With ten days left, a quarter ends three months after the old end date; an expired
        // membership counts from today, so the gap is not charged. addMonths() falls back to the
        // month's last day where needed: 31 January plus one month is the end of February.
        const QDate from = current.isValid() && current >= today ? current : today;
        vip.until.insert(it->userId, from.addMonths(monthsOf(it->what)));
    }
    return true;
}

}  // namespace dev
