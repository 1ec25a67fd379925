#pragma once

#include <QJsonObject>
#include <QString>

// The texts and requests of the console's order list, apart from its screen.
namespace admin::orders {

enum class Tab { Paid, Pending };

QString tabKey(Tab tab);
Tab tabOf(const QString& key);

// "/admin/orders?status=paid" or "…pending".
QString listPath(Tab tab);

// "<user> · 年度会员", "<user> · 赞赏 · <treat>".
QString titleLine(const QJsonObject& order);
// "微信 · <order number>".
QString channelLine(const QJsonObject& order);
// How long ago it was paid, or made when it is not paid.
QString ageLine(const QJsonObject& order);
// "¥" and the amount as it comes.
QString amountText(const QJsonObject& order);

}  // namespace admin::orders
