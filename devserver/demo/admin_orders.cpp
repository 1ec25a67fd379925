// Membership and donation orders in the demo's administrator console: GET
// "/admin/orders?status=paid|pending", newest first, from the console's order ledger,
// which this area fills further with older orders and some that still wait for payment.
#include "demo/admin.h"
#include "demo/admin_users.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

struct PastOrder {
    int person;  // among the console's made-up users, in id order
    const char* kind;
    const char* plan;
    const char* channel;
    double amount;
    int hoursAgo;  // when it was made; paid orders were paid a few minutes later
    bool paid;
};

// Paid ones start two days back, so the day's figures stay the home's own.
// clang-format off
constexpr PastOrder kHistory[] = {
    {3, "vip", "year", "wechat", 98, 2, false},
    {8, "vip", "month", "alipay", 12, 9, false},
    {14, "donate", "donate:年度大礼包", "wechat", 50, 30, false},
    {4, "vip", "year", "alipay", 98, 52, true},
    {17, "vip", "quarter", "alipay", 30, 75, true},
    {11, "donate", "donate:管一顿午饭", "wechat", 30, 130, true},
    {23, "vip", "year", "wechat", 98, 260, true},
    {19, "vip", "month", "alipay", 12, 700, true},
};
// clang-format on

QJsonObject recordOf(const QJsonObject& o) {
    QJsonObject r{{"user", o.value("user")},
                  {"plan", o.value("plan")},
                  {"channel", o.value("channel")},
                  {"order_no", o.value("no")},
                  {"created_at", o.value("created_at")},
                  {"amount", o.value("amount")}};
    if (!o.value("paid_at").toString().isEmpty()) r.insert("paid_at", o.value("paid_at"));
    return r;
}

// After the home's own seed (the areas install in file order).
void addHistory(DemoState& st) {
    QList<AdminPerson> crowd;
    for (const AdminPerson& p : adminPeople(st))
        if (!st.user(p.id)) crowd.append(p);
    std::sort(crowd.begin(), crowd.end(),
              [](const AdminPerson& a, const AdminPerson& b) { return a.id < b.id; });
    QJsonArray& orders = adminOf(st).orders;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int n = 0;
    for (const PastOrder& o : kHistory) {
        const AdminPerson& who = crowd.at(o.person % crowd.size());
        const QDateTime made = now.addSecs(-qint64(o.hoursAgo) * 3600 - 97 * n);
        orders.append(QJsonObject{{"no", QStringLiteral("BV%1%2")
                                             .arg(made.toString("yyyyMMdd"))
                                             .arg(4821 + n * 37, 4, 10, QLatin1Char('0'))},
                                  {"user_id", who.id},
                                  {"user", who.name},
                                  {"kind", QString::fromLatin1(o.kind)},
                                  {"plan", QString::fromUtf8(o.plan)},
                                  {"channel", QString::fromLatin1(o.channel)},
                                  {"amount", o.amount},
                                  {"status", o.paid ? "paid" : "pending"},
                                  {"created_at", adminStamp(made)},
                                  {"paid_at", o.paid ? adminStamp(made.addSecs(140 + 31 * n)) : QString()}});
        ++n;
    }
}

Response orders(DemoState& st, const Request& r) {
    const QString status = r.queryValue("status");
    if (status != u"paid" && status != u"pending")
        return Response::error(400, QStringLiteral("订单状态只能是已支付或未支付"));
    Locked g(st.mutex());
    QList<QJsonObject> list;
    for (const QJsonValue& v : adminOf(st).orders)
        if (v.toObject().value("status").toString() == status) list.append(v.toObject());
    // Paid ones by when they were paid, the others by when they were made; newest first.
    const QString key = status == u"paid" ? QStringLiteral("paid_at") : QStringLiteral("created_at");
    std::stable_sort(list.begin(), list.end(), [&key](const QJsonObject& a, const QJsonObject& b) {
        return a.value(key).toString() > b.value(key).toString();
    });
    QJsonArray items;
    for (const QJsonObject& o : list) items.append(recordOf(o));
    return Response::json(QJsonObject{{"items", items}}).withDelay(200);
}

const DemoArea area("admin_orders", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        Locked g(st.mutex());
        addHistory(st);
    }
    server.demoRoute("GET", "/admin/orders", [s](const Request& r) { return orders(*s, r); });
});

}  // namespace

}  // namespace dev
