// Membership offer of the demo backend: GET "/vip" with the plans, the payment channels
// and the signed-in user's status.
#include "demo/vip.h"

#include <QJsonArray>
#include <QJsonObject>

namespace dev {

VipDemo& vipOf(DemoState& state) {
    return *state.area<VipDemo>(QStringLiteral("vip"));
}

namespace {

// A user without an entry gets an empty date; a lapsed member keeps the old date with vip false,
// so a client can tell the two apart.
QJsonObject statusOf(const VipDemo& vip, const std::optional<User>& user) {
    if (!user || !vip.until.contains(user->id))
        return QJsonObject{{"vip", false}, {"until", ""}, {"days_left", 0}};
    const QDate until = vip.until.value(user->id);
    // The last day itself still counts: until today gives left 0 and days_left 1, until yesterday
    // gives -1 and a lapsed status.
    const qint64 left = QDate::currentDate().daysTo(until);
    if (left < 0)
        return QJsonObject{
            {"vip", false}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", 0}};
    return QJsonObject{
        {"vip", true}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", left + 1}};
}

// The monthly price and the saving are typed in, not computed: the quarter costs 30 against 3 x 12
// = 36, so it saves 6, and the year at 98 against 144 saves 46. A new month price means changing
// the other rows too.
QJsonArray plans() {
    auto plan = [](const char* key, const char* name, double price, double perMonth, double save) {
        return QJsonObject{{"key", key},
                           {"name", QString::fromUtf8(name)},
                           {"price", price},
                           {"per_month", perMonth},
                           {"save", save}};
    };
    return QJsonArray{plan("month", "月度会员", 12, 12, 0), plan("quarter", "季度会员", 30, 10, 6),
                      plan("year", "年度会员", 98, 8.2, 46)};
}

const DemoArea area("vip", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/vip", [s](const Request& r) {
        // One lock for the whole answer, so the offer and the status come from the same state.
        std::lock_guard g(s->mutex());
        const VipDemo& vip = vipOf(*s);
        return Response::json(QJsonObject{
            {"enabled", vip.enabled},
            {"mode", vip.mode},
            {"status", statusOf(vip, s->userOf(r))},
            {"plans", plans()},
            {"channels", QJsonArray{QJsonObject{{"key", "alipay"}, {"name", QStringLiteral("支付宝")}},
                                    QJsonObject{{"key", "wechat"}, {"name", QStringLiteral("微信支付")}}}},
        });
    });
});

}  // namespace

}  // namespace dev
