/*
 * Picks plans and channels out of the membership answer and turns their values into display texts.
 * The functions keep no state: each result depends on its arguments alone. Amounts pass through as
 * text, and a number is read only to decide whether a saving is mentioned.
 */
#include "account/vip_plans.h"

#include "core/fmt.h"
#include "core/json.h"

namespace vipplans {

namespace {

QString amount(const QJsonObject& o, const char* key) {
    return json::str(o, QLatin1String(key));
}

}  // namespace

QJsonArray plans(const QJsonObject& data) {
    return json::maps(data, QStringLiteral("plans"));
}

QJsonArray channels(const QJsonObject& data) {
    return json::maps(data, QStringLiteral("channels"));
}

QJsonObject shownPlan(const QJsonArray& plans, const QString& key) {
    for (const QJsonValue& v : plans)
        if (json::str(v.toObject(), QStringLiteral("key")) == key) return v.toObject();
    // The emptiness check must come first, because last() may not be called on an empty array.
    return plans.isEmpty() ? QJsonObject() : plans.last().toObject();
}

QString channelAfterLoad(const QJsonArray& channels, const QString& selected) {
    // Without channels the earlier choice stands, and first() below is not reached on an empty
    // array.
    if (channels.isEmpty()) return selected;
    for (const QJsonValue& v : channels)
        if (json::str(v.toObject(), QStringLiteral("key")) == selected) return selected;
    return json::str(channels.first().toObject(), QStringLiteral("key"));
}

// The one test behind planLine and bestLabel, so both mention a saving for the same plans; a save
// of 0 or less counts as none.
bool saves(const QJsonObject& plan) {
    return json::num(plan, QStringLiteral("save")) > 0;
}

QString priceText(const QJsonObject& plan) {
    const QString price = amount(plan, "price");
    return price.isEmpty() ? QStringLiteral("—") : QStringLiteral("¥") + price;
}

QString planLine(const QJsonObject& plan) {
    QString line = json::str(plan, QStringLiteral("name"));
    if (saves(plan)) line += QStringLiteral(" · 省 ¥") + amount(plan, "save");
    return line;
}

QString bestLabel(const QJsonObject& plan) {
    return saves(plan) ? QStringLiteral("最划算 · 省 ¥") + amount(plan, "save") : QStringLiteral("最划算");
}

QString perMonthText(const QJsonObject& plan) {
    return QStringLiteral("约 ¥%1/月").arg(amount(plan, "per_month"));
}

QString statusLine(const QJsonObject& status) {
    // Only a JSON true counts as a member; a missing value, the number 1 or the string "true"
    // gives the general line.
    if (status.value(QLatin1String("vip")) != true)
        return QStringLiteral("网盘高速下载不限次数，支持Brivane持续更新");
    // Both values go in with one arg() call, so a "%2" inside the date text would not be replaced.
    return QStringLiteral("有效期至 %1（还有 %2 天）")
        .arg(fmt::dateFmt(json::str(status, QStringLiteral("until"))), amount(status, "days_left"));
}

// Busy wins over membership, so a member who is ordering also sees the ordering text.
QString payLabel(bool busy, bool member) {
    if (busy) return QStringLiteral("正在下单…");
    return member ? QStringLiteral("立即续费") : QStringLiteral("立即开通");
}

QString cashierTitle(const QString& channel) {
    return (channel == QLatin1String("alipay") ? QStringLiteral("支付宝") : QStringLiteral("微信")) +
           QStringLiteral("支付");
}

}  // namespace vipplans
