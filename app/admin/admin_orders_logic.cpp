/*
 * Turns a tab into its request path and an order record into the text lines of its card, keeping
 * no state. Plan and channel codes without a name here are shown as they come.
 */
#include "admin/admin_orders_logic.h"

#include "core/fmt.h"
#include "core/json.h"

namespace admin::orders {

QString tabKey(Tab tab) {
    return tab == Tab::Pending ? QStringLiteral("pending") : QStringLiteral("paid");
}

Tab tabOf(const QString& key) {
    // Every key other than "pending", the empty one included, means Paid, which mirrors the
    // fallback of tabKey().
    return key == u"pending" ? Tab::Pending : Tab::Paid;
}

QString listPath(Tab tab) {
    return QStringLiteral("/admin/orders?status=") + tabKey(tab);
}

QString titleLine(const QJsonObject& order) {
    const QString plan = json::str(order, QStringLiteral("plan"));
    QString what;
    if (plan.startsWith(QLatin1String("donate"))) {
        QString treat = plan;
        // "donate:coffee" loses the 7 characters of "donate:" and leaves "coffee"; a plain
        // "donate" has no colon, is not found and stays whole.
        const qsizetype at = treat.indexOf(QLatin1String("donate:"));
        if (at >= 0) treat.remove(at, 7);
        what = QStringLiteral("赞赏 · ") + treat;
    } else {
        const QString name = plan == u"month"     ? QStringLiteral("月度")
                             : plan == u"quarter" ? QStringLiteral("季度")
                             : plan == u"year"    ? QStringLiteral("年度")
                                                  : plan;
        // "year" becomes 年度会员, while an unlisted "week" becomes week会员.
        what = name + QStringLiteral("会员");
    }
    return json::str(order, QStringLiteral("user")) + QStringLiteral(" · ") + what;
}

QString channelLine(const QJsonObject& order) {
    const QString channel = json::str(order, QStringLiteral("channel"));
    const QString name = channel == u"wechat"   ? QStringLiteral("微信")
                         : channel == u"alipay" ? QStringLiteral("支付宝")
                                                : channel;
    return name + QStringLiteral(" · ") + json::str(order, QStringLiteral("order_no"));
}

QString ageLine(const QJsonObject& order) {
    const QJsonValue paid = order.value(QStringLiteral("paid_at"));
    // An absent paid_at and a null one both mean unpaid, so either falls back to created_at.
    const QString when = paid.isUndefined() || paid.isNull() ? json::str(order, QStringLiteral("created_at"))
                                                             : json::text(paid);
    return fmt::ago(when);
}

QString amountText(const QJsonObject& order) {
    return QStringLiteral("¥") + json::str(order, QStringLiteral("amount"));
}

}  // namespace admin::orders
