/*
 * Tests the catalogue lists at three levels: the plain functions of lists, the AppListState that
 * pages and refreshes a list, and the widgets AppListPage and CategoriesPage. A state test usually
 * saves an index, registers routes on the gateway's backend, then opens the list; that order
 * matters, because opening chooses between building the list from the saved index and asking the
 * server. Later steps go through more(), setSort() or a bump of Api's dataVersion, which stands
 * for a finished sync. Api, the worker pool and the toast queue are reached as shared instances,
 * the same ones the lists use.
 */
#include "catalog/lists.h"

#include "catalog/cards.h"
#include "catalog/cards_logic.h"
#include "catalog/lists_logic.h"
#include "catalog/lists_state.h"
#include "core/cache.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "demo/catalog.h"
#include "support/api_support.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "ui/cell_grid.h"
#include "ui/page_scroll.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include "core/workers.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace apitest;

// Lets QueryPairs be a column of the data tables below, which store their values by meta type. The
// macro has to stand at global scope and ahead of the first addColumn that names the type.
Q_DECLARE_METATYPE(QueryPairs)

namespace {

// Malformed text gives an empty object instead of an error, since fromJson then returns a null
// document. A typo in a fixture therefore shows up as missing fields, not as a parse failure.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Text whose top level is an object yields an empty array here, so the helper has to match the
// brackets of the fixture.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Keeps order and duplicates, so one comparison of the result checks membership, order and the
// absence of repeats together.
QList<qint64> ids(const QList<QJsonObject>& list) {
    QList<qint64> out;
    for (const QJsonObject& o : list) out << json::integer(o, "id");
    return out;
}

// Apps first..first+count-1, newest first by date and with downloads falling with the id.
QJsonArray apps(qint64 first, int count, const QString& type = QStringLiteral("app")) {
    // Example: apps(1, 3) gives ids 1, 2, 3 dated one, two and three minutes past midnight, with
    // 999, 998 and 997 downloads. Newest first is 3, 2, 1 while most downloads first is 1, 2, 3,
    // so a list sorted by the wrong key is caught at its first row.
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const qint64 id = first + i;
        out.append(QJsonObject{
            {"id", id},
            {"title", QStringLiteral("应用 %1").arg(id)},
            {"type", type},
            {"cats", QJsonArray{"办公"}},
            {"date", QDateTime(QDate(2024, 1, 1), QTime()).addSecs(id * 60).toString(Qt::ISODate)},
            {"downloads", double(1000 - id)}});
    }
    return out;
}

// The page count is given freely and need not agree with the number of items; the ranking tests
// use that to send counts a ranking has to ignore.
QJsonObject paged(const QJsonArray& items, int pages) {
    return QJsonObject{{"items", items}, {"pages", pages}};
}

// Waits for the write to finish, so that a list opened on the next line already finds this index
// in the cache. An empty array leaves no app that could match a category, which is how the paging
// tests force a list onto the server.
void saveIndex(const QJsonArray& index) {
    await(Api::I()._save(QString::fromLatin1(Cache::kIndexKey), index));
}

// Searches the whole subtree and returns null when nothing matches, so the result can be tested
// directly for presence or absence inside a QTRY_VERIFY.
template <class W>
W* child(QWidget* in, const char* name) {
    return in->findChild<W*>(QLatin1String(name));
}

// The text of the list's empty state, "" while there is none.
QString emptyText(QWidget* page) {
    // Hidden empty states are passed over, so a widget that exists but is not shown counts as no
    // empty state.
    for (auto* e : page->findChildren<Empty*>(QStringLiteral("appListEmpty")))
        if (e->isVisible()) return e->textLabel()->text();
    return {};
}

// Sends a press and a release to the middle of the widget, so its own mouse handling runs just as
// for a user.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// An open list state whose scroll offset the test sets.
struct Opened {
    std::unique_ptr<AppListState> state;
    double offset = 0;

    // The offset source is installed before open(), so the state can ask for the scroll position
    // from its first moment on. A test that wants a scrolled list just assigns offset.
    Opened(QString title, QueryPairs query) {
        state = std::make_unique<AppListState>(std::move(title), std::move(query));
        // The lambda holds this, so an Opened has to stay where it was built for as long as its
        // state lives.
        state->setOffsetSource([this] { return offset; });
        state->open();
    }
    // True once loading is over and there is something to show: at least one row, or a failure,
    // which adds 1 to the sum. A list that loaded with no rows and no error does not count as
    // settled, so tests of empty answers have to wait for something else.
    bool settled() const { return !state->loading() && state->rowCount() + state->failure().has_value() > 0; }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name; QFETCH must use the column's exact name and type. A plain QCOMPARE right
// after an action claims that the effect is immediate, while the QTRY_ forms run the event loop
// until the condition holds or time runs out. Swapping one for the other changes what is being
// promised.
class TestLists : public bvtest::GatewayTest {
    Q_OBJECT

private Q_SLOTS:
    // ---------------------------------------------------------------- rules

    void path_data() {
        QTest::addColumn<QueryPairs>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("category") << QueryPairs{{"tax", "apps"}, {"term", "office"}} << "" << 1
                                  << "/apps?tax=apps&term=office&page=1&per_page=20";
        // The sort inside the query is removed rather than overwritten in place: "downloads" stood
        // first, yet "stars" comes out after tax. Without the removal the path would carry two
        // sort values.
        QTest::newRow("the query's sort makes way for the current one")
            << QueryPairs{{"sort", "downloads"}, {"tax", "apps"}} << "stars" << 2
            << "/apps?tax=apps&sort=stars&page=2&per_page=20";
        QTest::newRow("empty query") << QueryPairs{} << "" << 3 << "/apps?page=3&per_page=20";
        QTest::newRow("type and sort") << QueryPairs{{"type", "game"}, {"sort", "downloads"}} << "downloads"
                                       << 1 << "/apps?type=game&sort=downloads&page=1&per_page=20";
        // Reordering keys would give the same request a different path, so the order of the query
        // is part of the contract. The space in "a b" is written as a plus sign.
        QTest::newRow("other keys keep their order and encoding")
            << QueryPairs{{"q", "a b"}, {"type", "app"}} << "updated" << 1
            << "/apps?q=a+b&type=app&sort=updated&page=1&per_page=20";
        QTest::newRow("empty values left out") << QueryPairs{{"type", ""}, {"tax", "os"}, {"term", "windows"}}
                                               << "" << 4 << "/apps?tax=os&term=windows&page=4&per_page=20";
        // A ranking has its own endpoint and a fixed limit of 50, so page 5 and the sort "stars"
        // leave no trace in the path.
        QTest::newRow("ranking ignores page and sort")
            << QueryPairs{{"rank", "trend"}, {"sort", "stars"}} << "stars" << 5 << "/rank?by=trend&limit=50";
        QTest::newRow("ranking name encoded")
            << QueryPairs{{"rank", "a&b"}} << "" << 1 << "/rank?by=a%26b&limit=50";
    }
    void path() {
        QFETCH(QueryPairs, query);
        QFETCH(QString, sort);
        QFETCH(int, page);
        QFETCH(QString, path);
        QCOMPARE(lists::path(query, sort, page), path);
    }

