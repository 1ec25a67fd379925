/*
 * Builds the request paths, request bodies and display texts of the review screens as free
 * functions that keep no state. Callers pass in the JSON record or the server's answer, whose
 * values are read through the json helpers, with "0" given as the fallback for counts.
 */
#include "admin/admin_review.h"

#include "core/json.h"

namespace admin {

QString submissionsPath(const QString& status) {
    return QStringLiteral("/admin/submissions?status=") + status;
}

QString actionPath(const QString& area, qint64 id) {
    return QStringLiteral("/admin/%1/%2").arg(area).arg(id);
}

// Each decision drops what belongs to the other: Reject with note "spam" and publish true sends
// the note but publish 0, while Approve sends an empty note whatever was typed.
QJsonObject reviewBody(Review review, const QString& note, bool publish) {
    const bool reject = review == Review::Reject;
    return QJsonObject{{"action", reject ? QStringLiteral("reject") : QStringLiteral("approve")},
                       {"note", reject ? note : QString()},
                       {"publish", publish && !reject ? 1 : 0}};
}

QString reviewToast(Review review, bool publish) {
    if (review == Review::Reject) return QStringLiteral("已驳回");
    return publish ? QStringLiteral("已通过并上架，GitHub 数据会自动补齐")
                   : QStringLiteral("已通过，已存为草稿，到网站后台补充图标和介绍后发布");
}

QStringList submissionChips(const QJsonObject& submission) {
    QStringList chips;
    const QString category = json::str(submission, QStringLiteral("category"));
    if (!category.isEmpty()) chips << category;
    // Splitting an empty text still yields one empty piece, so the check in the loop is what
    // prevents a blank chip.
    for (const QString& piece : json::str(submission, QStringLiteral("platforms")).split(u','))
        if (!piece.isEmpty()) chips << piece;
    return chips;
}

QString reportTag(const QJsonObject& report) {
    return QStringLiteral("被举报 ") +
           json::text(report.value(QStringLiteral("reports")), QStringLiteral("0")) + QStringLiteral(" 次");
}

QString reportAuthor(const QJsonObject& report) {
    return json::str(json::obj(report, QStringLiteral("author")), QStringLiteral("name"));
}

QString brokenToast(BrokenAction action, const QJsonObject& answer) {
    // The answer is read only for Fixed.
    if (action == BrokenAction::Ignore) return QStringLiteral("已忽略");
    return QStringLiteral("已标记修复，通知了 ") +
           json::text(answer.value(QStringLiteral("notified")), QStringLiteral("0")) +
           QStringLiteral(" 位用户");
}

}  // namespace admin
