#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the me page and the personal lists show of the backend's records.
namespace me {

// Flags of backend records count only when they are exactly true.
bool isTrue(const QJsonObject& record, const QString& key);
bool isAdmin(const QJsonObject& user);
// "bio", or the line for users who wrote none.
QString bioText(const QJsonObject& user);

// The four figures of the account card, in order.
enum class Stat { Topics, Favorites, Comments, Submissions };
struct StatFigure {
    Stat stat;
    QString label;
    QString value;  // "0" when missing
};
QList<StatFigure> statFigures(const QJsonObject& user);

// The row under the account card: the donation row, the membership row or nothing.
struct MembershipRow {
    enum class Kind { None, Donate, Vip };
    Kind kind = Kind::None;
    QString title;
    QString trailing;
    bool member = false;
};
MembershipRow membershipRow(const QString& mode, bool enabled, const std::optional<QJsonObject>& status);

// The shortcut grid at an inner width: 8 columns of ratio 1.7 above 800, else 4 of 1.25.
struct GridPlan {
    int columns;
    double ratio;
};
GridPlan gridPlan(int width);

// The review state tag of a submission.
struct StatusTag {
    QString text;
    QRgb fill;  // 0 for C.ink3
};
// White when it reads on `fill` (4.5:1), else the dark ink.
QRgb inkOn(QRgb fill);
StatusTag submissionTag(const QString& status);
// "repo_url", else "homepage", else "".
QString submissionLink(const QJsonObject& submission);
// "站长回复：" and the note, or "" without one.
QString adminNote(const QJsonObject& submission);

// The whole part of "unread_count", 0 when absent or not above 0.
int unreadReplies(const QJsonObject& comment);
// The app a comment was written on, as an app card reads it.
QJsonObject commentApp(const QJsonObject& comment);

}  // namespace me
