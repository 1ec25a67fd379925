/*
 * Turns user, membership, submission and comment records into the texts, colours, figures and grid
 * plans that the screens show. It creates no widgets and keeps no state, so a screen calls it
 * again whenever its data or width changes.
 */
#include "account/me_logic.h"

#include "core/json.h"
#include "core/theme.h"

#include <QJsonValue>

#include <cmath>

namespace me {

namespace {

constexpr QRgb kPending = 0xFFFFC93C;
constexpr QRgb kApproved = 0xFF00BFA6;
constexpr QRgb kRejected = 0xFFFF6B5B;

}  // namespace

bool isTrue(const QJsonObject& record, const QString& key) {
    // Strict on purpose of type: only a JSON true counts, while 1, "true", null or a missing key
    // give false.
    return record.value(key) == QJsonValue(true);
}

bool isAdmin(const QJsonObject& user) {
    return isTrue(user, QStringLiteral("is_admin"));
}

QString bioText(const QJsonObject& user) {
    const QString bio = json::str(user, QStringLiteral("bio"));
    return bio.isEmpty() ? QStringLiteral("这个人很懒，什么都没写") : bio;
}

QList<StatFigure> statFigures(const QJsonObject& user) {
    const QJsonObject stats = json::obj(user, QStringLiteral("stats"));
    const auto figure = [&](Stat stat, const char* label, const char* key) {
        return StatFigure{stat, QString::fromUtf8(label),
                          json::str(stats, QLatin1String(key), QStringLiteral("0"))};
    };
    return {figure(Stat::Topics, "帖子", "topics"), figure(Stat::Favorites, "收藏", "favorites"),
            figure(Stat::Comments, "评论", "comments"), figure(Stat::Submissions, "提交", "submissions")};
}

MembershipRow membershipRow(const QString& mode, bool enabled, const std::optional<QJsonObject>& status) {
    MembershipRow row;
    // Donation mode is decided first, so its row appears even when membership is not enabled.
    if (mode == QLatin1String("donate")) {
        row.kind = MembershipRow::Kind::Donate;
        row.title = QStringLiteral("支持Brivane");
        row.trailing = QStringLiteral("请我们喝杯奶茶");
        return row;
    }
    if (!enabled) return row;
    row.kind = MembershipRow::Kind::Vip;
    // The later read of *status happens only for a member, and member is true only when status
    // holds a record.
    row.member = status && isTrue(*status, QStringLiteral("vip"));
    row.title = row.member ? QStringLiteral("Brivane会员 · 还有 ") +
                                 json::str(*status, QStringLiteral("days_left")) + QStringLiteral(" 天")
                           : QStringLiteral("Brivane会员");
    row.trailing = row.member ? QStringLiteral("续费") : QStringLiteral("了解");
    return row;
}

GridPlan gridPlan(int width) {
    return width > 800 ? GridPlan{8, 1.7} : GridPlan{4, 1.25};
}

StatusTag submissionTag(const QString& status) {
    if (status == QLatin1String("pending")) return {QStringLiteral("审核中"), kPending};
    if (status == QLatin1String("approved")) return {QStringLiteral("已通过"), kApproved};
    if (status == QLatin1String("rejected")) return {QStringLiteral("未通过"), kRejected};
    // An unknown status is shown as its raw text, with a fully transparent colour.
    return {status, 0};
}

QRgb inkOn(QRgb fill) {
    constexpr QRgb kDarkInk = 0xFF15171C;
    // Contrast ratio of white text on the fill. A luminance of 0.18 gives 1.05 / 0.23 = 4.57 and
    // white ink; 0.20 gives 4.2 and dark ink.
    const double contrast = 1.05 / (C::luminance(QColor::fromRgba(fill)) + 0.05);
    return contrast >= 4.5 ? 0xFFFFFFFF : kDarkInk;
}

QString submissionLink(const QJsonObject& submission) {
    const QString repo = json::str(submission, QStringLiteral("repo_url"));
    return repo.isEmpty() ? json::str(submission, QStringLiteral("homepage")) : repo;
}

QString adminNote(const QJsonObject& submission) {
    const QString note = json::str(submission, QStringLiteral("admin_note"));
    return note.isEmpty() ? QString() : QStringLiteral("站长回复：") + note;
}

int unreadReplies(const QJsonObject& comment) {
    const double n = json::num(comment, QStringLiteral("unread_count"));
    // NaN, infinity and values below 1 count as none, and 2.7 becomes 2. Large values are capped
    // before the conversion, because a double outside the range of int must not be cast.
    if (!std::isfinite(n) || n < 1) return 0;
    return n >= 1e9 ? 1000000000 : int(std::trunc(n));
}

QJsonObject commentApp(const QJsonObject& comment) {
    // Renames the comment's post fields to an app's keys. A field the comment lacks is undefined,
    // and QJsonObject then leaves its key out.
    return QJsonObject{{QStringLiteral("id"), comment.value(QLatin1String("post_id"))},
                       {QStringLiteral("title"), comment.value(QLatin1String("post_title"))},
                       {QStringLiteral("icon"), comment.value(QLatin1String("post_icon"))}};
}

}  // namespace me
