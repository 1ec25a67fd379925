/*
 * Turns user records and typed answers into the request paths, checks and Chinese texts that the
 * console's user lists need. Records are read as loose JSON, so absent or unknown fields end in a
 * fallback text rather than an error. No function here sends a request or touches a widget; the
 * chosen tab decides both the path and how a row counts as a member.
 */
#include "admin/admin_users_logic.h"

#include "core/fmt.h"
#include "core/json.h"
#include "core/qs.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace admin::users {

namespace {

const QString kName = QStringLiteral("name");

QString nickname(const QJsonObject& user) {
    return json::str(user, QStringLiteral("wechat_nickname"));
}

// "web" and "website" are two spellings of one source and share a label. An unlisted value gets
// the same "no record" text as a missing one.
QString sourceName(const QString& source) {
    if (source == u"wechat") return QStringLiteral("微信");
    if (source == u"web" || source == u"website") return QStringLiteral("网站");
    if (source == u"app") return QStringLiteral("客户端");
    return QStringLiteral("暂无记录");
}

QString clientName(const QString& client) {
    if (client == u"desktop") return QStringLiteral("电脑端");
    if (client == u"mobile") return QStringLiteral("手机端");
    return QStringLiteral("暂无记录");
}

}  // namespace

QString tabKey(Tab tab) {
    return tab == Tab::Members ? QStringLiteral("members") : QStringLiteral("users");
}

// The comparison is exact, so "Members" with a capital also reads as the users tab.
Tab tabOf(const QString& key) {
    return key == u"members" ? Tab::Members : Tab::Users;
}

// The members request carries neither search nor page: both arguments are ignored for that tab.
QString listPath(Tab tab, const QString& search, int page) {
    if (tab == Tab::Members) return QStringLiteral("/admin/members");
    return QStringLiteral("/admin/users") +
           qs({{QStringLiteral("q"), search}, {QStringLiteral("page"), QString::number(page)}});
}

// The checks run from dismissed to blank, malformed, out of range and zero, and the first that
// applies decides the message. "+30" gives 30 and "-30" gives -30, "1.5" fails the pattern, and
// "4000" passes the pattern but fails the range.
DayCount parseDays(const std::optional<QString>& answer) {
    if (!answer) return {};
    const QString text = answer->trimmed();
    if (text.isEmpty()) return {std::nullopt, QStringLiteral("没有填天数，会员没有调整")};
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return {std::nullopt, QStringLiteral("天数要填整数，比如 30；减少填负数，比如 -30")};
    bool ok = false;
    const qint64 days = text.toLongLong(&ok);
    // Digits too long for 64 bits clear ok and get the same message as a plain excess. Passing
    // this test is also what makes the later cast to int lossless.
    if (!ok || days > kMaxDays || days < -kMaxDays)
        return {std::nullopt, QStringLiteral("一次最多调整 %1 天").arg(kMaxDays)};
    if (days == 0) return {std::nullopt, QStringLiteral("天数是 0，会员没有调整")};
    return {int(days), QString()};
}

QString grantedText(int days) {
    // Widened before the sign is turned, since the lowest int has no positive counterpart in int.
    if (days < 0) return QStringLiteral("已减少 %1 天").arg(-qint64(days));
    return QStringLiteral("已赠送 %1 天会员").arg(days);
}

bool isMember(const QJsonObject& user, Tab tab) {
    // Only a JSON true counts; a number 1 or the string "true" does not equal it.
    return tab == Tab::Members || user.value(QStringLiteral("vip")) == QJsonValue(true);
}

QString dateLine(const QJsonObject& user, bool member) {
    if (!member)
        return QStringLiteral("注册于 ") + fmt::dateFmt(json::str(user, QStringLiteral("registered")));
    QString line = QStringLiteral("到期 ") + fmt::dateFmt(json::str(user, QStringLiteral("until")));
    const QJsonValue left = user.value(QStringLiteral("days_left"));
    // The remaining days are left off only when the field is absent; 0 is still shown.
    if (!left.isUndefined()) line += QStringLiteral("（剩 %1 天）").arg(json::text(left));
    return line;
}

QString wechatLine(const QJsonObject& user) {
    const QJsonValue bound = user.value(QStringLiteral("wechat_bound"));
    // Three cases: true is bound, any other present value (null too) is unbound, and an absent
    // field means nothing was recorded.
    if (bound == QJsonValue(true)) {
        const QString nick = nickname(user);
        return QStringLiteral("已绑定微信 · ") + (nick.isEmpty() ? QStringLiteral("暂无昵称") : nick);
    }
    if (!bound.isUndefined()) return QStringLiteral("未绑定微信");
    return QStringLiteral("暂无来源记录");
}

QString detailTitle(const QJsonObject& user) {
    // Only an absent or null name gives the general heading; an empty string passes this test.
    return user.contains(kName) && !user.value(kName).isNull() ? json::str(user, kName)
                                                               : QStringLiteral("用户详情");
}

QStringList detailLines(const QJsonObject& user) {
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    QStringList roles;
    for (const QJsonValue& r : json::arr(user, QStringLiteral("roles"))) roles << json::text(r);
    return {
        QStringLiteral("用户名 ") + orDash(json::str(user, QStringLiteral("login"))),
        QStringLiteral("注册时间 ") + fmt::dateFmt(json::str(user, QStringLiteral("registered"))),
        QStringLiteral("注册来源 ") + sourceName(json::str(user, QStringLiteral("registration_source"))) +
            QStringLiteral(" · 最近客户端 ") + clientName(json::str(user, QStringLiteral("client_platform"))),
        QStringLiteral("微信昵称 ") + orDash(nickname(user)),
        QStringLiteral("角色 ") + orDash(roles.join(QStringLiteral("、"))),
    };
}

QString grantTitle(const QJsonObject& user) {
    return QStringLiteral("给 ") + json::str(user, kName) + QStringLiteral(" 调整会员天数");
}

}  // namespace admin::users