    void localFilterSort_data() {
        QTest::addColumn<QueryPairs>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<qint64>>("expected");
        // App 2 occurs twice, dated 2024-04-01 and later 2024-05-03. With the later record the
        // order is 2, 3, 1 and then 4, which has no date; had the first record been kept, app 2
        // would come after 1.
        QTest::newRow("newest by date text, a later duplicate replaces the first")
            << QueryPairs{} << "新上架"
            << "" << QList<qint64>{2, 3, 1, 4};
        // The counts are 9, 10, 10 and 100 for apps 1 to 4. Compared as texts "9" would come
        // first; as numbers 100 leads, 3 goes before 2 on the tie, and 9 is last.
        QTest::newRow("downloads as numbers, ties by the larger id")
            << QueryPairs{} << "x"
            << "downloads" << QList<qint64>{4, 3, 2, 1};
        // App 3 has the text "12" against the numbers 5, 5 and 7 of the others. As texts "7" and
        // "5" both sort above "12", so app 3 ends last although 12 is the largest number.
        QTest::newRow("a number against a text compares texts") << QueryPairs{} << "x"
                                                                << "stars" << QList<qint64>{4, 2, 1, 3};
        // The sort key "updated" reads the field "modified". Apps 3 and 4 lack it, tie as empty
        // texts behind the dated ones, and are then ordered by the larger id.
        QTest::newRow("updated: absent counts as empty text") << QueryPairs{} << "x"
                                                              << "updated" << QList<qint64>{2, 1, 4, 3};
        QTest::newRow("unknown sort key sorts by date") << QueryPairs{} << "x"
                                                        << "views" << QList<qint64>{2, 3, 1, 4};
        // The match is made on the title shown to the user, not on the query's term: "whatever"
        // matches nothing in the index, yet "OFFICE" finds "Office" and "office". App 3 also has
        // the category but is a game, so the apps taxonomy leaves it out.
        QTest::newRow("category by title, any letter case, apps only")
            << QueryPairs{{"tax", "apps"}, {"term", "whatever"}} << "OFFICE"
            << "" << QList<qint64>{2, 1};
        QTest::newRow("games taxonomy") << QueryPairs{{"tax", "games"}} << "office"
                                        << "" << QList<qint64>{3};
        QTest::newRow("platforms") << QueryPairs{{"tax", "os"}} << "Windows"
                                   << "" << QList<qint64>{3, 1};
        QTest::newRow("type") << QueryPairs{{"type", "game"}} << "x"
                              << "" << QList<qint64>{3};
        QTest::newRow("nothing carries it") << QueryPairs{{"tax", "apps"}} << "游戏"
                                            << "" << QList<qint64>{};
    }
    void localFilterSort() {
        QFETCH(QueryPairs, query);
        QFETCH(QString, title);
        QFETCH(QString, sort);
        QFETCH(QList<qint64>, expected);
        // One index serves all rows of the table. The entries "junk" and 42 are not objects and
        // have to be skipped without making the build fail, in contrast to a bad id in an app that
        // is kept.
        const QJsonArray index = arr(R"([
            {"id":1,"type":"app","cats":["Office"],"os":["windows"],"date":"2024-05-01 10:00:00",
             "downloads":9,"stars":5,"modified":"2024-06-01"},
            {"id":2,"type":"app","cats":["office","影音"],"os":["linux"],"date":"2024-04-01 10:00:00",
             "downloads":10,"stars":5,"modified":"2024-06-03"},
            "junk", 42,
            {"id":3,"type":"game","cats":["Office"],"os":["Windows"],"date":"2024-05-02 10:00:00",
             "downloads":10,"stars":"12"},
            {"id":4,"type":"app","cats":["图像"],"os":["macos"],"downloads":100,"stars":7},
            {"id":2,"type":"app","cats":["office","影音"],"os":["linux"],"date":"2024-05-03 10:00:00",
             "downloads":10,"stars":5,"modified":"2024-06-03","title":"later"}
        ])");
        const auto list = lists::localList(index, query, title, sort);
        QVERIFY(list);
        QCOMPARE(ids(*list), expected);
        // The ids alone cannot tell which copy of app 2 survived, so its title is checked wherever
        // the filter lets it through.
        for (const QJsonObject& app : *list)
            if (json::integer(app, "id") == 2) QCOMPARE(json::str(app, "title"), QString("later"));
    }

