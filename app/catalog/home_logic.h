#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The rules of the home page, apart from its screen: which sections a home answer shows,
// the feed's requests and how fresh cards are laid over the ones shown.
namespace home {

inline constexpr int kWide = 900;
inline constexpr int kMedium = 560;
inline constexpr int kMaxWidth = 1180;
inline constexpr int kFeedPerPage = 20;
inline constexpr int kMoreDistance = 900;  // the next feed page is asked for this near the end
inline constexpr int kOfflineFeed = 60;    // apps of the local index when page 1 fails
inline constexpr int kTopDownloads = 5;
inline constexpr int kUnknownPages = 99;  // until an answer tells the real number

enum class Width { Narrow, Medium, Wide };
Width widthClass(int width);
int folderColumns(int width);
int feedColumns(int width);

// The maps of a list of the answer; a missing or null key is an empty list.
QList<QJsonObject> list(const QJsonObject& record, const QString& key);
// The notices whose trimmed text is not empty, untrimmed.
QStringList notices(const QJsonObject& record);
// The category folders: every entry but the one of slug "all".
QList<QJsonObject> categories(const QJsonObject& record);
// The first five of the download ranking.
QList<QJsonObject> topDownloads(const QJsonObject& record);

// "/apps?per_page=20&page=<page>&sort=downloads"
QString feedPath(int page);

// The key an app is known by in the feed: its id as text.
QString idOf(const QJsonObject& app);
// The apps whose id joins `seen` now, in order (repeats within `apps` dropped too).
QList<QJsonObject> takeUnseen(const QList<QJsonObject>& apps, QSet<QString>& seen);
// Cards by id; a later one with the same id wins.
QHash<QString, QJsonObject> byId(const QList<QJsonObject>& cards);
QHash<QString, QJsonObject> byId(const QJsonArray& cards);
// `entry` with the keys of `fresh` laid over it.
QJsonObject overlay(QJsonObject entry, const QJsonObject& fresh);
// Lays the fresh copies over the entries with their id; the positions that changed.
QList<int> patch(QList<QJsonObject>& entries, const QHash<QString, QJsonObject>& fresh);

}  // namespace home
