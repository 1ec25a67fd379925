// Membership offer of the demo backend: GET "/vip" with the plans, the payment channels
// and the signed-in user's status.
#include "demo/vip.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace dev {

VipDemo& vipOf(DemoState& state) {
    return *state.area<VipDemo>(QStringLiteral("vip"));
}

QJsonObject vipStatus(const VipDemo& vip, qint64 userId) {
    if (!vip.until.contains(userId)) return QJsonObject{{"vip", false}, {"until", ""}, {"days_left", 0}};
    const QDate until = vip.until.value(userId);
    const qint64 left = QDate::currentDate().daysTo(until);
    if (left < 0)
        return QJsonObject{
            {"vip", false}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", 0}};
    return QJsonObject{
        {"vip", true}, {"until", until.toString(Qt::ISODate) + " 23:59:59"}, {"days_left", left + 1}};
}

namespace {

// Per month to one decimal, and what the plan saves against paying month by month.
QJsonArray plans(const VipDemo& vip) {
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

const DemoArea area("vip", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/vip", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        const VipDemo& vip = vipOf(*s);
        const std::optional<User> user = s->userOf(r);
        return Response::json(QJsonObject{
            {"enabled", vip.enabled},
            {"mode", vip.mode},
            {"status", vipStatus(vip, user ? user->id : 0)},
            {"plans", plans(vip)},
            {"channels", QJsonArray{QJsonObject{{"key", "alipay"}, {"name", QStringLiteral("支付宝")}},
                                    QJsonObject{{"key", "wechat"}, {"name", QStringLiteral("微信支付")}}}},
        });
    });
});

}  // namespace

}  // namespace dev
