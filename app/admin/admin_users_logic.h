#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and requests of the console's user lists, apart from their screen.
namespace admin::users {

enum class Tab { Members, Users };

// "members" / "users" and back; an unknown key reads as the users tab.
QString tabKey(Tab tab);
Tab tabOf(const QString& key);

// GET "/admin/members", or "/admin/users" with the search and the page ("?page=<n>" alone
// without a search).
QString listPath(Tab tab, const QString& search, int page);

// Membership days are adjusted by at most this many at a time, either way.
inline constexpr int kMaxDays = 3650;

// What the prompt's answer asks for: a number of days to send, or why nothing is sent
// ("" when there is nothing to say: the prompt was dismissed).
struct DayCount {
    std::optional<int> days;
    QString why;
};
// A whole decimal number with an optional sign, not 0, at most kMaxDays either way.
DayCount parseDays(const std::optional<QString>& answer);

// "已减少 30 天" or "已赠送 30 天会员".
QString grantedText(int days);

// The row's texts. A row counts as a member in the members tab, else when `vip` is true.
bool isMember(const QJsonObject& user, Tab tab);
// "到期 <date>（剩 <n> 天）" for a member, else "注册于 <date>".
QString dateLine(const QJsonObject& user, bool member);
// The WeChat binding, shown in the users tab.
QString wechatLine(const QJsonObject& user);

// The detail sheet: its heading and its lines, in order.
QString detailTitle(const QJsonObject& user);
QStringList detailLines(const QJsonObject& user);
// "给 <name> 调整会员天数"
QString grantTitle(const QJsonObject& user);

}  // namespace admin::users
