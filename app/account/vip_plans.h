#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What the membership page shows of a VipRecord: its plans, its payment channels and the
// texts made from them. Amounts are the backend's values as they come, never recomputed.
namespace vipplans {

inline constexpr const char* kBestPlan = "year";

// The maps of the answer's "plans" and "channels"; anything else in those lists is skipped.
QJsonArray plans(const QJsonObject& data);
QJsonArray channels(const QJsonObject& data);

// The first plan keyed `key`; else the last plan; else an empty plan.
QJsonObject shownPlan(const QJsonArray& plans, const QString& key);
// The channel to select once the offer has loaded: `selected` while a channel has that key,
// else the first channel's key; `selected` when there are no channels.
QString channelAfterLoad(const QJsonArray& channels, const QString& selected);

// "¥" and the plan's price; "—" when it has none.
QString priceText(const QJsonObject& plan);
// The plan's name, with " · 省 ¥<save>" when the saving is above 0.
QString planLine(const QJsonObject& plan);
// "最划算 · 省 ¥<save>", or "最划算" without a saving.
QString bestLabel(const QJsonObject& plan);
// "约 ¥<per_month>/月".
QString perMonthText(const QJsonObject& plan);
bool saves(const QJsonObject& plan);

// The header's line under the title.
QString statusLine(const QJsonObject& status);
QString payLabel(bool busy, bool member);
// "支付宝支付" for "alipay", else "微信支付".
QString cashierTitle(const QString& channel);

}  // namespace vipplans
