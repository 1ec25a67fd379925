/*
 * Checks the catalogue search on three levels: the plain rules for history, pages, merging and
 * sorting, then SearchOverlayState driven by direct calls, then the SearchOverlay widget driven by
 * simulated clicks and keys. A networked test creates a TestBackend, usually calls initApi(), puts
 * the index, preferences and routes in place and only then searches, since a search reads all of
 * these as it runs. The Api instance, the mascot's clock and the time scale belong to the whole
 * process, so init() and cleanup() set them around each test. Tests that act in the middle of a
 * search keep the running task, change the state while an answer is delayed, and await the task
 * afterwards.
 */
#include "catalog/search.h"

#include "catalog/search_logic.h"
#include "catalog/search_state.h"
#include "core/cache.h"
#include "core/json.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "mascot/cat_talk.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace apitest;

namespace {

// Builds one app record. The fixed fields go in last, so an id or title in more is overwritten. An
// empty summary leaves the key out altogether, which lets tests cover records that have no
// summary.
QJsonObject app(qint64 id, const QString& title, const QString& summary = {}, QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("title", title);
    if (!summary.isEmpty()) more.insert("summary", summary);
    return more;
}

// Reduces records to their ids in list order, so one comparison checks order, number and repeats
// together.
QList<qint64> ids(const QList<QJsonObject>& list) {
    QList<qint64> out;
    for (const QJsonObject& o : list) out << json::integer(o, "id");
    return out;
}

QList<qint64> ids(const QList<search::Entry>& list) {
    QList<qint64> out;
    for (const search::Entry& e : list) out << json::integer(e.record, "id");
    return out;
}

// Makes count apps with consecutive ids from first: items(200, 3) gives 200, 201 and 202. Every
// title contains 播放器; a count of 0 gives an empty array.
QJsonArray items(qint64 first, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(app(first + i, QStringLiteral("播放器 %1").arg(first + i)));
    return out;
}

using PageAnswer = std::function<dev::Response(int page, const QString& q)>;

// Routes GET /apps to a callback that sees only the page number and the query. The callback is
// copied into the route, so a temporary lambda may be passed, but anything it captures by
// reference must outlive the requests. A page that is missing or not a number arrives as 0. Tests
// that call this twice rely on the later callback taking over.
void serveSearch(bvtest::TestBackend& backend, PageAnswer answer) {
    backend->route("GET", "/apps", [answer](const dev::Request& r) {
        return answer(r.queryValue("page").toInt(), r.queryValue("q"));
    });
}

// The catalogue index the local searches read.
void saveIndex(const QJsonArray& index) {
    // Waits until the write is done, so that a search started on the next line cannot read an
    // older index. The callers run initApi() first.
    await(Api::I()._save(QString::fromLatin1(Cache::kIndexKey), index));
}

// The shown widgets of that name: a rebuilt section's old widgets linger hidden for a turn.
template <class W>
QList<W*> shown(QWidget* in, const char* name) {
    // isVisibleTo() asks whether the widget would show if its ancestor did, so this also works
    // while the window itself is not on screen.
    QList<W*> out;
    for (W* w : in->findChildren<W*>(QLatin1String(name)))
        if (w->isVisibleTo(in)) out << w;
    return out;
}

// The first shown widget of that name, or nullptr when there is none, because value(0) of an empty
// pointer list is null. Tests use the null both to wait for a widget and to prove its absence;
// check it first wherever the widget may be missing.
template <class W>
W* child(QWidget* in, const char* name) {
    return shown<W>(in, name).value(0);
}

// Clicks the middle of the widget. It must not be null and must already have its laid-out size, or
// the point is not the middle the user would see.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Reads the chip captions in order. A null box gives an empty list, so a retrying comparison can
// start before the section has been built; value(0) is then just an empty string.
QStringList chipTexts(QWidget* box) {
    QStringList out;
    if (!box) return out;
    for (auto* chip : shown<Brutal>(box, "searchChip"))
        if (auto* l = chip->findChild<ElidedLabel*>()) out << l->text();
    return out;
}

}  // namespace