    void listsBuiltOnWorkersMatchTheUiThreads() {
        // Lists over two indexes at once, as after a sync while another list is still made:
        // the tables read from each index are never mixed up.
        QJsonArray other = apps(1, 300);
        // This app exists in just one of the two indexes and has the most downloads, 5000 against
        // 999 at best. It must therefore head the downloads list of that index, and its presence
        // anywhere else would betray tables mixed between indexes.
        other.append(
            QJsonObject{{"id", 9999}, {"type", "app"}, {"cats", QJsonArray{"办公"}}, {"downloads", 5000}});
        const QJsonArray indexes[2] = {apps(1, 300, "game"), other};
        const QueryPairs queries[2] = {{{"tax", "apps"}}, {{"type", "game"}}};
        const QString sorts[2] = {"downloads", ""};
        QList<std::optional<QList<QJsonObject>>> expected;
        // The three bits of i pick the index, the query and the sort, so 0 to 7 cover all eight
        // combinations. For example i = 1 means the second index, the apps taxonomy and the sort
        // by downloads.
        for (int i = 0; i < 8; ++i)
            expected << lists::localList(indexes[i % 2], queries[i / 2 % 2], "办公", sorts[i / 4]);
        QList<QFuture<std::optional<QList<QJsonObject>>>> made;
        // Four rounds queue 32 builds at once, alternating between the two indexes, so that builds
        // over different indexes can overlap. Result k belongs to combination k % 8.
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < 8; ++i)
                made << QtConcurrent::run(lists::localList, indexes[i % 2], queries[i / 2 % 2],
                                          QString("办公"), sorts[i / 4]);
        for (int k = 0; k < made.size(); ++k) QCOMPARE(made[k].result(), expected[k % 8]);
        QCOMPARE(ids(*expected[1]).first(), 9999);
        // A build that matches nothing still succeeds and holds an empty list: the first index
        // contains only games, so the apps taxonomy finds none. Failure would be an empty
        // optional, on which the arrow would not be allowed.
        QVERIFY(expected[0]->isEmpty());
    }

    void localBuildFailsOnIdsThatAreNotIntegers_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("builds");
        QTest::newRow("text") << R"("7")" << false;
        QTest::newRow("fraction") << "1.5" << false;
        QTest::newRow("absent") << "" << false;
        QTest::newRow("whole number") << "7" << true;
    }
    void localBuildFailsOnIdsThatAreNotIntegers() {
        QFETCH(QString, id);
        QFETCH(bool, builds);
        // The id column is raw JSON pasted into the record, which is why the text case carries its
        // own quotes. An empty column leaves the id key out altogether.
        const QString kept =
            id.isEmpty() ? R"({"type":"app"})" : QStringLiteral(R"({"id":%1,"type":"app"})").arg(id);
        // A filtered-out app with a bad id does not matter.
        const QByteArray text = ("[" + kept + R"(,{"id":"x","type":"game"}])").toUtf8();
        const auto list = lists::localList(QJsonDocument::fromJson(text).array(), {{"type", "app"}}, "t", "");
        QCOMPARE(list.has_value(), builds);
    }

    void pagedAnswers() {
        // A missing or null page count means a single page, and a count sent as text is still read
        // as a number.
        QCOMPARE(lists::pages(obj(R"({"items":[]})")), 1);
        QCOMPARE(lists::pages(obj(R"({"pages":null})")), 1);
        QCOMPARE(lists::pages(obj(R"({"pages":4})")), 4);
        QCOMPARE(lists::pages(obj(R"({"pages":"3"})")), 3);
        QCOMPARE(ids(lists::items(obj(R"({"items":[{"id":1},"x",{"id":2}]})"))), (QList<qint64>{1, 2}));
        // The second page repeats app 2 from the first and contains app 3 twice. Both kinds of
        // repeat are dropped, and the new app goes after the rows already there.
        const QList<QJsonObject> rows =
            lists::appendNew(lists::items(obj(R"({"items":[{"id":1},{"id":2}]})")),
                             lists::items(obj(R"({"items":[{"id":2},{"id":3},{"id":3}]})")));
        QCOMPARE(ids(rows), (QList<qint64>{1, 2, 3}));
    }

    void categoryBlocks() {
        QCOMPARE(lists::categoryRecords(arr(R"([{"name":"a"},"x",{"name":"b"}])")).size(), 2);
        // A block may also come as an object with numbered keys, which is read in numeric order.
        // Sorted as texts the keys would run 1, 10, 2 and give a, c, b.
        const auto fromMap =
            lists::categoryRecords(obj(R"({"10":{"name":"c"},"2":{"name":"b"},"1":{"name":"a"}})"));
        QStringList names;
        for (const QJsonObject& c : fromMap) names << json::str(c, "name");
        QCOMPARE(names, (QStringList{"a", "b", "c"}));
        QVERIFY(lists::categoryRecords(QJsonValue()).isEmpty());
        // The column count changes exactly at 560, and the flag takes one column off on both sides
        // of that width.
        QCOMPARE(lists::categoryColumns(false, 559), 3);
        QCOMPARE(lists::categoryColumns(false, 560), 4);
        QCOMPARE(lists::categoryColumns(true, 559), 2);
        QCOMPARE(lists::categoryColumns(true, 560), 3);
    }

    // ---------------------------------------------------------------- modes

    void modeChoice_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QueryPairs>("query");
        QTest::addColumn<QString>("request");  // "" = built locally
        QTest::newRow("new with an empty query") << "新上架" << QueryPairs{} << "";
        QTest::newRow("a category the index carries")
            << "Office" << QueryPairs{{"tax", "apps"}, {"term", "office"}} << "";
        QTest::newRow("a category nobody carries")
            << "Audio" << QueryPairs{{"tax", "apps"}, {"term", "audio"}}
            << "/apps?tax=apps&term=audio&page=1&per_page=20";
        QTest::newRow("a key the index cannot answer")
            << "Office" << QueryPairs{{"tax", "apps"}, {"term", "office"}, {"os", "linux"}}
            << "/apps?tax=apps&term=office&os=linux&page=1&per_page=20";
        QTest::newRow("a ranking") << "本周涨星" << QueryPairs{{"rank", "trend"}}
                                   << "/rank?by=trend&limit=50";
    }
    void modeChoice() {
        QFETCH(QString, title);
        QFETCH(QueryPairs, query);
        QFETCH(QString, request);
        // The arrow used on this reference is TestBackend's own operator, so route, count and last
        // act on what it returns, not on the reference itself.
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/(apps|rank)",
                       [](const dev::Request&) { return dev::Response::json(paged(apps(500, 3), 1)); });
        // The 40 generated apps carry a different category, so "Office" matches app 90 alone. Its
        // date in 2030 also puts it first in the list of new apps, which lets one check of the
        // first row serve both local cases.
        QJsonArray index = apps(1, 40);
        index.append(obj(R"({"id":90,"type":"app","cats":["office"],"date":"2030-01-01"})"));
        saveIndex(index);
        Opened o(title, query);
        QTRY_VERIFY(o.settled());
        QCOMPARE(o.state->isLocal(), request.isEmpty());
        if (request.isEmpty()) {
            QCOMPARE(backend->count("GET", "/(apps|rank)"), 0);
            // The new list holds 41 apps but shows its first 30, while the category list has just
            // the one match.
            QCOMPARE(o.state->rowCount(), title == "新上架" ? 30 : 1);
            QCOMPARE(json::integer(o.state->rows().first(), "id"), 90);
        } else {
            // The request is compared with its raw query, so key order and encoding are checked as
            // they went over the wire.
            const auto r = backend->last("GET", "/(apps|rank)");
            QVERIFY(r);
            QCOMPARE(r->apiPath() + "?" + r->rawQuery, request);
            QCOMPARE(ids(o.state->rows()), (QList<qint64>{500, 501, 502}));
        }
    }

    void badIdFallsBackToServer() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps",
                       [](const dev::Request&) { return dev::Response::json(paged(apps(500, 2), 1)); });
        // The id is a text, so the local build fails although the query is one the index could
        // answer. The state then has to leave local mode and ask the server.
        saveIndex(arr(R"([{"id":"1","type":"app","date":"2024"}])"));
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        QVERIFY(!o.state->isLocal());
        QCOMPARE(ids(o.state->rows()), (QList<qint64>{500, 501}));
    }

    // ---------------------------------------------------------------- local paging

    void localListShowsThirtyAtATime() {
        bvtest::TestBackend& backend = *_gateway.backend;
        saveIndex(apps(1, 67));
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        QCOMPARE(o.state->rowCount(), 30);
        QCOMPARE(o.state->rowMode(), QString("new"));
        QVERIFY(o.state->fullSummary());
        QCOMPARE(json::integer(o.state->rows().first(), "id"), 67);
        // More rows of a local list are there as soon as more() returns, so no waiting is needed.
        // The 67 apps come in steps of 30, 30 and 7.
        o.state->more();
        QCOMPARE(o.state->rowCount(), 60);
        QCOMPARE(o.state->nextPage(), 3);
        QVERIFY(!o.state->done());
        o.state->more();
        QCOMPARE(o.state->rowCount(), 67);
        QVERIFY(o.state->done());
        // Once the list is done a further call changes nothing.
        o.state->more();
        QCOMPARE(o.state->rowCount(), 67);
    }

    void freshIndexUpdatesRowsInPlace() {
        bvtest::TestBackend& backend = *_gateway.backend;
        QJsonArray index = apps(1, 3);
        QJsonObject first = index.at(2).toObject();
        first.insert("submitted_by", QJsonObject{{"id", 5}});
        index.replace(2, first);
        saveIndex(index);
        // The fresh copy of app 3 drops its submitter and is now the oldest, yet stays where it is.
        QJsonArray fresh = apps(1, 3);
        QJsonObject changed = fresh.at(2).toObject();
        changed.insert("title", "新名字");
        changed.insert("date", "2000-01-01T00:00:00");
        fresh.replace(2, changed);
        // The delay leaves time for the saved copy to be shown first. Without it the fresh index
        // could arrive before the first check, and an update in place would no longer be visible
        // as one.
        backend->route("GET", "/apps/index", [fresh](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", fresh}}).withDelay(150);
        });
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        QCOMPARE(ids(o.state->rows()), (QList<qint64>{3, 2, 1}));
        // Only the content of the row is replaced: sorted afresh, app 3 with its date in 2000
        // would move to the end. The fresh record takes the place of the old one as a whole, so a
        // field it lacks, such as the submitter, must not survive from the saved copy.
        QTRY_COMPARE(json::str(o.state->rows().first(), "title"), QString("新名字"));
        QCOMPARE(ids(o.state->rows()), (QList<qint64>{3, 2, 1}));
        QVERIFY(!o.state->rows().first().contains("submitted_by"));
    }

    void failedIndexRefreshKeepsTheList() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps/index",
                       [](const dev::Request&) { return dev::Response::error(500, "x"); });
        saveIndex(apps(1, 3));
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        // Waiting for the request proves that a refresh was really tried; otherwise unchanged rows
        // would say nothing about how its failure is treated.
        QVERIFY(backend->waitForRequests("GET", "/apps/index"));
        QTRY_COMPARE(ids(o.state->rows()), (QList<qint64>{3, 2, 1}));
    }

    // ---------------------------------------------------------------- server paging

    void serverPagingAddsOnlyNewApps() {
        bvtest::TestBackend& backend = *_gateway.backend;
        // Page 2 covers 15 to 34 and so repeats six apps of page 1, as happens when entries shift
        // between two requests. It adds 14 rows, 20 to 34 in total, and page 3 brings the last
        // five for 39.
        backend->route("GET", "/apps", [](const dev::Request& r) {
            const int page = r.queryValue("page").toInt();
            if (page == 1) return dev::Response::json(paged(apps(1, 20), 3));
            if (page == 2) return dev::Response::json(paged(apps(15, 20), 3));  // 15–20 again
            return dev::Response::json(paged(apps(35, 5), 3));
        });
        saveIndex({});
        Opened o("Audio", {{"tax", "apps"}, {"term", "audio"}});
        QTRY_VERIFY(o.settled());
        QCOMPARE(o.state->rowCount(), 20);
        QCOMPARE(o.state->nextPage(), 2);
        o.state->more();
        QTRY_COMPARE(o.state->rowCount(), 34);
        QCOMPARE(o.state->nextPage(), 3);
        QVERIFY(!o.state->done());
        QVERIFY(!o.state->loading());
        o.state->more();
        QTRY_VERIFY(o.state->done());
        QCOMPARE(o.state->rowCount(), 39);
        QList<qint64> expected;
        for (qint64 i = 1; i <= 39; ++i) expected << i;
        QCOMPARE(ids(o.state->rows()), expected);
        QCOMPARE(backend->count("GET", "/apps"), 3);
    }

    void failedPageKeepsRowsAndIsAskedAgain() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps", [](const dev::Request& r) {
            return dev::Response::json(paged(apps(r.queryValue("page").toInt() * 100, 20), 5));
        });
        saveIndex({});
        Opened o("Audio", {{"tax", "apps"}, {"term", "audio"}});
        QTRY_VERIFY(o.settled());
        // The spy is attached after the first page has loaded, so it counts failures of further
        // pages alone.
        QSignalSpy failed(o.state.get(), &AppListState::failed);
        // The scripted answer is used for one request, after which the route above answers again.
        // That makes the first try for page 2 fail and the second succeed.
        backend->script("GET", "/apps", dev::Response::error(503, "服务器开小差了"), 1);
        o.state->more();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QString("服务器开小差了"));
        QVERIFY(!o.state->loading());
        QCOMPARE(o.state->rowCount(), 20);
        QCOMPARE(o.state->nextPage(), 2);
        o.state->more();
        QTRY_COMPARE(o.state->rowCount(), 40);
        // The failed page was not counted as loaded, so both later requests ask for page 2. Moving
        // on to page 3 would leave a gap of 20 apps.
        const auto asked = backend->requests("GET", "/apps");
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(1).queryValue("page"), QString("2"));
        QCOMPARE(asked.at(2).queryValue("page"), QString("2"));
    }

    void firstPageFailureWithoutCopyShowsTheError() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps",
                       [](const dev::Request&) { return dev::Response::error(500, "列表暂时打不开"); });
        saveIndex({});
        Opened o("Audio", {{"tax", "apps"}, {"term", "audio"}});
        // It is the failure, not a row, that makes this list count as settled.
        QTRY_VERIFY(o.settled());
        QCOMPARE(o.state->failure().value_or(QString()), QString("列表暂时打不开"));
        QCOMPARE(o.state->rowCount(), 0);
    }

    void supersededPageIsDropped() {
        bvtest::TestBackend& backend = *_gateway.backend;
        // Ids tell where a row came from: page 2 unsorted starts at 200, page 1 by stars at 1100
        // and page 2 by stars at 1200. Only the unsorted page 2 is slow, so it comes back after
        // the list has been sorted anew.
        backend->route("GET", "/apps", [](const dev::Request& r) {
            const int page = r.queryValue("page").toInt();
            const qint64 base = r.queryValue("sort") == "stars" ? 1000 : 0;
            dev::Response answer = dev::Response::json(paged(apps(base + page * 100, 20), 5));
            return page == 2 && base == 0 ? answer.withDelay(200) : answer;
        });
        backend->route("GET", "/later",
                       [](const dev::Request&) { return dev::Response::json(QJsonObject()).withDelay(600); });
        saveIndex({});
        Opened o("Audio", {{"tax", "apps"}, {"term", "audio"}});
        QTRY_VERIFY(o.settled());
        o.state->more();
        QVERIFY(o.state->loading());
        o.state->setSort("stars");
        QTRY_VERIFY(o.settled());
        QCOMPARE(json::integer(o.state->rows().first(), "id"), 1100);
        // Well after the old page 2 has come back: it changed nothing.
        await(Api::I().get("/later", false));
        // The three requests are page 1, the page 2 that was overtaken, and page 1 by stars. The
        // old page must not add rows, and must not move nextPage either, or the next call would
        // skip page 2 of the new order.
        QCOMPARE(backend->count("GET", "/apps"), 3);
        QCOMPARE(o.state->rowCount(), 20);
        QCOMPARE(o.state->nextPage(), 2);
        QVERIFY(!o.state->loading());
        o.state->more();
        QTRY_COMPARE(o.state->rowCount(), 40);
        QCOMPARE(json::integer(o.state->rows().last(), "id"), 1219);
    }

    // ---------------------------------------------------------------- silent refresh

    void silentRules_data() {
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<bool>("moreLoaded");
        QTest::addColumn<bool>("resets");
        QTest::newRow("at the top") << false << false << true;
        QTest::newRow("scrolled down") << true << false << false;
        QTest::newRow("after more rows") << false << true << false;
    }
    void silentRules() {
        QFETCH(bool, scrolled);
        QFETCH(bool, moreLoaded);
        QFETCH(bool, resets);
        bvtest::TestBackend& backend = *_gateway.backend;
        saveIndex(apps(1, 40));
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        // The refresh that opening sets off has to be out before the route changes below, or it
        // could fetch the newer index itself and blur what the later bump does.
        QVERIFY(backend->waitForRequests("GET", "/apps/index"));
        if (moreLoaded) o.state->more();
        if (scrolled) o.offset = 120;
        // A sync brings a newer app.
        QJsonArray index = apps(1, 40);
        index.append(obj(R"({"id":77,"type":"app","date":"2031-01-01"})"));
        backend->route("GET", "/apps/index", [index](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", index}});
        });
        // The sync puts the newer index in place first; raising dataVersion afterwards is what
        // tells the open list about it.
        QVERIFY(await(Api::I().syncAllApps(true)));
        const int gen = o.state->generation();
        Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
        // The generation goes up at once when the list decides to rebuild, before the new rows
        // exist. That makes the decision visible without waiting, also in the cases where nothing
        // is meant to happen.
        QCOMPARE(o.state->generation(), resets ? gen + 1 : gen);
        // The rows stay shown while the new list is made.
        QCOMPARE(o.state->rowCount(), moreLoaded ? 40 : 30);
        QVERIFY(!o.state->loading());
        if (resets) QTRY_COMPARE(json::integer(o.state->rows().first(), "id"), 77);
        QCOMPARE(json::integer(o.state->rows().first(), "id"), resets ? 77 : 40);
        QCOMPARE(o.state->rowCount(), moreLoaded ? 40 : 30);
    }

    void supersededListsAreDropped_data() {
        QTest::addColumn<bool>("scrollsOn");
        QTest::newRow("a sort chip") << false;
        QTest::newRow("more rows") << true;
    }
    void supersededListsAreDropped() {
        // A quiet refresh whose list is still being made when the user taps another chip or
        // loads more rows never replaces what they asked for.
        QFETCH(bool, scrollsOn);
        bvtest::TestBackend& backend = *_gateway.backend;
        saveIndex(apps(1, 40));
        Opened o("新上架", {});
        QTRY_VERIFY(o.settled());
        QVERIFY(backend->waitForRequests("GET", "/apps/index"));
        // Waits until Api has the saved index in memory, so the sync below replaces a catalogue
        // that is already loaded.
        QTRY_COMPARE(Api::I().apps().size(), 40);
        QJsonArray index = apps(1, 40);
        // App 77 is the newest but has the fewest downloads. It would lead only the list of the
        // quiet refresh, so seeing it first at any moment means the overtaken list was shown.
        index.append(QJsonObject{{"id", 77}, {"type", "app"}, {"date", "2031-01-01"}, {"downloads", -5}});
        backend->route("GET", "/apps/index", [index](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", index}});
        });
        QVERIFY(await(Api::I().syncAllApps(true)));
        QList<qint64> firsts;
        // Records the first row after each change, since a wrong list that is shown briefly and
        // then replaced would escape a check of the final state.
        connect(o.state.get(), &AppListState::changed, o.state.get(), [&] {
            if (o.state->rowCount() > 0) firsts << json::integer(o.state->rows().first(), "id");
        });
        // The workers are held busy, so that the quiet refresh's list is surely not made yet.
        QThreadPool* pool = &workers::pool();
        // One task per worker thread blocks on the empty semaphore, so a list queued afterwards
        // cannot start until the release below. The tasks refer to this local semaphore, which has
        // to outlive them.
        QSemaphore held;
        for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([&held] { held.acquire(); });
        Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
        if (scrollsOn) {
            o.state->more();
            // More rows come from the list already made, so they appear even while no worker is
            // free.
            QCOMPARE(o.state->rowCount(), 40);
        } else {
            o.state->setSort("downloads");
        }
        // Releases one permit for each blocked task, so that none is left waiting.
        held.release(pool->maxThreadCount());
        QTRY_VERIFY(o.settled());
        QTRY_COMPARE(firsts.value(firsts.size() - 1), scrollsOn ? 40 : 1);
        // What a later turn of the event loop may still deliver is dropped as well.
        QVERIFY(QTest::qWaitFor([pool] { return pool->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        // Checked after the pool has gone idle and the pending events have been handled, when
        // nothing of the old refresh can still be on its way.
        QVERIFY(!firsts.contains(77));
        QCOMPARE(json::integer(o.state->rows().first(), "id"), scrollsOn ? 40 : 1);
    }

    void silentRefreshWaitsForLoading() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps", [](const dev::Request&) {
            return dev::Response::json(paged(apps(1, 20), 3)).withDelay(200);
        });
        saveIndex({});
        Opened o("Audio", {{"tax", "apps"}, {"term", "audio"}});
        // The delayed route keeps the first page in flight, so the data change below falls into a
        // running load. The refresh must not restart it, which the unchanged generation shows.
        QVERIFY(o.state->loading());
        const int gen = o.state->generation();
        Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
        QCOMPARE(o.state->generation(), gen);
        QTRY_VERIFY(o.settled());
    }

    void silentRefreshOfARanking() {
        bvtest::TestBackend& backend = *_gateway.backend;
        int answer = 0;
        // The handler reads answer anew on each request, so changing the variable later switches
        // the ranking from apps 1 to 3 to apps 100 to 102. The nine pages it reports are to be
        // ignored, as a ranking is done after one answer.
        backend->route("GET", "/rank", [&answer](const dev::Request&) {
            return dev::Response::json(paged(apps(answer == 0 ? 1 : 100, 3), 9));
        });
        Opened o("本周涨星", {{"rank", "trend"}});
        QTRY_VERIFY(o.settled());
        QVERIFY(o.state->done());
        QCOMPARE(ids(o.state->rows()), (QList<qint64>{1, 2, 3}));
        answer = 1;
        // Marks the cached catalogue pages as out of date, so that the refresh asks for the
        // ranking again and the change in the answer can be seen.
        await(Api::I()._markStale(CacheWhere::CataloguePages));
        const int gen = o.state->generation();
        Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
        // Nothing is cleared meanwhile, and the generation stays.
        QCOMPARE(o.state->rowCount(), 3);
        QCOMPARE(o.state->generation(), gen);
        QTRY_COMPARE(ids(o.state->rows()), (QList<qint64>{100, 101, 102}));
        QVERIFY(o.state->done());
    }

    // ---------------------------------------------------------------- the page

    void aCoveredListLoadsNoMore() {
        // A page above hides the list before it is laid out: its end looks near, yet it must
        // not take in the whole index row by row behind the page the user is reading.
        saveIndex(apps(1, 300));
        bvtest::Pane pane({1000, 700});
        auto* page = new AppListPage("新上架", {});
        pane.nav->push(page, noTransition());
        auto* cover = new QWidget;
        pane.nav->push(cover, noTransition());
        QTRY_COMPARE(page->rowWidgets().size(), 30);
        // Gives a wrongly triggered load many turns of the event loop to show itself; without them
        // the row count would be checked too early to prove anything.
        for (int turn = 0; turn < 100; ++turn) QCoreApplication::processEvents();
        QCOMPARE(page->state()->rowCount(), 30);
        // Shown again it is laid out and checks its end afresh.
        pane.nav->pop();
        QTRY_VERIFY(page->isVisible());
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        QCOMPARE(page->state()->rowCount(), 30);
        page->scroll()->verticalScrollBar()->setValue(page->scroll()->verticalScrollBar()->maximum());
        QTRY_COMPARE(page->state()->rowCount(), 60);
    }

    void newListPage() {
        bvtest::TestBackend& backend = *_gateway.backend;
        saveIndex(apps(1, 67));
        bvtest::Pane pane({1000, 700});
        auto* page = new AppListPage("新上架", {});
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(page->rowWidgets().size(), 30);
        // At 1000 px the page is past the 900 px breakpoint and lays its rows out as a grid.
        QVERIFY(page->isGrid());
        QCOMPARE(page->chips().size(), 4);
        QVERIFY(page->chips().first()->isSelected());
        auto* row = static_cast<AppRow*>(page->rowWidgets().first());
        const QJsonObject first = page->state()->rows().first();
        QCOMPARE(row->statsLabel()->text(), cards::appRowStats(first, "new"));
        QVERIFY(!row->rankLabel());
        QTRY_COMPARE(row->parentWidget()->height(), 119);

        // Near the end, 30 more; the end text once all are shown.
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        // Meant to be polled: the maximum grows as new rows are laid out, so a single jump may
        // stop short of the real end. Each poll scrolls to the current end and reports whether
        // enough rows exist.
        const auto scrolledTo = [&](int rows) {
            bar->setValue(bar->maximum());
            return page->rowWidgets().size() >= rows;
        };
        QTRY_VERIFY(scrolledTo(31));
        // One poll may load more than one step, so the exact count is left open. It has to be a
        // multiple of 30, or 67 with a remainder of 7.
        QCOMPARE(page->state()->rowCount() % 30, page->state()->rowCount() == 67 ? 7 : 0);
        QTRY_VERIFY(scrolledTo(67));
        QCOMPARE(page->rowWidgets().size(), 67);
        QTRY_VERIFY(child<ElidedLabel>(page, "appListEnd"));
        QVERIFY(!child<QWidget>(page, "appListSpinner"));

        // Another sort jumps to the top and orders by downloads; rows leave mode "new".
        tap(page->chips().at(1));
        QCOMPARE(bar->value(), 0);
        QTRY_COMPARE(page->rowWidgets().size(), 30);
        QCOMPARE(page->state()->sort(), QString("downloads"));
        QVERIFY(page->chips().at(1)->isSelected());
        QVERIFY(!page->chips().first()->isSelected());
        // Downloads fall with the id, so app 1 with 999 leads here, where app 67 led by date.
        QCOMPARE(json::integer(page->state()->rows().first(), "id"), 1);
        row = static_cast<AppRow*>(page->rowWidgets().first());
        QCOMPARE(row->statsLabel()->text(), cards::appRowStats(page->state()->rows().first(), ""));
        // Tapping the chosen chip again does nothing.
        const int gen = page->state()->generation();
        tap(page->chips().at(1));
        QCOMPARE(page->state()->generation(), gen);
    }

    void rankingPage() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/rank",
                       [](const dev::Request&) { return dev::Response::json(paged(apps(1, 50), 7)); });
        bvtest::Pane pane({800, 700});
        auto* page = new AppListPage("本周涨星", {{"rank", "trend"}});
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(page->rowWidgets().size(), 50);
        QVERIFY(page->chips().isEmpty());
        QVERIFY(!page->isGrid());
        auto* row = static_cast<AppRow*>(page->rowWidgets().at(0));
        QVERIFY(row->rankLabel());
        QCOMPARE(row->rankLabel()->text(), QString("1"));
        // The rank follows the position in the list, from 1 to 50, without a break.
        QCOMPARE(static_cast<AppRow*>(page->rowWidgets().at(49))->rankLabel()->text(), QString("50"));
        QTRY_VERIFY(child<ElidedLabel>(page, "appListEnd"));
        QCOMPARE(backend->count("GET", "/rank"), 1);
        // A ranking comes from the server in one request and has no need of the index, so none is
        // fetched.
        QCOMPARE(backend->count("GET", "/apps/index"), 0);
    }

    void pageStates() {
        bvtest::TestBackend& backend = *_gateway.backend;
        // The error is delayed so that the placeholders are on screen long enough to be counted.
        // Sorting by stars gets a successful but empty answer, which must lead to a different text
        // than the failure.
        backend->route("GET", "/apps", [](const dev::Request& r) {
            if (r.queryValue("sort") == "stars") return dev::Response::json(paged({}, 1));
            return dev::Response::error(500, "列表暂时打不开").withDelay(200);
        });
        saveIndex({});
        bvtest::Pane pane({700, 700});
        auto* page = new AppListPage("Audio", {{"tax", "apps"}, {"term", "audio"}});
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(page->findChildren<Skel*>().size(), 6);
        QTRY_COMPARE(emptyText(page), QString("列表暂时打不开"));
        QCOMPARE(page->findChildren<Skel*>().size(), 0);
        // The chips still work; an empty answer has its own text.
        tap(page->chips().at(2));
        QTRY_COMPARE(emptyText(page), QString("这里还没有内容"));
    }

    void furtherPageFailureToasts() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/apps", [](const dev::Request& r) {
            if (r.queryValue("page") == "2") return dev::Response::error(502, "第二页没来");
            return dev::Response::json(paged(apps(1, 20), 4));
        });
        saveIndex({});
        // The spy has to exist before the page is made, so that the first toast is not missed.
        QSignalSpy toasts(&ToastQueue::I(), &ToastQueue::started);
        bvtest::Pane pane({600, 500});
        auto* page = new AppListPage("Audio", {{"tax", "apps"}, {"term", "audio"}});
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(page->rowWidgets().size(), 20);
        // The scroll range exists only once the rows are laid out.
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        const auto scrolledToEnd = [&] {
            bar->setValue(bar->maximum());
            return !toasts.isEmpty();
        };
        QTRY_VERIFY(scrolledToEnd());
        // A slow machine may scroll again before the test looks, and each try toasts.
        for (const QList<QVariant>& toast : toasts) QCOMPARE(toast.first().toString(), QString("第二页没来"));
        QCOMPARE(page->rowWidgets().size(), 20);
        // The spinner remains after a failure because further pages are still due; the end text
        // would claim the list is complete.
        QVERIFY(child<QWidget>(page, "appListSpinner"));
    }

    void gridAtTheBreakpoint() {
        bvtest::TestBackend& backend = *_gateway.backend;
        saveIndex(apps(1, 12));
        bvtest::Pane pane({899, 700});
        auto* page = new AppListPage("办公", {{"tax", "apps"}, {"term", "office"}});
        pane.nav->push(page, noTransition());
        // The title matches the category of the generated apps, so all 12 rows come from the saved
        // index and no route is needed for them.
        QTRY_COMPARE(page->rowWidgets().size(), 12);
        QVERIFY(!page->isGrid());
        // The window and the navigation area are resized together, as the page takes its width
        // from the latter. One pixel more, from 899 to 900, has to turn the rows into a grid
        // without losing any.
        pane.window.resize(900, 700);
        pane.nav->setGeometry(0, 0, 900, 700);
        QTRY_VERIFY(page->isGrid());
        QCOMPARE(page->rowWidgets().size(), 12);
        // Two columns until three cards of a readable width fit.
        QTRY_COMPARE(page->rowWidgets().at(2)->parentWidget()->y(), 119 + 12);
        QCOMPARE(page->rowWidgets().at(1)->parentWidget()->y(), 0);
        QVERIFY(page->rowWidgets().at(0)->parentWidget()->width() >= lists::kGridCardMin);
        pane.window.resize(1100, 700);
        pane.nav->setGeometry(0, 0, 1100, 700);
        // At 1100 px the third card moves up to the first line and the fourth starts the second,
        // 131 px down: a card of 119 and a gap of 12.
        QTRY_COMPARE(page->rowWidgets().at(2)->parentWidget()->y(), 0);
        QCOMPARE(page->rowWidgets().at(3)->parentWidget()->y(), 119 + 12);
        QVERIFY(page->rowWidgets().at(0)->parentWidget()->width() >= lists::kGridCardMin);
    }

    void listColumns_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("columns");
        // The widths sit on both sides of each change: 899 and 900 for the grid, 1075 and 1076 for
        // the third column, where the content grows from 1043 to 1044 px. The 2400 row shows that
        // the count is capped at three.
        QTest::newRow("narrow") << 899 << 1;
        QTest::newRow("wide, two") << 900 << 2;
        QTest::newRow("just under three") << 1075 << 2;
        QTest::newRow("three fit") << 1076 << 3;
        QTest::newRow("very wide stays three") << 2400 << 3;
    }
    void listColumns() {
        QFETCH(int, page);
        QFETCH(int, columns);
        // The page's content is its width less 16 px on each side.
        QCOMPARE(lists::listColumns(page, page - 32), columns);
    }

    void categoriesPage() {
        bvtest::TestBackend& backend = *_gateway.backend;
        // The answer mixes both forms a block may take, an array and an object with numbered keys,
        // and leaves the count out of two entries. Those still have to become tiles.
        backend->route("GET", "/categories", [](const dev::Request&) {
            return dev::Response::json(obj(R"({
                "apps":[{"name":"办公","slug":"office","count":3},{"name":"影音","slug":"media","count":2}],
                "projects":{"1":{"name":"AI","slug":"ai","count":1}},
                "os":[{"name":"Windows","slug":"windows","count":9},{"name":"Linux","slug":"linux"},
                      {"name":"macOS","slug":"macos"}]})"));
        });
        saveIndex(apps(1, 5));
        bvtest::Pane pane({559, 800});
        auto* page = new CategoriesPage;
        pane.nav->push(page, noTransition());
        // The built-in snapshot first, then the network's answer.
        QTRY_VERIFY(page->hasValue());
        QTRY_COMPARE(page->tiles("apps").size(), 2);
        QCOMPARE(page->tiles("projects").size(), 1);
        QCOMPARE(page->tiles("os").size(), 3);
        // Tiles in the first line share the top edge of the first tile, so counting them gives the
        // number of columns actually laid out.
        auto columnsOf = [](const QList<QWidget*>& tiles) {
            int n = 0;
            for (QWidget* t : tiles) n += t->y() == tiles.first()->y();
            return n;
        };
        QTRY_COMPARE(columnsOf(page->tiles("os")), 2);
        // The os block goes from two columns to three at 560 px, which agrees with the flagged
        // case of categoryColumns tested above.
        pane.window.resize(560, 800);
        pane.nav->setGeometry(0, 0, 560, 800);
        QTRY_COMPARE(columnsOf(page->tiles("os")), 3);
        QTRY_COMPARE(page->tiles("os").first()->height(), qRound(page->tiles("os").first()->width() / 2.7));

        tap(page->tiles("apps").first());
        // The cast in the condition waits for a page of the right type to be on top, which is what
        // permits the unchecked cast on the next line.
        QTRY_VERIFY(qobject_cast<AppListPage*>(pane.nav->top()));
        auto* list = static_cast<AppListPage*>(pane.nav->top());
        QCOMPARE(list->state()->title(), QString("办公"));
        // The tile passes its name on as the title and its slug as the term. Both matter, since
        // the index is searched by title and the server by term.
        QCOMPARE(list->state()->query(), (QueryPairs{{"tax", "apps"}, {"term", "office"}}));
    }

    void categoriesKeepSpinnerWithoutAnyCopy() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/categories",
                       [](const dev::Request&) { return dev::Response::error(500, "x"); });
        // Takes the built-in copy away for the length of this scope. As the request fails too, the
        // page has nothing to show and must go on waiting instead of presenting empty blocks.
        bvtest::NoSnapshots none;
        bvtest::Pane pane;
        auto* page = new CategoriesPage;
        pane.nav->push(page, noTransition());
        QVERIFY(backend->waitForRequests("GET", "/categories"));
        // A later request's answer comes after the failure has been handled.
        QVERIFY(failureOf(Api::I().get("/categories/none", false)));
        QVERIFY(child<QWidget>(page, "categoriesSpinner"));
        QVERIFY(!page->hasValue());
    }

    void demoBackendAnswersTheListPaths() {
        // Starts the gateway again with the demo catalogue behind it. The reference is taken
        // afterwards, so that it names the backend this start left in place.
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        bvtest::TestBackend& backend = *_gateway.backend;
        const QJsonObject office =
            await(Api::I().get("/apps?tax=apps&term=office&page=1&per_page=20", false)).toObject();
        QVERIFY(json::integer(office, "pages") >= 1);
        for (const QJsonValue& v : office.value("items").toArray()) {
            QCOMPARE(json::str(v.toObject(), "type"), QString("app"));
            QVERIFY(v.toObject().value("cats").toArray().contains("办公"));
        }
        const QJsonObject byDownloads =
            await(Api::I().get("/apps?sort=downloads&page=1&per_page=20", false)).toObject();
        const QJsonArray items = byDownloads.value("items").toArray();
        QCOMPARE(items.size(), 20);
        // Compares neighbours, which is enough to prove that the whole page falls by downloads.
        for (int i = 1; i < items.size(); ++i)
            QVERIFY(json::num(items.at(i - 1).toObject(), "downloads") >=
                    json::num(items.at(i).toObject(), "downloads"));
        const int pages = json::integer(byDownloads, "pages");
        QVERIFY(pages >= 3);
        // The last page announced must still hold something; a page count one too high would give
        // an empty page here.
        const QJsonObject last =
            await(Api::I().get(QStringLiteral("/apps?sort=downloads&page=%1&per_page=20").arg(pages), false))
                .toObject();
        QVERIFY(!last.value("items").toArray().isEmpty());
        const QJsonObject rank = await(Api::I().get("/rank?by=trend&limit=50", false)).toObject();
        // More than 20 items shows that the ranking goes by its own limit and not by the page size
        // of the other lists.
        QVERIFY(rank.value("items").toArray().size() <= 50);
        QVERIFY(rank.value("items").toArray().size() > 20);

        // Category counts follow the catalogue.
        const auto officeCount = [] {
            const QJsonObject cats = await(Api::I().get("/categories", false)).toObject();
            for (const QJsonValue& c : cats.value("apps").toArray())
                if (json::str(c.toObject(), "slug") == "office") return json::integer(c.toObject(), "count");
            // A count of -1 cannot be mistaken for a real one, so a missing category fails the
            // comparisons below.
            return qint64(-1);
        };
        const qint64 before = officeCount();
        // The count on the category tile and the total of the list behind it have to agree.
        QCOMPARE(before, json::integer(office, "total"));
        {
            // The catalogue is changed under the demo's mutex. The inner block gives the lock back
            // before the next request, whose handler may need the same mutex.
            std::lock_guard g(backend->demo()->mutex());
            dev::catalogOf(*backend->demo())
                .changeApp(QJsonObject{{"id", 990001}, {"type", "app"}, {"cats", QJsonArray{"办公"}}});
        }
        // The added app has an id of its own, so it raises the count by exactly one, which also
        // shows that counts are worked out anew and not kept from the first request.
        QCOMPARE(officeCount(), before + 1);
    }
};

// Supplies main() and runs the slots of the class. The moc output is included afterwards because
// the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestLists)
#include "test_lists.moc"
