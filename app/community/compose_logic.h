#pragma once

#include "community/topic_boards.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the compose sheet apart from its widgets: the boards offered, the checks
// before sending, the bodies sent, picture links and picked files, and the repository
// address that the GitHub autofill reads.
namespace compose {

inline constexpr int kMaxImages = 9;
inline constexpr qint64 kMaxImageBytes = 1048576;
inline constexpr int kTitleMax = 60;
inline constexpr int kContentMax = 5000;
inline constexpr int kSummaryMax = 60;
inline constexpr int kIntroMax = 3000;

const QStringList& categories();
const QStringList& platforms();
QString defaultCategory();

// The signed-in user's map says "is_admin": true.
bool isAdmin(const std::optional<QJsonObject>& user);
// The board the sheet starts on: chat for none, and for the notice board unless the user
// is an administrator.
QString initialBoard(const QString& given, bool admin);
// The boards a post may go to, in table order: never the project board, the notice board
// only for administrators.
QList<Board> postBoards(bool admin);

struct Post {
    QString board;
    QString title;
    QString content;
    QStringList images;
};

struct Project {
    QString repo;
    QString name;
    QString summary;
    QString intro;
    QString homepage;
    QString category;
    QStringList platforms;
    QStringList images;
};

// The toast of the first failing check, none when the form may be sent. Lengths count
// UTF-16 code units of the trimmed texts.
std::optional<QString> problem(const Post& post);
std::optional<QString> problem(const Project& project);
// The bodies of POST "/topics", texts trimmed.
QJsonObject body(const Post& post);
QJsonObject body(const Project& project);

// A whole link (trimmed) to a picture on the web.
bool isImageLink(const QString& text);

// What becomes of one picked file, with `listed` pictures already in the list.
enum class PickStep { Drop, Skip, Upload };
PickStep pickStep(int listed, qint64 size);
QString skippedText(int skipped);

// "owner/name" of the first repository address on the GitHub web host (`webHost`, with its
// port when it has one) in the text, without a trailing ".git"; none when there is none.
std::optional<QString> repoKey(const QString& text, const QString& webHost);
// The status line after GitHub answered for a repository.
QString readText(const QJsonObject& repo);
// The repository's description as a summary: its first 60 code units, never cutting a
// character in two.
QString summaryOf(const QString& description);

}  // namespace compose
