#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Requests and texts of the console's review screens (submissions, reported posts,
// broken-link reports), apart from their widgets.
namespace admin {

enum class Review { Approve, Reject };

// "/admin/submissions?status=<status>": the status is one of the screen's own tab keys.
QString submissionsPath(const QString& status);
// "/admin/<area>/<id>"; the id is a positive whole number (recordId), checked by the caller.
QString actionPath(const QString& area, qint64 id);

// The review request's body: exactly action, note and publish (1 or 0).
QJsonObject reviewBody(Review review, const QString& note, bool publish);
QString reviewToast(Review review, bool publish);

// The chips of a submission: its category (when given), then each non-empty piece of its
// comma-separated platforms, untrimmed.
QStringList submissionChips(const QJsonObject& submission);

// "被举报 3 次"
QString reportTag(const QJsonObject& report);
// The author's name, "" when the post has none.
QString reportAuthor(const QJsonObject& report);

enum class BrokenAction { Fixed, Ignore };
QString brokenToast(BrokenAction action, const QJsonObject& answer);

}  // namespace admin
