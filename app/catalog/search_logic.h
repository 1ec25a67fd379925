#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The rules of the search overlay that need no screen: the history, reading the server's
// pages, merging them with local matches, the offline match, and the filter and sort.
namespace search {

inline constexpr int kHistoryKeep = 12;
inline constexpr int kHistoryShown = 8;
inline constexpr int kPerPage = 50;
inline constexpr int kMaxPages = 50;
inline constexpr int kRowStep = 10;
inline constexpr int kDebounceMs = 350;
// Rows grow when less than this is left below the visible part of the list.
inline constexpr int kGrowBelow = 90;
inline constexpr int kGithubLimit = 5;

QString allPlatforms();
// The name the store shows for a platform key ("web" is "网页"); an unknown key as it is.
QString platformLabel(const QString& platform);

enum class Sort { Relevance, Downloads, Updated };
// "相关度", "下载最多", "最近更新", in this order.
QStringList sortLabels();
QString sortLabel(Sort sort);

// --- history ---
// The stored JSON text as a list of texts; anything but a JSON list gives an empty list.
QStringList parseHistory(const QString& stored);
// `q` in front, other copies of it dropped, at most kHistoryKeep entries.
QStringList pushHistory(QStringList history, const QString& q);
QString historyText(const QStringList& history);

// --- the server's answers ---
struct Page {
    int pages = 1;  // clamped to 1..kMaxPages
    qint64 total = 0;
    QJsonArray items;
};
// None for an answer that is not a map or whose "items" is not a list.
std::optional<Page> readPage(const QJsonValue& answer);

// A result with the keys that searching, filtering and sorting read, taken out of the
// record once.
struct Entry {
    QJsonObject record;
    QString id;      // text form; "" when absent
    QStringList os;  // the texts of "os"
    double downloads = 0;
    QString modified;  // text form
    QString title;     // lower case; only for records of the catalogue index
    QString summary;   // lower case; only for records of the catalogue index

    static Entry of(QJsonObject record, bool texts = false);
};

// The catalogue index made ready for searching: reading a record's keys costs more than
// matching them, so it is done once for all the keystrokes of a search.
class LocalIndex {
public:
    explicit LocalIndex(const QJsonArray& index);
    const std::vector<Entry>& entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
};

// Search results keyed by "id" in the order each id was first seen; a later record with
// the same id replaces the earlier one in its place.
class Collected {
public:
    // The maps among `items`, in order.
    void addPage(const QJsonArray& items);
    // Index records whose title and summary, joined by a space, contain `q` (ignoring
    // case), for ids not yet held.
    void topUp(const LocalIndex& index, const QString& q);
    qsizetype size() const { return _entries.size(); }
    const QList<Entry>& entries() const { return _entries; }

private:
    QHash<QString, qsizetype> _at;
    QList<Entry> _entries;
};

// Index records whose title or whose summary contains `q` (ignoring case), in index order.
QList<Entry> offlineMatches(const LocalIndex& index, const QString& q);

// "全部平台", then every distinct non-empty text of the results' "os" lists in order of
// first appearance.
QStringList platforms(const QList<Entry>& results);
// The records on `platform` ("全部平台": all), sorted; equal keys keep their order.
QList<QJsonObject> filterSort(const QList<Entry>& results, const QString& platform, Sort sort);

// The hot words of a suggest answer, each as text.
QStringList hotWords(const QJsonValue& answer);
// The repository maps of a GitHub search answer; none for an answer that is not a map.
std::optional<QList<QJsonObject>> githubItems(const QJsonValue& answer);

}  // namespace search