// Qt Test runs the private slots in order; a slot with a _data twin runs once for each row of that
// table. The only state kept from one test to the next is _now, which moves forward and never
// back.
class TestSearch : public QObject {
    Q_OBJECT
    QDateTime _now = QDateTime(QDate(2031, 5, 6), QTime(9, 0));

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Runs before each test and also before each data row, so every row starts with a new Api and
    // a later hour: 10:00 for the first run, 11:00 for the second.
    void init() {
        freshApi();
        // Tests that need to catch the typing timer while it is running set the scale back to 1
        // themselves.
        timescale::set(0);
        // The mascot's cool-down spans the process: every test talks an hour later.
        _now = _now.addSecs(3600);
        // The lambda reads _now at the time of each call, so it follows the advance made above. It
        // holds this, which is why cleanup() takes it out again.
        CatTalk::setClock([this] { return _now; });
    }
    // Runs after a failed test too, so a test that stops halfway cannot leave its clock or time
    // scale to the next one.
    void cleanup() {
        CatTalk::setClock({});
        timescale::set(1);
    }
    // Drops the Api left by the last test while the application object still exists.
    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- rules
    void historyText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("history");
        QTest::newRow("absent") << "[]" << QStringList{};
        QTest::newRow("list") << R"(["vlc","播放器"])" << QStringList{"vlc", "播放器"};
        // Numbers in the stored list are turned into text rather than dropped: 5 becomes "5" and
        // 2.5 becomes "2.5".
        QTest::newRow("numbers as text") << R"(["a",5,2.5])" << QStringList{"a", "5", "2.5"};
        // Valid JSON of the wrong shape ends the same way as broken JSON: an empty history, not an
        // error.
        QTest::newRow("a map") << R"({"0":"vlc"})" << QStringList{};
        QTest::newRow("broken") << R"(["vlc")" << QStringList{};
        QTest::newRow("not json") << "vlc" << QStringList{};
    }
    void historyText() {
        QFETCH(QString, stored);
        QFETCH(QStringList, history);
        QCOMPARE(search::parseHistory(stored), history);
        // Writing and reading must be inverse for every row, the empty list included; otherwise a
        // history would change each time it is saved.
        QCOMPARE(search::parseHistory(search::historyText(history)), history);
    }

    // Pushing 1 to 14 leaves 14 down to 3, as the two oldest words fall out at the limit of
    // twelve. Pushing 9, which is already in the list, moves it to the front instead of adding a
    // copy, so nothing else is pushed out.
    void historyKeepsTwelveNewestFirst() {
        QStringList h;
        for (int i = 1; i <= 14; ++i) h = search::pushHistory(h, QString::number(i));
        QCOMPARE(h.size(), 12);
        QCOMPARE(h.first(), QString("14"));
        QCOMPARE(h.last(), QString("3"));
        h = search::pushHistory(h, "9");
        QCOMPARE(h.size(), 12);
        QCOMPARE(h.mid(0, 3), (QStringList{"9", "14", "13"}));
        QCOMPARE(h.count("9"), 1);
    }

    // The page count is held between 1 and 50: absent, null, 0 and -3 all become 1, and 80 becomes
    // 50. Digits sent as text count as a number.
    void pageCounts_data() {
        QTest::addColumn<QJsonValue>("pages");
        QTest::addColumn<int>("count");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1;
        QTest::newRow("null") << QJsonValue() << 1;
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("-3") << QJsonValue(-3) << 1;
        QTest::newRow("3 as text") << QJsonValue("3") << 3;
        QTest::newRow("80") << QJsonValue(80) << 50;
    }
    void pageCounts() {
        QFETCH(QJsonValue, pages);
        QFETCH(int, count);
        QJsonObject answer{{"items", QJsonArray()}};
        // An undefined value stands for a missing key, while the null row really sends pages as
        // null. Both have to be read as one page.
        if (!pages.isUndefined()) answer.insert("pages", pages);
        const auto page = search::readPage(answer);
        QVERIFY(page);
        QCOMPARE(page->pages, count);
        QCOMPARE(page->total, 0);
    }

    // An answer is refused when it is not an object or when items is present but not a list. An
    // object without items is still a valid page, so the empty object passes.
    void malformedPages() {
        QVERIFY(!search::readPage(QJsonArray()));
        QVERIFY(!search::readPage(QJsonValue("x")));
        QVERIFY(!search::readPage(QJsonObject{{"items", "x"}}));
        QVERIFY(search::readPage(QJsonObject{}));
        QCOMPARE(search::readPage(QJsonObject{{"total", "7"}})->total, 7);
    }

    // Merging goes by id. The first page gives 1 and 2 and skips the text entry; the second adds 3
    // and brings 1 again, which keeps its first place but takes the newer record, hence the order
    // 1, 2, 3 with the title "a2".
    void collectedKeepsFirstPlaceAndTopsUpAfter() {
        search::Collected c;
        c.addPage(QJsonArray{app(1, "a"), "not a map", app(2, "b")});
        c.addPage(QJsonArray{app(3, "c"), app(1, "a2")});
        QCOMPARE(ids(c.entries()), (QList<qint64>{1, 2, 3}));
        QCOMPARE(json::str(c.entries().first().record, "title"), QString("a2"));

        const QJsonArray index{app(2, "Player two"), app(7, "Tool", "a PLAYER"), app(8, "Other"),
                               app(9, "MyPlayer"), app(10, "Edge", "player x")};
        // From the index, 2 matches but is already there and 8 does not match. 7 and 10 match by
        // summary and 9 in the middle of a word, all regardless of case, and they are appended in
        // index order after the server's results.
        c.topUp(search::LocalIndex(index), "player");
        QCOMPARE(ids(c.entries()), (QList<qint64>{1, 2, 3, 7, 9, 10}));
        // Title and summary are read joined by one space.
        search::Collected across;
        // "Video player" contains "o p" only across the joining space; "Videoplayer" does not
        // contain it at all.
        across.topUp(search::LocalIndex(QJsonArray{app(1, "Video", "player"), app(2, "Videoplayer")}), "o p");
        QCOMPARE(ids(across.entries()), (QList<qint64>{1}));
    }

    // Title and summary are tested separately and without regard to case: PLAYER finds 2 by title
    // and 4 by summary. The bare number in the index is skipped.
    void offlineMatchesTitleOrSummary() {
        const search::LocalIndex index(QJsonArray{app(1, "VLC", "万能播放器"), app(2, "mpv Player"),
                                                  app(3, "GIMP", "图像"), app(4, "Video", "player"),
                                                  QJsonValue(5)});
        QCOMPARE(ids(search::offlineMatches(index, "PLAYER")), (QList<qint64>{2, 4}));
        QCOMPARE(ids(search::offlineMatches(index, "播放")), (QList<qint64>{1}));
        // Unlike the top-up, the two texts are not joined.
        QCOMPARE(ids(search::offlineMatches(index, "o p")), (QList<qint64>{}));
    }

    void filterAndSort_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("relevance") << search::allPlatforms() << int(search::Sort::Relevance)
                                   << QList<qint64>{1, 2, 3, 4, 5};
        // App 3 has 900 downloads and app 5 has "12" as text, read as 12. Apps 1, 2 and 4 have
        // none and count as 0; they keep their given order, so the sort must be stable.
        QTest::newRow("downloads, absent as 0, ties kept")
            << search::allPlatforms() << int(search::Sort::Downloads) << QList<qint64>{3, 5, 1, 2, 4};
        // Newest first: June, March and January 2025, then December 2024. App 3 has a date without
        // a time and must still find its place; app 5 has no date and goes last.
        QTest::newRow("updated, undated last")
            << search::allPlatforms() << int(search::Sort::Updated) << QList<qint64>{4, 1, 3, 2, 5};
        // Apps 4 and 5 name no system at all, so choosing any one platform leaves them out.
        QTest::newRow("linux") << "linux" << int(search::Sort::Relevance) << QList<qint64>{1, 3};
        QTest::newRow("linux by downloads") << "linux" << int(search::Sort::Downloads) << QList<qint64>{3, 1};
        // A platform that no result has gives an empty list here. Falling back to all platforms is
        // left to SearchOverlayState.
        QTest::newRow("nobody's") << "ios" << int(search::Sort::Relevance) << QList<qint64>{};
    }
    void filterAndSort() {
        QFETCH(QString, platform);
        // The enum travels through the data table as an int, which needs no metatype declaration,
        // and is cast back for the call.
        QFETCH(int, sort);
        QFETCH(QList<qint64>, order);
        QList<search::Entry> results;
        for (const QJsonObject& o : {
                 app(1, "a", {},
                     {{"os", QJsonArray{"windows", "linux"}}, {"modified", "2025-03-01 08:00:00"}}),
                 app(2, "b", {}, {{"os", QJsonArray{"macos"}}, {"modified", "2024-12-31 08:00:00"}}),
                 app(3, "c", {},
                     {{"os", QJsonArray{"linux", ""}}, {"downloads", 900}, {"modified", "2025-01-01"}}),
                 app(4, "d", {}, {{"modified", "2025-06-01 08:00:00"}}),
                 app(5, "e", {}, {{"downloads", "12"}}),
             })
            results << search::Entry::of(o);
        QCOMPARE(ids(search::filterSort(results, platform, search::Sort(sort))), order);
        // The choices start with the entry for all platforms and then follow first appearance:
        // windows and linux from app 1, macos from app 2. The repeated linux and the empty name in
        // app 3 add nothing.
        QCOMPARE(search::platforms(results), (QStringList{"全部平台", "windows", "linux", "macos"}));
    }

    // ---------------------------------------------------------------- store search
    void platformNames_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("web") << "web"
                             << "网页";
        QTest::newRow("windows") << "windows"
                                 << "Windows";
        QTest::newRow("case") << "Linux"
                              << "Linux";
        QTest::newRow("ios") << "ios"
                             << "iOS";
        // A key without a label of its own is passed through, so a platform the client does not
        // know still gets a text.
        QTest::newRow("unknown key as it is") << "harmony"
                                              << "harmony";
        QTest::newRow("all") << search::allPlatforms() << search::allPlatforms();
    }
    void platformNames() {
        QFETCH(QString, key);
        // This local variable hides the helper template shown() inside the function.
        QFETCH(QString, shown);
        QCOMPARE(search::platformLabel(key), shown);
    }

    // The same limits as in pageCounts, now seen as requests really sent: a server that claims 80
    // pages is asked for 50.
    void pagingFetchesEveryPage_data() {
        QTest::addColumn<QJsonValue>("pages");
        QTest::addColumn<int>("requests");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1;
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("80") << QJsonValue(80) << 50;
    }
    void pagingFetchesEveryPage() {
        QFETCH(QJsonValue, pages);
        QFETCH(int, requests);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [pages](int page, const QString&) {
            // Pages get separate id ranges, 100 and 101 for page 1, 200 and 201 for page 2, so
            // that merging by id drops nothing and the total is exactly two per request.
            QJsonObject answer{{"items", items(page * 100, 2)}};
            if (!pages.isUndefined()) answer.insert("pages", pages);
            return dev::Response::json(answer);
        });
        SearchOverlayState state;
        state.open();
        // The outer blanks are trimmed and the inner one stays. The query goes out as UTF-8
        // percent escapes with + for the space.
        await(state.go(QStringLiteral(" 播放 器 ")));
        const auto sent = backend->requests("GET", "/apps");
        // Must come before the loop: a wrong count ends the test here instead of letting at(i) run
        // past the end.
        QCOMPARE(sent.size(), requests);
        // arg() fills only the lowest numbered marker, which is %1, so the escapes %92, %94 and
        // %99 in the same string are left as they are. Pages are counted from 1 and must be asked
        // for in ascending order.
        for (int i = 0; i < requests; ++i)
            QCOMPARE(sent.at(i).rawQuery,
                     QStringLiteral("q=%E6%92%AD%E6%94%BE+%E5%99%A8&per_page=50&page=%1").arg(i + 1));
        QCOMPARE(state.results().size(), 2 * requests);
        QVERIFY(!state.loading());
        QVERIFY(!state.offline());
        // Searches are never cached.
        QVERIFY(
            !await(Api::I()._row(QStringLiteral("/apps?q=%E6%92%AD%E6%94%BE+%E5%99%A8&per_page=50&page=1"))));
    }

    void topUpOnlyWhenTheServerHasMore_data() {
        QTest::addColumn<QJsonValue>("total");
        QTest::addColumn<QList<qint64>>("result");
        // The server sends ids 1 and 2 (2 twice); the index holds 2, 30 and 31 as matches.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QList<qint64>{1, 2};
        // Two different apps were collected and the total is 2, so there is nothing left to add
        // from the index.
        QTest::newRow("equal to the count") << QJsonValue(2) << QList<qint64>{1, 2};
        // The server counts three items, but its repeat of 2 leaves only two different apps. The
        // total is compared with that smaller number, 3 against 2, so the index is used. It adds
        // 30 and 31 but not 2, which is already there.
        QTest::newRow("counted with the repeat") << QJsonValue(3) << QList<qint64>{1, 2, 30, 31};
        QTest::newRow("more") << QJsonValue(40) << QList<qint64>{1, 2, 30, 31};
    }
    void topUpOnlyWhenTheServerHasMore() {
        QFETCH(QJsonValue, total);
        QFETCH(QList<qint64>, result);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        saveIndex(QJsonArray{app(30, "Tool", "a Player"), app(2, "Player two"), app(5, "Other"),
                             app(31, "PLAYER three")});
        serveSearch(backend, [total](int page, const QString&) {
            QJsonObject answer{{"pages", 2}};
            answer.insert("items",
                          page == 1 ? QJsonArray{app(1, "p1"), app(2, "p2")} : QJsonArray{app(2, "p2b")});
            if (!total.isUndefined()) answer.insert("total", total);
            return dev::Response::json(answer);
        });
        SearchOverlayState state;
        state.open();
        await(state.go("player"));
        QCOMPARE(ids(state.results()), result);
        // App 2 must carry the title from page 2. Neither the first page's "p2" nor, in the rows
        // with a top-up, the index's "Player two" may replace it.
        QCOMPARE(json::str(state.results().at(1).record, "title"), QString("p2b"));
        QVERIFY(!state.offline());
    }

    // A failed page discards the server's partial list and replaces it with matches from the local
    // index. Mixing the two would pass off an incomplete answer as a full one.
    void failureMidwayShowsTheLocalResult() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        saveIndex(QJsonArray{app(7, "Foo player"), app(8, "Bar", "a PLAYER"), app(9, "Other")});
        serveSearch(backend, [](int page, const QString&) {
            if (page == 3) return dev::Response::error(500, "坏了");
            return dev::Response::json(
                QJsonObject{{"items", items(page * 100, 3)}, {"pages", 5}, {"total", 15}});
        });
        SearchOverlayState state;
        state.open();
        QList<QList<qint64>> shown;
        // Connected before go() so that the list published after page 1 is recorded. filtered() is
        // an optional, so it is tested before it is read.
        connect(&state, &SearchOverlayState::changed, &state, [&] {
            if (state.filtered()) shown << ids(*state.filtered());
        });
        await(state.go("player"));
        // The server promised five pages, but the failure on page 3 ends the search; pages 4 and 5
        // are not requested.
        QCOMPARE(backend->count("GET", "/apps"), 3);
        // Page 1 showed at once; pages 1 and 2 went with the failure.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), (QList<qint64>{100, 101, 102}));
        QCOMPARE(ids(state.results()), (QList<qint64>{7, 8}));
        QVERIFY(state.offline());
        QVERIFY(!state.loading());
        QCOMPARE(state.view(), SearchOverlayState::View::Results);
    }

    // The first offline search reads the index. The sync then changes the catalogue, and the
    // second search must see the change instead of reusing what the first one read.
    void syncedCatalogueIsSearchedAfresh() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        saveIndex(QJsonArray{app(7, "Foo player")});
        serveSearch(backend, [](int, const QString&) { return dev::Response::error(500, "坏了"); });
        SearchOverlayState state;
        state.open();
        await(state.go("player"));
        QCOMPARE(ids(state.results()), QList<qint64>{7});
        backend->route("GET", "/sync", [](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"now", 1000}, {"changed", QJsonArray{app(8, "Bar player")}}});
        });
        await(Api::I().sync(true));
        await(state.go("player"));
        // Only the new app is looked for; whether 7 is still in the list after the sync is left
        // open.
        QVERIFY(ids(state.results()).contains(8));
    }

    // A JSON answer with the wrong shape and a server that cannot be reached must end alike, with
    // the result from the local index.
    void malformedAnswerAndDeadServerGoOffline_data() {
        QTest::addColumn<bool>("dead");
        QTest::newRow("items not a list") << false;
        QTest::newRow("nobody listening") << true;
    }
    void malformedAnswerAndDeadServerGoOffline() {
        QFETCH(bool, dead);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        saveIndex(QJsonArray{app(7, "Foo player")});
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", 3}});
        });
        // The address has to be in the environment before the Api is rebuilt and initialised. The
        // index saved above must outlive that rebuild, as the search is expected to find app 7 in
        // it.
        if (dead) qputenv("BRIVSTORE_SITE", deadSite().toUtf8());
        Api::resetForTests();
        QVERIFY(initApi());
        SearchOverlayState state;
        state.open();
        await(state.go("player"));
        QCOMPARE(ids(state.results()), (QList<qint64>{7}));
        QVERIFY(state.offline());
    }

    void unreadableIndexEndsWithAnEmptyResult() {
        // Without its cache the gateway cannot read the index at all.
        bvtest::TestBackend backend;
        serveSearch(backend, [](int, const QString&) { return dev::Response::error(502, "网关错误"); });
        SearchOverlayState state;
        state.open();
        await(state.go("player"));
        QVERIFY(!state.loading());
        QVERIFY(state.offline());
        // A present but empty list means that a search ended without finds; an absent one means
        // there is no result to show. The first half also guards the dereference in the second.
        QVERIFY(state.filtered() && state.filtered()->isEmpty());
    }

    void submittedSearchKeepsHistoryAndTalks() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // Stored before open(), which is where the state reads the history.
        Api::I().prefs().setString(prefkeys::searchHistory, R"(["pdf","vlc"])");
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", items(1, 1)}});
        });
        SearchOverlayState state;
        state.open();
        QCOMPARE(state.hist(), (QStringList{"pdf", "vlc"}));
        QStringList boxTexts;
        int unfocused = 0;
        connect(&state, &SearchOverlayState::boxTextSet, &state, [&](const QString& t) { boxTexts << t; });
        connect(&state, &SearchOverlayState::boxUnfocused, &state, [&] { ++unfocused; });

        // A live search leaves the history, the mascot and the box alone.
        const auto saidBefore = CatTalk::say().value();
        // The true passed to go() marks a live search, the kind started by typing rather than by a
        // submit.
        state.input("vl");
        await(state.go("vl", true));
        QCOMPARE(state.hist(), (QStringList{"pdf", "vlc"}));
        QCOMPARE(CatTalk::say().value(), saidBefore);
        QVERIFY(boxTexts.isEmpty());
        QCOMPARE(unfocused, 0);

        // A submit trims the text, moves the known word "vlc" from second to first place, writes
        // the trimmed text back to the box and takes the focus away once.
        await(state.go("  vlc "));
        QCOMPARE(state.hist(), (QStringList{"vlc", "pdf"}));
        // Looks at the stored preference as well as the list in memory, since a history that was
        // only kept in the state would be lost with the overlay.
        QCOMPARE(search::parseHistory(Api::I().prefs().getString(prefkeys::searchHistory)), state.hist());
        QCOMPARE(boxTexts, QStringList{"vlc"});
        QCOMPARE(state.text(), QString("vlc"));
        QCOMPARE(unfocused, 1);
        QVERIFY(CatTalk::say().value());
        QCOMPARE(CatTalk::say().value()->text, QStringLiteral("正在帮你找「vlc」～"));
        QVERIFY(CatTalk::say().value()->zap);
    }

    // Blank text is ignored on both ways in: go() leaves gen() and the history alone, and input()
    // neither starts the typing timer nor leaves the idle view.
    void blankInputChangesNothing() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        SearchOverlayState state;
        state.open();
        const int gen = state.gen();
        await(state.go("   "));
        QCOMPARE(state.gen(), gen);
        QVERIFY(state.hist().isEmpty());
        state.input("   ");
        QVERIFY(!state.loading());
        QVERIFY(!state.typingTimerActive());
        QCOMPARE(state.view(), SearchOverlayState::View::Idle);
        // Gives a request sent by mistake some time to arrive; a count taken at once could miss
        // it.
        QVERIFY(!backend->waitForRequests("GET", "/apps", 1, 100));
    }

    void brokenHistoryStaysEmpty() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().prefs().setString(prefkeys::searchHistory, "{broken");
        SearchOverlayState state;
        state.open();
        QVERIFY(state.hist().isEmpty());
        // Before the preferences are open, too.
        freshApi();
        // This state is opened right after freshApi(), without initApi(), and must come up with an
        // empty history rather than fail.
        SearchOverlayState early;
        early.open();
        QVERIFY(early.hist().isEmpty());
    }

    void searchingAgainResetsFilterAndSort() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int, const QString& q) {
            // Neither answer has pages or total, so each search is a single request with no top-up
            // from the index.
            const QJsonArray list = q == "a" ? QJsonArray{app(1, "a1", {}, {{"os", QJsonArray{"linux"}}}),
                                                          app(2, "a2", {}, {{"os", QJsonArray{"windows"}}})}
                                             : QJsonArray{app(3, "b1", {}, {{"os", QJsonArray{"windows"}}})};
            return dev::Response::json(QJsonObject{{"items", list}});
        });
        SearchOverlayState state;
        state.open();
        await(state.go("a"));
        state.choosePlatform("linux");
        state.chooseSort(search::Sort::Downloads);
        // The platform filter is really in force before the second search; without this check the
        // reset below could pass without having done anything.
        QCOMPARE(ids(*state.filtered()), QList<qint64>{1});
        await(state.go("b"));
        QCOMPARE(state.platform(), search::allPlatforms());
        QCOMPARE(state.sort(), search::Sort::Relevance);
        QCOMPARE(ids(*state.filtered()), QList<qint64>{3});
    }

    void platformMissingFromNewResultsFallsBack() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // Page 2 of "a" is slow, so a platform can be chosen on the partial list first.
        serveSearch(backend, [](int page, const QString&) {
            const QJsonArray list = page == 1 ? QJsonArray{app(1, "a1", {}, {{"os", QJsonArray{"linux"}}})}
                                              : QJsonArray{app(2, "a2", {}, {{"os", QJsonArray{"windows"}}})};
            dev::Response r = dev::Response::json(QJsonObject{{"items", list}, {"pages", 2}});
            return page == 2 ? r.withDelay(300) : r;
        });
        SearchOverlayState state;
        state.open();
        // The task is kept instead of awaited, so the test can act between the two pages. The
        // retrying check below lets page 1 arrive.
        auto running = state.go("a");
        QTRY_VERIFY(state.filtered().has_value());
        state.choosePlatform("windows");  // not in the partial list: kept only while it occurs
        QVERIFY(state.filtered()->isEmpty());
        await(std::move(running));
        // Page 2 brought a windows app, so the early choice now fits and must not have been reset
        // while the list was incomplete.
        QCOMPARE(state.platform(), QString("windows"));
        QCOMPARE(ids(*state.filtered()), QList<qint64>{2});

        // A platform of the partial list that the offline result lacks falls back.
        saveIndex(QJsonArray{app(7, "c tool", {}, {{"os", QJsonArray{"windows"}}})});
        // Replaces the answers for the second half. The only indexed match for "c" is a windows
        // app, while page 1 offers only linux.
        serveSearch(backend, [](int page, const QString&) {
            if (page == 2) return dev::Response::error(500, "坏了").withDelay(300);
            return dev::Response::json(QJsonObject{
                {"items", QJsonArray{app(1, "c1", {}, {{"os", QJsonArray{"linux"}}})}}, {"pages", 2}});
        });
        // Waiting for exactly these platforms makes sure that page 1 of the new search is in; the
        // old results listed windows as well.
        auto failing = state.go("c");
        QTRY_COMPARE(state.platforms(), (QStringList{"全部平台", "linux"}));
        // With linux kept, the offline result would look empty although app 7 was found. The
        // fallback to all platforms is what makes it visible.
        state.choosePlatform("linux");
        await(std::move(failing));
        QVERIFY(state.offline());
        QCOMPARE(state.platform(), search::allPlatforms());
        QCOMPARE(ids(*state.filtered()), QList<qint64>{7});
    }

    // An answer may only be used by the search that is still current. The slow search "old" is
    // overtaken by "new", whose three pages all hold app 1 and so merge into one result.
    void lateAnswersAreDropped() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int page, const QString& q) {
            dev::Response r = dev::Response::json(
                QJsonObject{{"items", q == "old" ? items(100 + page, 1) : items(1, 1)}, {"pages", 3}});
            return q == "old" ? r.withDelay(250) : r;
        });
        SearchOverlayState state;
        state.open();
        auto old = state.go("old");
        // Started while the first answer of "old" is still outstanding. Waiting for the new search
        // first lets the old answer come in last, the order in which it could overwrite the
        // result.
        auto fresh = state.go("new");
        await(std::move(fresh));
        await(std::move(old));
        QCOMPARE(ids(state.results()), QList<qint64>{1});
        // The superseded search stopped at its first answer.
        QCOMPARE(backend->requests("GET", "/apps").count(), 4);

        // Typing drops a live answer still outstanding as well.
        state.input("old");
        // Emptying the box while this live search is waiting must keep the view idle even after
        // its answer has come.
        auto live = state.go("old", true);
        state.input("");
        await(std::move(live));
        QVERIFY(!state.filtered());
        QCOMPARE(state.view(), SearchOverlayState::View::Idle);
    }

    // Three inputs in a row must end in one request, for the last text. Loading is reported from
    // the first key on, before anything has been sent, and a live search adds nothing to the
    // history.
    void typingRunsOneSearchAfterThePause() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", items(1, 3)}});
        });
        // At the normal scale the pause is long enough for the three inputs to fall into it and
        // for the timer to be seen running.
        timescale::set(1);
        SearchOverlayState state;
        state.open();
        state.input("v");
        QVERIFY(state.typingTimerActive());
        QVERIFY(state.loading());
        QCOMPARE(state.view(), SearchOverlayState::View::Loading);
        state.input("vl");
        state.input("vlc");
        QVERIFY(backend->waitForRequests("GET", "/apps", 1));
        QTRY_VERIFY(!state.loading());
        QCOMPARE(backend->count("GET", "/apps"), 1);
        QCOMPARE(backend->last("GET", "/apps")->queryValue("q"), QString("vlc"));
        QVERIFY(state.hist().isEmpty());
    }

    void moreRowsTenAtATime() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", items(1, 25)}});
        });
        SearchOverlayState state;
        state.open();
        await(state.go("x"));
        QCOMPARE(state.limit(), 10);
        // The limit is strict: 90 adds nothing and 89 adds ten rows.
        state.scrolled(90);
        QCOMPARE(state.limit(), 10);
        state.scrolled(89);
        QCOMPARE(state.limit(), 20);
        state.scrolled(0);
        QCOMPARE(state.limit(), 30);
        // A limit of 30 already covers all 25 results, so further scrolling must not raise it.
        state.scrolled(0);
        QCOMPARE(state.limit(), 30);
        // A submit of the same text keeps the rows the user opened.
        await(state.go("x"));
        QCOMPARE(state.limit(), 30);
        state.chooseSort(search::Sort::Updated);
        QCOMPARE(state.limit(), 10);
    }

    // ---------------------------------------------------------------- GitHub
    void githubSearch() {
        // The GitHub view lies beside the store results and must not disturb them: entering,
        // leaving and failing all keep the list of apps 1 and 2.
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", items(1, 2)}});
        });
        int calls = 0;
        backend->route("GET", "/github/search", [&calls](const dev::Request&) {
            if (++calls == 2) return dev::Response::error(503, "限流");
            // The bare 5 is not a record and is dropped, which leaves one repository.
            return dev::Response::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"repo", "a/b"}}, 5}}});
        });
        SearchOverlayState state;
        state.open();
        await(state.go("vlc"));
        QVERIFY(state.bottomButton());
        // The GitHub search must not change gen(), so it does not count as a new store search.
        const int gen = state.gen();
        await(state.goGithub());
        QCOMPARE(state.gen(), gen);
        QCOMPARE(backend->last("GET", "/github/search")->rawQuery, QString("q=vlc&limit=5"));
        QCOMPARE(state.view(), SearchOverlayState::View::GitHub);
        QCOMPARE(state.githubItems().size(), 1);

        state.leaveGithub();
        QCOMPARE(state.view(), SearchOverlayState::View::Results);
        QCOMPARE(ids(*state.filtered()), (QList<qint64>{1, 2}));
        await(state.goGithub());
        QCOMPARE(calls, 2);
        // The user sees a fixed message, not the text the server sent with its 503. The busy flag
        // has to be cleared on failure too.
        QCOMPARE(state.githubError(), QStringLiteral("GitHub 暂时没有响应，稍后再试"));
        QVERIFY(!state.githubBusy());
        QCOMPARE(ids(*state.filtered()), (QList<qint64>{1, 2}));

        // Typing leaves the GitHub view, and the answer still outstanding is dropped.
        backend->route("GET", "/github/search", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"repo", "late/one"}}}}})
                .withDelay(200);
        });
        // The delayed answer is awaited only after the text has changed, so it finds the GitHub
        // view already closed and must neither fill the list nor reopen it.
        auto late = state.goGithub();
        QVERIFY(state.githubBusy());
        state.input("vlc2");
        QVERIFY(!state.githubView());
        await(std::move(late));
        QVERIFY(state.githubItems().isEmpty());
        QVERIFY(!state.githubView());
    }

    // Runs the whole path against the demo data. The app id 1101 and the repository videolan/vlc
    // come from that data, so changing them there breaks this test.
    void againstTheDemoBackend() {
        bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
        QVERIFY(initApi());
        SearchOverlayState state;
        state.open();
        // The hot words arrive some time after open(), hence the retrying check.
        QTRY_VERIFY(!state.hot().isEmpty());
        await(state.go(QStringLiteral("播放器")));
        QVERIFY(!state.offline());
        QVERIFY(ids(state.results()).contains(1101));
        await(state.goGithub());
        // A copy, so that begin() and end() below belong to the same list and the found iterator
        // stays valid.
        const QList<QJsonObject> repos = state.githubItems();
        QVERIFY(!repos.isEmpty() && repos.size() <= search::kGithubLimit);
        for (const QJsonObject& r : repos)
            QVERIFY(json::str(r, "url").startsWith("https://github.com/" + json::str(r, "repo")));
        const auto vlc = std::find_if(repos.begin(), repos.end(),
                                      [](const QJsonObject& r) { return r["repo"] == "videolan/vlc"; });
        QVERIFY(vlc != repos.end());
        // post_id ties a repository to its store entry, here the same app 1101 that the store
        // search found.
        QCOMPARE(json::integer(*vlc, "post_id"), 1101);
        QCOMPARE(backend->count("GET", "/github/search"), 1);
    }

    // ---------------------------------------------------------------- the overlay
    void overlayOpensFocusedAndCloses() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        bvtest::Pane pane;
        // A box can have the focus only in an active window, so the activation is waited for
        // before the overlay opens.
        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        openSearch(pane.root);
        auto* overlay = qobject_cast<SearchOverlay*>(pane.nav->top());
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->box()->hasFocus());
        QCOMPARE(overlay->box()->placeholderText(), QStringLiteral("搜索开源应用、工具、项目"));
        // The geometry checks need the final position, so the opening animation must be over
        // first. The panel keeps 12 pixels on the left and right, hence the width less 24.
        QTRY_VERIFY(!pane.nav->isAnimating());
        QCOMPARE(overlay->panelRect().topLeft(), QPoint(12, 10));
        QCOMPARE(overlay->panelRect().width(), pane.nav->width() - 24);
        QVERIFY(overlay->panelRect().height() <= int(0.78 * pane.nav->height()));
        // The hot words of the built-in snapshot while the network has none.
        QTRY_COMPARE(chipTexts(child<QWidget>(overlay, "hotChips")).value(0), QStringLiteral("播放器"));
        QVERIFY(!child<QWidget>(overlay, "historyChips"));
        // Without the bottom button the list keeps off the panel's rounded bottom corners.
        QVERIFY(!overlay->bottomButton());
        QVERIFY(!overlay->list()->widget()->autoFillBackground());
        // Mapped into the panel's coordinates, as boxRect() is compared in the same system below.
        const QRect list(overlay->list()->mapTo(overlay->panel(), QPoint()), overlay->list()->size());
        QVERIFY(list.bottom() + 12 <= overlay->panel()->boxRect().bottom());

        // A click inside the panel keeps it; one below it closes it.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panelRect().center());
        QCOMPARE(pane.nav->top(), overlay);
        // The QPointer turns null when the overlay is destroyed, so waiting on it proves that the
        // widget is deleted and not just hidden. The click lands 5 pixels above the pane's lower
        // edge, below a panel that takes at most 78 percent of the height.
        QPointer<SearchOverlay> gone(overlay);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(30, pane.nav->height() - 5));
        QTRY_VERIFY(!gone);
        QCOMPARE(pane.nav->top(), pane.root);

        openSearch(pane.root);
        gone = qobject_cast<SearchOverlay*>(pane.nav->top());
        QVERIFY(gone);
        // Asked again while it is open, the same overlay stays.
        openSearch(pane.root);
        QCOMPARE(pane.nav->top(), gone.data());
        // The root page and one overlay; a second openSearch() must not stack another.
        QCOMPARE(pane.nav->depth(), 2);
        tap(child<QWidget>(gone, "searchCancel"));
        QTRY_VERIFY(!gone);

        // Going back stops the typing timer as the overlay starts to leave.
        openSearch(pane.root);
        gone = qobject_cast<SearchOverlay*>(pane.nav->top());
        // At the normal scale the timer started by the keys is still running when it is checked.
        timescale::set(1);
        QTest::keyClicks(gone->box(), "vlc");
        QVERIFY(gone->state()->typingTimerActive());
        // The overlay must still exist right after pop(), yet its timer must have stopped already.
        // Otherwise a search could start from an overlay that is on its way out; the final count
        // of 0 requests confirms that none did.
        pane.nav->pop();
        QVERIFY(gone);
        QVERIFY(!gone->state()->typingTimerActive());
        QTRY_VERIFY(!gone);
        QCOMPARE(backend->count("GET", "/apps"), 0);
    }

    void overlayTypingResultsAndRows() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // Nine words are stored but only eight chips are expected, so the display has its own
        // limit below the twelve that are kept. They must be stored before the overlay opens and
        // reads them.
        Api::I().prefs().setString(
            prefkeys::searchHistory,
            QString::fromUtf8(QJsonDocument(QJsonArray{"1", "2", "3", "4", "5", "6", "7", "8", "9"})
                                  .toJson(QJsonDocument::Compact)));
        serveSearch(backend, [](int, const QString& q) {
            return dev::Response::json(QJsonObject{{"items", q == "none" ? QJsonArray() : items(1, 24)}});
        });
        bvtest::Pane pane;
        openSearch(pane.root);
        auto* overlay = qobject_cast<SearchOverlay*>(pane.nav->top());
        QVERIFY(overlay);
        QCOMPARE(chipTexts(child<QWidget>(overlay, "historyChips")).size(), 8);

        QTest::keyClicks(overlay->box(), "vlc");
        // The spinner belongs to the typing pause as well, so it is there as soon as the keys are
        // in.
        QVERIFY(child<QWidget>(overlay, "searchSpinner"));
        QTRY_COMPARE(shown<Brutal>(overlay, "searchResult").size(), 10);
        QCOMPARE(backend->count("GET", "/apps"), 1);
        QCOMPARE(child<ElidedLabel>(overlay, "sectionTitle")->text(), QStringLiteral("Brivane应用"));
        // The note counts all 24 results, not the ten rows built so far.
        QCOMPARE(child<ElidedLabel>(overlay, "sectionNote")->text(), QStringLiteral("24 个结果"));
        QVERIFY(overlay->bottomButton());
        QCOMPARE(overlay->bottomButton()->label(), QStringLiteral("搜索 GitHub 仓库"));

        // Scrolling to the end builds ten more rows.
        QScrollBar* bar = overlay->list()->verticalScrollBar();
        // Until the layout has given the bar a range, moving it to the maximum would do nothing
        // and no rows would be added.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_COMPARE(shown<Brutal>(overlay, "searchResult").size(), 20);

        // Enter submits: the word goes into the history.
        QTest::keyClick(overlay->box(), Qt::Key_Return);
        QTRY_COMPARE(overlay->state()->hist().value(0), QString("vlc"));
        QTRY_VERIFY(!overlay->state()->loading());
        // Submitting the text that is already shown keeps the twenty opened rows.
        QCOMPARE(shown<Brutal>(overlay, "searchResult").size(), 20);

        overlay->box()->clear();
        QTest::keyClicks(overlay->box(), "none");
        QTRY_VERIFY(child<ElidedLabel>(overlay, "resultsNote"));
        QCOMPARE(child<ElidedLabel>(overlay, "resultsNote")->text(),
                 QStringLiteral("站内暂时没有找到，继续看看 GitHub"));

        // A row closes the overlay and opens the app above the pane's first page.
        overlay->box()->clear();
        // Typing a new text starts again with ten rows, although twenty were open before.
        QTest::keyClicks(overlay->box(), "vlc");
        QTRY_COMPARE(shown<Brutal>(overlay, "searchResult").size(), 10);
        QPointer<SearchOverlay> gone(overlay);
        tap(shown<Brutal>(overlay, "searchResult").first());
        QTRY_VERIFY(!gone);
        // The root page and the app's page: the overlay has left the stack instead of staying
        // underneath.
        QCOMPARE(pane.nav->depth(), 2);
        QVERIFY(pane.nav->top() != pane.root);
    }

    void overlayKeyboard() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        serveSearch(backend, [](int, const QString&) {
            return dev::Response::json(QJsonObject{{"items", items(1, 24)}});
        });
        bvtest::Pane pane;
        // Keyboard focus is read through QApplication::focusWidget(), so the window has to be on
        // screen before keys are sent.
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        openSearch(pane.root);
        auto* overlay = qobject_cast<SearchOverlay*>(pane.nav->top());
        QVERIFY(overlay);
        QTest::keyClicks(overlay->box(), "vlc");
        QTRY_COMPARE(shown<Brutal>(overlay, "searchResult").size(), 10);
        // Taken once the ten rows exist; the comparisons below rely on these widgets not being
        // rebuilt.
        const QList<Brutal*> rows = shown<Brutal>(overlay, "searchResult");

        // Down walks into the results, Up back to the field; the ends hold.
        QTest::keyClick(overlay->box(), Qt::Key_Down);
        // The walk is box, row 0, row 1, row 0, box; one more Up in the box stays there.
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows.at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), overlay->box());
        QTest::keyClick(overlay->box(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), overlay->box());

        // Down to the end of the shown rows keeps the selection in view.
        for (int i = 0; i < 10; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Ten steps down from the box end on the tenth row. Its lowest line of pixels must lie
        // inside the viewport, so the list has to scroll along with the focus.
        QWidget* last = QApplication::focusWidget();
        QVERIFY(qobject_cast<Brutal*>(last));
        const QRect inView = overlay->list()->viewport()->rect();
        QVERIFY(inView.contains(last->mapTo(overlay->list()->viewport(), QPoint(0, last->height() - 1))));

        // Enter opens the selected app.
        QPointer<SearchOverlay> gone(overlay);
        // From the box, Down must lead to the first row again even though the list has been
        // scrolled. It is compared with the earlier pointer, so the scrolling must have kept that
        // row widget.
        overlay->box()->setFocus();
        QTest::keyClick(overlay->box(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        QTest::keyClick(rows.at(0), Qt::Key_Return);
        QTRY_VERIFY(!gone);
        QCOMPARE(pane.nav->depth(), 2);
    }

    // The search fails on the server and "nothing" does not match the one indexed app, which gives
    // the offline heading together with an empty result.
    void overlayOfflineAndGithubViews() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        saveIndex(QJsonArray{app(7, "Foo player")});
        serveSearch(backend, [](int, const QString&) { return dev::Response::error(500, "坏了"); });
        backend->route("GET", "/github/search", [](const dev::Request&) {
            // The first record has no repository name and an address that is no web page. It still
            // gets a row; only opening it is refused. The second record has no description.
            return dev::Response::json(QJsonObject{
                {"items", QJsonArray{QJsonObject{{"description", "无名仓库"}, {"url", "javascript:alert(1)"}},
                                     QJsonObject{{"repo", "mpv-player/mpv"},
                                                 {"stars", 29800},
                                                 {"url", "https://github.com/mpv-player/mpv"}}}}});
        });
        bvtest::Pane pane;
        openSearch(pane.root);
        auto* overlay = qobject_cast<SearchOverlay*>(pane.nav->top());
        QTest::keyClicks(overlay->box(), "nothing");
        QTRY_VERIFY(child<ElidedLabel>(overlay, "resultsNote"));
        QCOMPARE(child<ElidedLabel>(overlay, "sectionTitle")->text(), QStringLiteral("本机缓存结果"));
        QCOMPARE(child<ElidedLabel>(overlay, "resultsNote")->text(),
                 QStringLiteral("站内搜索暂不可用，本机也没有匹配结果。请稍后重试。"));

        tap(overlay->bottomButton());
        QTRY_COMPARE(shown<Brutal>(overlay, "githubResult").size(), 2);
        QCOMPARE(child<ElidedLabel>(overlay, "sectionTitle")->text(), QStringLiteral("GitHub 官方仓库"));
        QCOMPARE(overlay->bottomButton()->label(), QStringLiteral("返回站内结果"));
        QStringList lines;
        // The labels come in the order they were created. The missing description stays as an
        // empty line, and 29800 stars are shown in units of ten thousand, 2.98 rounded to 3万.
        for (auto* l : shown<Brutal>(overlay, "githubResult").last()->findChildren<ElidedLabel*>())
            lines << l->text();
        QCOMPARE(lines, (QStringList{"mpv-player/mpv", "", QStringLiteral("★ 3万  ·  官方仓库")}));

        // A repository's page opens above the overlay, which stays.
        tap(shown<Brutal>(overlay, "githubResult").last());
        // Root page, overlay and web page make three. Unlike an app row, a repository leaves the
        // overlay on the stack, so going back returns to the list.
        QTRY_COMPARE(pane.nav->depth(), 3);
        QCOMPARE(pane.nav->top()->objectName(), QString("webPage"));
        pane.nav->pop();
        QTRY_COMPARE(pane.nav->top(), overlay);
        // An address that is not a web page is refused.
        tap(shown<Brutal>(overlay, "githubResult").first());
        QTRY_COMPARE(ToastQueue::I().current(), QStringLiteral("链接格式不正确"));
        QCOMPARE(pane.nav->top(), overlay);

        // The same button leads back. The heading is compared without waiting, so the local result
        // must be shown again at once, with no new search.
        tap(overlay->bottomButton());
        QCOMPARE(child<ElidedLabel>(overlay, "sectionTitle")->text(), QStringLiteral("本机缓存结果"));
    }
};

// Creates the application object and runs the slots. Because the Q_OBJECT class is declared in a
// .cpp, its generated moc code has to be included here, or the metaobject would be missing at link
// time.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
