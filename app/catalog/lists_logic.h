#pragma once

#include "core/qs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The rules of the app lists and the category tiles, apart from their screens.
namespace lists {

inline constexpr int kLocalStep = 30;      // rows added per step of a local list
inline constexpr int kPerPage = 20;        // rows per server page
inline constexpr int kMoreDistance = 600;  // more rows when the end is this near
inline constexpr int kWide = 900;
inline constexpr int kGridColumns = 3;
inline constexpr int kGridCell = 119;
inline constexpr int kGap = 12;
// A grid card narrower than this cuts app names to a few letters.
inline constexpr int kGridCardMin = 340;

// The columns of a list `contentWidth` wide: one below the wide width, else as many of
// kGridColumns as keep each card at least kGridCardMin wide, never fewer than two.
int listColumns(int pageWidth, int contentWidth);

struct SortChip {
    const char* key;
    const char* label;
};
// The sort chips, in their order.
inline constexpr SortChip kSortChips[] = {
    {"", "最新上架"}, {"downloads", "下载最多"}, {"stars", "Star 最多"}, {"updated", "最近更新"}};

bool has(const QueryPairs& query, const QString& key);
QString value(const QueryPairs& query, const QString& key);
// The query carries a ranking name.
bool isRank(const QueryPairs& query);
// A key that the local index cannot answer.
bool needsServer(const QueryPairs& query);

// The request path of a page: the ranking for a ranking, else "/apps" with the query's own
// keys first, then sort, page and per_page.
QString path(const QueryPairs& query, const QString& sort, int page);

// The app field a sort key orders by.
QString sortField(const QString& sort);
struct SortKey {
    bool number = false;
    double num = 0;
    QString text;  // "" when absent
    qint64 id = 0;
};
SortKey sortKey(const QJsonObject& app, const QString& field);
// Larger values first: as numbers when both are numbers, else as texts by character codes;
// ties by the larger id.
bool before(const SortKey& a, const SortKey& b);

// The apps of the index that the list shows, collected by id (a later duplicate takes the
// earlier one's place) and sorted. None when an entry's id is not an integer. This and
// prepare() may run on any thread.
std::optional<QList<QJsonObject>> localList(const QJsonArray& index, const QueryPairs& query,
                                            const QString& title, const QString& sort);

// Reads ahead what a list with this query and sort will ask of a fresh index, so that the
// work is done when the index arrives rather than when the user next taps a chip.
void prepare(const QJsonArray& index, const QueryPairs& query, const QString& sort);

// The "items" of a paged answer that are maps.
QList<QJsonObject> items(const QJsonValue& answer);
// The answer's "pages"; 1 when absent.
int pages(const QJsonValue& answer);
// `rows` followed by the items whose id is neither among the rows nor earlier in `items`.
QList<QJsonObject> appendNew(QList<QJsonObject> rows, const QList<QJsonObject>& items);

// Lays the fresh index's copies over the entries with the same id, in place; an entry
// that is updated loses its "submitted_by" first. Answers whether anything changed.
bool refreshEntries(QList<QJsonObject>& entries, const QJsonArray& fresh);

// --- categories ---
struct CategoryBlock {
    const char* head;
    const char* key;  // of the answer
    const char* tax;  // handed to the list
    bool os;          // platform tiles instead of folders
};
inline constexpr CategoryBlock kCategoryBlocks[] = {
    {"应用类", "apps", "apps", false}, {"项目类", "projects", "games", false}, {"按系统", "os", "os", true}};
inline constexpr int kMedium = 560;

// The records of one block of the categories answer: a list, or a map taken in the order
// of its keys (integer keys by number).
QList<QJsonObject> categoryRecords(const QJsonValue& block);
int categoryColumns(bool os, int width);

}  // namespace lists
