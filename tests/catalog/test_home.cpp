#include "catalog/home.h"

#include "catalog/cards.h"
#include "catalog/home_logic.h"
#include "catalog/home_state.h"
#include "catalog/notice_bar.h"
#include "core/cache.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/cell_grid.h"
#include "ui/masonry_view.h"
#include "ui/page_scroll.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

#include <atomic>
#include <memory>

using namespace apitest;
using bvtest::child;
using bvtest::tap;

namespace {

// Downloads are 10000 minus the id, so ascending ids are also descending downloads: app 1 has 9999
// and app 917 has 9083. An empty title falls back to one made from the id.
QJsonObject app(qint64 id, const QString& title = {}) {
    return QJsonObject{{"id", id},
                       {"title", title.isEmpty() ? QStringLiteral("应用 %1").arg(id) : title},
                       {"summary", QStringLiteral("一款开源应用")},
                       {"downloads", double(10000 - id)}};
}

QJsonArray apps(const QList<qint64>& ids) {
    QJsonArray out;
    for (qint64 id : ids) out.append(app(id));
    return out;
}

// Both ends are included, so range(1, 20) holds twenty ids; a first above last gives an empty
// list.
QList<qint64> range(qint64 first, qint64 last) {
    QList<qint64> out;
    for (qint64 id = first; id <= last; ++id) out << id;
    return out;
}

QList<qint64> ids(const QList<QJsonObject>& list) {
    QList<qint64> out;
    for (const QJsonObject& o : list) out << json::integer(o, "id");
    return out;
}

// toInt() gives 0 for a missing or non-numeric page, which serveFeed() treats as outside its
// table.
int pageOf(const dev::Request& r) {
    return r.queryValue("page").toInt();
}

// A home answer with a little of everything.
QJsonObject homeRecord() {
    // The app ids start at 901, clear of the low ids the feed tests use. Eight top downloads are
    // given so that the cut to five can be seen.
    return QJsonObject{
        {"notices", QJsonArray{"第一条公告", "第二条公告"}},
        {"latest", apps({901, 902, 903})},
        {"categories", QJsonArray{QJsonObject{{"name", "办公"}, {"slug", "office"}, {"count", 3}},
                                  QJsonObject{{"name", "全部"}, {"slug", "all"}}}},
        {"featured", apps({904, 905})},
        {"specials", QJsonArray{QJsonObject{{"id", 1}, {"title", "装机必备"}, {"slug", "must"}}}},
        {"articles", QJsonArray{QJsonObject{{"id", 7}, {"title", "怎么挑软件"}}}},
        {"rising", apps({906})},
        {"top_downloads", apps(range(910, 917))},
        {"top_stars", apps({920, 921})},
        {"projects", apps({930})}};
}

// Whether a part of that name is on the page (parts of a rebuilt section go at the next turn).
bool showing(QWidget* in, const char* name) {
    // The part may not exist at all, so the null check comes first. isVisibleTo() asks whether the
    // part would show if its ancestor did, so the result does not depend on the window being on
    // screen.
    QWidget* w = child<QWidget>(in, name);
    return w && w->isVisibleTo(in);
}

}  // namespace

class TestHome : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    void serveHome(QJsonObject record) {
        // The record is captured by value because the handler runs after this call has returned.
        // Calling this again for the same path changes the answer midway through a test.
        backend().route("GET", "/home",
                        [record](const dev::Request&) { return dev::Response::json(record); });
    }

    // Feed pages from a table: page n answers pages[n - 1]; "pages" is sent when given.
    void serveFeed(QList<QList<qint64>> pages, std::optional<int> count) {
        // The table and the count are copied into the handler, which outlives this call. Without a
        // count the answer carries no "pages", which is a case of its own for the state.
        backend().route("GET", "/apps", [pages, count](const dev::Request& r) {
            const int page = pageOf(r);
            // A page outside the table, 0 included, gets an empty item list; without this check
            // pages.at(page - 1) would run off the list.
            if (page < 1 || page > pages.size())
                return dev::Response::json(QJsonObject{{"items", QJsonArray()}});
            QJsonObject answer{{"items", apps(pages.at(page - 1))}};
            if (count) answer.insert("pages", *count);
            return dev::Response::json(answer);
        });
    }

    // Opens the state and follows the feed to its end as a reader scrolling down would.
    static void readToTheEnd(HomeState& state) {
        // Twenty rounds bound the loop, so a feed that does not end cannot hang the run. A failed
        // QVERIFY returns from this helper alone, so callers still check ended() or the ids
        // afterwards.
        for (int guard = 0; guard < 20 && !state.ended(); ++guard) {
            QVERIFY(bvtest::waitFor([&] { return !state.busy(); }));
            state.more();
            QVERIFY(bvtest::waitFor([&] { return !state.busy(); }));
        }
    }

private Q_SLOTS:
    // Every test also finds a full home answer on its backend.
    void init() {
        timescale::set(0);
        QVERIFY(_gateway.start());
        // The route is set after start() because backend() goes through _gateway.backend. A failed
        // start leaves init() before this line.
        serveHome(homeRecord());
    }
    // QtTest runs this after a failed test too, so the time scale is put back and the gateway
    // stopped either way.
    void cleanup() {
        timescale::set(1);
        _gateway.stop();
    }

    // ---------------------------------------------------------------- rules

    void sectionRules() {
        // Three ways to have nothing to show: texts that are blank or null, a category list
        // holding just the slug "all", and a list that is null. The absent "projects" below is a
        // fourth.
        const QJsonObject blank{{"notices", QJsonArray{"  ", "", QJsonValue::Null}},
                                {"categories", QJsonArray{QJsonObject{{"slug", "all"}, {"name", "全部"}}}},
                                {"latest", QJsonValue::Null}};
        QVERIFY(home::notices(blank).isEmpty());
        QVERIFY(home::categories(blank).isEmpty());
        QVERIFY(home::list(blank, "latest").isEmpty());
        QVERIFY(home::list(blank, "projects").isEmpty());
        // Untrimmed texts are kept as they are.
        QCOMPARE(home::notices(QJsonObject{{"notices", QJsonArray{" 上新啦 ", " "}}}),
                 QStringList{" 上新啦 "});
        // The record lists 910 to 917, eight apps; the first five, 910 to 914, remain in their
        // given order.
        QCOMPARE(ids(home::topDownloads(homeRecord())), range(910, 914));
        QCOMPARE(home::feedPath(3), QString("/apps?per_page=20&page=3&sort=downloads"));
    }

    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("feed");
        QTest::addColumn<bool>("wide");
        QTest::newRow("559 narrow") << 559 << 3 << 2 << false;
        QTest::newRow("560 medium") << 560 << 4 << 3 << false;
        QTest::newRow("899 medium") << 899 << 4 << 3 << false;
        QTest::newRow("900 wide") << 900 << 6 << 4 << true;
        // Two cells a row, each in the narrow form.
        QTest::newRow("920 wide, narrow rows") << 920 << 6 << 4 << true;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, folders);
        QFETCH(int, feed);
        QFETCH(bool, wide);
        QCOMPARE(home::folderColumns(width), folders);
        QCOMPARE(home::feedColumns(width), feed);
        QCOMPARE(home::widthClass(width) == home::Width::Wide, wide);

        // The page measures the same on its own width. Summaries long enough for two lines
        // show whether a row's summary keeps clear of its statistics.
        QJsonObject record = homeRecord();
        QJsonArray latest;
        for (qint64 id : {901, 902, 903}) {
            QJsonObject a = app(id);
            a["summary"] =
                QStringLiteral("什么格式都能播的万能播放器，不装解码器也能看片，字幕音轨随便切换，还能串流");
            latest.append(a);
        }
        record["latest"] = latest;
        serveHome(record);
        bvtest::Pane pane(QSize(width, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->folderGrid() && page->listGrid(HomePage::Section::Latest));
        QTRY_VERIFY(page->feed()->count() > 0);
        QCOMPARE(page->width(), width);
        QCOMPARE(page->folderGrid()->plan().columns, folders);
        const CellGrid::Plan list = page->listGrid(HomePage::Section::TopDownloads)->plan();
        QCOMPARE(list.columns, wide ? 2 : 1);
        QCOMPARE(list.cellHeight, wide ? 86 : 0);
        // No summary runs under its row's statistics.
        for (auto* row : page->findChildren<AppRow*>()) {
            if (!row->isVisibleTo(page)) continue;
            QTRY_VERIFY(row->statsLabel()->geometry().top() > 0);
            const QRect summary = row->summaryLabel()->geometry();
            const QRect stats = row->statsLabel()->geometry();
            QVERIFY2(summary.bottom() < stats.top(), qPrintable(row->summaryLabel()->text()));
            // The lines it draws fit the height it was given.
            QVERIFY(row->summaryLabel()->heightForWidth(summary.width()) <= summary.height());
            QVERIFY(stats.bottom() < row->height());
        }
        // At most 1180 wide and centred.
        QVERIFY(page->scroll()->columnWidget()->width() <= home::kMaxWidth);
    }

    // ---------------------------------------------------------------- feed

    void feedPaging_data() {
        QTest::addColumn<QList<QList<qint64>>>("pages");
        QTest::addColumn<int>("count");  // -1: no "pages" in the answers
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<qint64>>("feed");
        // A full page without "pages" ends the feed after a single request, just like a stated
        // count of 1.
        QTest::newRow("pages absent") << QList<QList<qint64>>{range(1, 20)} << -1 << 1 << range(1, 20);
        QTest::newRow("one page") << QList<QList<qint64>>{range(1, 20)} << 1 << 1 << range(1, 20);
        // Page 2 repeats 15..20, page 3 repeats 35 within itself and 3 from page 1.
        QList<qint64> third = range(35, 54);
        // The third page becomes 22 entries: 35 to 54, a second 35 at index 5, and 3 at the end.
        // New cards are 20 from page 1, 14 from page 2 (21 to 34) and 20 here, hence 1 to 54.
        third.insert(5, 35);
        third.append(3);
        QTest::newRow("three pages with repeats")
            << QList<QList<qint64>>{range(1, 20), range(15, 34), third} << 3 << 3 << range(1, 54);
    }
    void feedPaging() {
        QFETCH(QList<QList<qint64>>, pages);
        QFETCH(int, count);
        QFETCH(int, requests);
        QFETCH(QList<qint64>, feed);
        // -1 stands for no count, since a data column of type int cannot hold an empty optional.
        serveFeed(pages, count < 0 ? std::nullopt : std::optional<int>(count));
        HomeState state;
        state.open();
        // Both halves matter: an idle state with an empty feed has not shown its first page yet.
        QTRY_VERIFY(!state.feed().isEmpty() && !state.busy());
        readToTheEnd(state);
        QCOMPARE(ids(state.feed()), feed);
        QVERIFY(state.ended());
        // At the end, more() must not start anything. The state stays idle, and the request count
        // below would give away a stray call.
        state.more();
        QVERIFY(!state.busy());
        QCOMPARE(backend().count("GET", "/apps"), requests);
        // Only the first page is kept in the cache.
        QVERIFY(await(Api::I()._row(home::feedPath(1))).has_value());
        // A one-page feed does not ask for page 2, so the check has meaning just for the longer
        // one.
        if (pages.size() > 1) QVERIFY(!await(Api::I()._row(home::feedPath(2))).has_value());
    }

    void pageOneFailureFillsFromTheIndex() {
        backend().route("GET", "/apps",
                        [](const dev::Request&) { return dev::Response::error(503, "维护中"); });
        // The index is stored before the state opens, because it is what the feed falls back on
        // when page 1 fails.
        await(Api::I()._save(QString::fromLatin1(Cache::kIndexKey), apps(range(1, 70))));
        HomeState state;
        state.open();
        QTRY_VERIFY(!state.feed().isEmpty() && !state.busy());
        // Of the 70 indexed apps the first 60 are taken. The feed then counts as one finished
        // page, and the server is not asked a second time.
        QCOMPARE(ids(state.feed()), range(1, 60));
        QVERIFY(state.ended());
        QCOMPARE(state.pages(), 1);
        QCOMPARE(backend().count("GET", "/apps"), 1);
    }

    void laterPageFailureIsAskedAgain() {
        serveFeed({range(1, 20), range(21, 40), range(41, 60)}, 3);
        HomeState state;
        state.open();
        QTRY_VERIFY(!state.feed().isEmpty() && !state.busy());
        // The one-off error is queued once page 1 has landed; set earlier, it would be spent on
        // page 1. After it, the route from serveFeed() answers again.
        backend().script("GET", "/apps", dev::Response::error(502, "网关超时"), 1);
        state.more();
        QTRY_VERIFY(!state.busy());
        // The page number moves on with a successful answer, so after the failure it is still 2
        // and the 20 cards stay.
        QCOMPARE(state.nextPage(), 2);
        QCOMPARE(state.feed().size(), 20);
        state.more();
        QTRY_VERIFY(!state.busy());
        QCOMPARE(ids(state.feed()), range(1, 40));
        // The three requests are page 1, the failed page 2 and page 2 again.
        const QList<dev::Request> asked = backend().requests("GET", "/apps");
        QCOMPARE(asked.size(), 3);
        QCOMPARE(pageOf(asked.at(1)), 2);
        QCOMPARE(pageOf(asked.at(2)), 2);
    }

    void catalogueChangesPatchAndPrepend() {
        // The handler captures this flag by reference while the test flips it; being atomic, it
        // can be read from a server thread.
        std::atomic<bool> changed = false;
        backend().route("GET", "/apps", [&changed](const dev::Request& r) {
            const int page = pageOf(r);
            QJsonArray items;
            if (page == 1 && changed) {
                // App 100 pushes app 20 off the changed page 1, which still has 20 entries: 100
                // and 1 to 19.
                items.append(app(100));  // newly on page 1
                for (qint64 id : range(1, 19))
                    items.append(app(id, id == 7   ? QStringLiteral("七号新名")
                                         : id == 5 ? QStringLiteral("五号改名")
                                                   : QString()));
            } else if (page == 1) {
                items = apps(range(1, 20));
            } else {
                // Page 2 repeats 100 and brings 21 to 39, so it adds 19 new cards to a feed that
                // already holds 100.
                items = apps(QList<qint64>{100} + range(21, 39));
            }
            return dev::Response::json(QJsonObject{{"items", items}, {"pages", 2}});
        });
        backend().route("GET", "/sync", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{
                {"now", 2000000000},
                {"full", false},
                {"changed",
                 QJsonArray{QJsonObject{{"id", 5}, {"title", QStringLiteral("五号改名")}, {"stars", 99}}}}});
        });
        HomeState state;
        QSignalSpy spy(&state, &HomeState::feedChanged);
        QSignalSpy sections(&state, &HomeState::sectionsChanged);
        state.open();
        // The sections are awaited as well, so that shownBefore includes the first drawing and a
        // later rise means a new one.
        QTRY_VERIFY(state.feed().size() == 20 && !state.busy() && sections.size() > 0);
        const int shownBefore = int(sections.size());
        changed = true;
        await(Api::I().sync(true));
        // The synced card in place at once, then the fresh first page: a new card in front.
        QTRY_COMPARE(spy.size(), 2);
        // Positions count from 0, so app 5 is at 4 and nothing was put in front. The second signal
        // reports one card put in front.
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), QList<int>{4});
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
        QCOMPARE(spy.at(1).at(1).toInt(), 1);
        QList<qint64> expected{100};
        expected += range(1, 20);
        QCOMPARE(ids(state.feed()), expected);
        // With 100 in front, app 5 has moved from position 4 to 5, and app 7 sits at 7. The stars
        // came with the sync alone, so they must also survive the fresh page 1, which does not
        // carry them.
        QCOMPARE(json::str(state.feed().at(5), "title"), QString("五号改名"));
        QCOMPARE(json::integer(state.feed().at(5), "stars"), 99);
        QCOMPARE(json::str(state.feed().at(7), "title"), QString("七号新名"));
        // "/home" is watched again.
        QTRY_VERIFY(sections.size() > shownBefore);
        // Page 2 brings 100 again: it stays where it is, once.
        readToTheEnd(state);
        // 21 cards (100 and 1 to 20) and 19 new ones from page 2 make 40.
        QCOMPARE(state.feed().size(), 40);
        QCOMPARE(ids(state.feed()).count(100), 1);
        QCOMPARE(ids(state.feed()).first(), 100);
    }

    void closedStateIgnoresLateAnswers() {
        // The delay keeps the answer on its way while the state is closed.
        backend().route("GET", "/apps", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", apps(range(1, 20))}}).withDelay(200);
        });
        HomeState state;
        QSignalSpy appended(&state, &HomeState::feedAppended);
        state.open();
        state.close();
        // Seeing the request on the backend proves that it did go out, so the empty feed below
        // comes from a dropped answer and not from a request that was not made.
        QVERIFY(backend().waitForRequests("GET", "/apps"));
        QTRY_VERIFY(!state.busy());
        QVERIFY(state.feed().isEmpty());
        QCOMPARE(appended.size(), 0);
    }

    // ---------------------------------------------------------------- page

    void sectionsShowWhatTheyHave() {
        QJsonObject record = homeRecord();
        // One section is emptied in each of three ways: blank texts, the "all" category alone, and
        // a missing key. Each must hide its section.
        record.insert("notices", QJsonArray{" ", ""});
        record.insert("categories", QJsonArray{QJsonObject{{"slug", "all"}, {"name", "全部"}}});
        record.remove("rising");
        backend().route("GET", "/home",
                        [record](const dev::Request&) { return dev::Response::json(record); });
        serveFeed({range(1, 20)}, std::nullopt);
        // With the built-in snapshots out of play, the record awaited below is the one from this
        // backend.
        bvtest::NoSnapshots none;
        bvtest::Pane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->state()->record().has_value());
        using S = HomePage::Section;
        QVERIFY(page->section(S::Notices)->isHidden());
        QVERIFY(page->section(S::Categories)->isHidden());
        QVERIFY(page->section(S::Rising)->isHidden());
        for (S s :
             {S::Latest, S::Featured, S::Specials, S::Articles, S::TopDownloads, S::TopStars, S::Projects})
            QVERIFY(!page->section(s)->isHidden());
        // The eight top downloads are cut to five rows, which are ranked from 1.
        const QList<AppRow*> ranked = page->section(S::TopDownloads)->findChildren<AppRow*>();
        QCOMPARE(ranked.size(), 5);
        QStringList ranks;
        for (AppRow* r : ranked) ranks << r->rankLabel()->text();
        QCOMPARE(ranks, (QStringList{"1", "2", "3", "4", "5"}));
        // The feed ends after its only page.
        QTRY_COMPARE(page->footerText(), QString("— 已经看完全部 20 个软件啦 —"));
        QCOMPARE(page->feed()->count(), 20);
        QVERIFY(!child<QWidget>(page, "homeFeed")->isHidden());
    }

    void nothingBelowTheSkeletonsBeforeTheFirstAnswer() {
        bvtest::NoSnapshots none;
        backend().route("GET", "/home",
                        [](const dev::Request&) { return dev::Response::error(500, "服务开小差了"); });
        serveFeed({range(1, 20)}, 1);
        bvtest::Pane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        // The feed has arrived in the state, yet the checks below want it undrawn: without a home
        // record the page keeps to its skeletons and the failure text.
        QTRY_COMPARE(page->state()->feed().size(), 20);
        // The feed can come before the failed record; the failure is drawn when that answer lands.
        QTRY_VERIFY(child<ElidedLabel>(page, "homeFailure"));
        QCOMPARE(child<ElidedLabel>(page, "homeFailure")->text(), QString("服务开小差了"));
        // Skeletons replaced by the rebuild go on a later turn.
        QTRY_COMPARE(child<QWidget>(page, "homeLoading")->findChildren<Skel*>().size(), 4);
        QVERIFY(child<QWidget>(page, "homeFeed")->isHidden());
        QVERIFY(child<QWidget>(page, "homeFooter")->isHidden());
        // Section values run from 0 to kSections - 1, so the cast reaches each section, including
        // those the record would have left empty.
        for (int i = 0; i < HomePage::kSections; ++i)
            QVERIFY(page->section(HomePage::Section(i))->isHidden());

        // The refresh button tries again and shows what comes.
        backend().route("GET", "/home",
                        [](const dev::Request&) { return dev::Response::json(homeRecord()); });
        // The route was replaced before the tap, so this try succeeds. The feed, loaded long
        // before, can now be shown with the sections.
        tap(page->refreshButton());
        QTRY_VERIFY(page->state()->record().has_value());
        QVERIFY(!showing(page, "homeFailure"));
        QTRY_VERIFY(!child<QWidget>(page, "homeFeed")->isHidden());
        QVERIFY(!page->section(HomePage::Section::Notices)->isHidden());
        QCOMPARE(page->noticeBar()->notices(), (QStringList{"第一条公告", "第二条公告"}));
    }

    void refreshWithF5AndItsFailure() {
        serveHome(homeRecord());
        serveFeed({range(1, 20)}, 1);
        bvtest::ToastPane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        // Qt sends key events on to the focus and shortcuts of an active window, so F5 needs the
        // activation to have gone through first.
        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        // A record can be there before the network is asked, so the request is awaited too;
        // otherwise the count taken next could miss the page's own first request.
        QTRY_VERIFY(page->state()->record().has_value() && backend().count("GET", "/home") >= 1);
        const int before = backend().count("GET", "/home");
        QTRY_VERIFY(page->noticeBar());
        NoticeBar* bar = page->noticeBar();
        QJsonObject fresh = homeRecord();
        fresh.insert("notices", QJsonArray{"刷新后的公告"});
        serveHome(fresh);
        // The spy is made after the first load, so its first entry belongs to F5. The key click is
        // handled synchronously, hence the plain compare right after it.
        QSignalSpy refreshing(page->state(), &HomeState::refreshingChanged);
        QTest::keyClick(&pane.window, Qt::Key_F5);
        QCOMPARE(refreshing.size(), 1);
        QCOMPARE(refreshing.first().first().toBool(), true);
        QTRY_VERIFY(backend().count("GET", "/home") >= before + 1);
        // A refresh made while the page's own watch is still asking shares that answer, which
        // may be the one from before; a later refresh brings the new texts.
        QTRY_VERIFY((page->noticeBar()->notices() == QStringList{"刷新后的公告"}) ||
                    (QTest::keyClick(&pane.window, Qt::Key_F5), false));
        // The same bar takes the new texts, so its place and timer carry on.
        QCOMPARE(page->noticeBar(), bar);
        QVERIFY(bar->timerActive());
        // A failed refresh says why and keeps what is shown; the feed is left alone.
        backend().route("GET", "/home",
                        [](const dev::Request&) { return dev::Response::error(503, "稍后再试"); });
        // The count is taken before the tap, to show that a refresh asks for /home and leaves the
        // feed's pages alone.
        const int feedAsked = backend().count("GET", "/apps");
        tap(page->refreshButton());
        QTRY_VERIFY(pane.toasts.contains("稍后再试"));
        QCOMPARE(page->noticeBar()->notices(), QStringList{"刷新后的公告"});
        QCOMPARE(backend().count("GET", "/apps"), feedAsked);
    }

    // The refresh button turns while it works, for a moment at least, and says how it ended.
    void refreshShowsItsWorkAndItsEnd() {
        serveHome(homeRecord());
        serveFeed({range(1, 20)}, 1);
        bvtest::ToastPane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->state()->record().has_value() && !page->state()->refreshing());
        timescale::set(1);
        auto* look = page->refreshButton()->findChild<QStackedLayout*>();
        QVERIFY(look);
        tap(page->refreshButton());
        QVERIFY(qobject_cast<Spinner*>(look->currentWidget()));
        QTRY_VERIFY(!page->state()->refreshing());
        // The answer came at once; the spinner still shows and nothing is said yet.
        QVERIFY(qobject_cast<Spinner*>(look->currentWidget()));
        QVERIFY(!pane.toasts.contains("首页已刷新"));
        QTRY_VERIFY(!qobject_cast<Spinner*>(look->currentWidget()));
        QTRY_VERIFY(pane.toasts.contains("首页已刷新"));
        backend().route("GET", "/home",
                        [](const dev::Request&) { return dev::Response::error(503, "稍后再试"); });
        tap(page->refreshButton());
        QTRY_VERIFY(pane.toasts.contains("稍后再试"));
        QVERIFY(!qobject_cast<Spinner*>(look->currentWidget()));
        QCOMPARE(pane.toasts.count("首页已刷新"), 1);
        timescale::set(0);
    }

    // Sideways strips run to the page's edges where the column fills the page, and stop at
    // the edges of the column's content where the column is narrower than the page.
    void stripsKeepToTheColumn_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bleeds");
        QTest::newRow("960") << 740 << true;
        QTest::newRow("1180") << 960 << true;
        QTest::newRow("1600") << 1380 << false;
    }
    void stripsKeepToTheColumn() {
        QFETCH(int, width);
        QFETCH(bool, bleeds);
        serveHome(homeRecord());
        serveFeed({range(1, 20)}, 1);
        bvtest::Pane pane(QSize(width, 900));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->section(HomePage::Section::Featured)->isVisibleTo(page));
        QWidget* column = page->findChild<PageScroll*>()->columnWidget();
        // The column narrows once the page needs its scroll bar, and a section is built again
        // when a newer answer comes: everything is looked up at each try.
        const auto content = [column] { return column->rect().adjusted(16, 0, -16, 0); };
        const auto strip = [page] {
            QWidget* featured = page->section(HomePage::Section::Featured);
            return featured ? featured->findChild<QScrollArea*>(QStringLiteral("homeStrip")) : nullptr;
        };
        const auto shown = [&] {
            QWidget* view = strip() ? strip()->viewport() : nullptr;
            return view ? QRect(view->mapTo(column, QPoint(0, 0)), view->size()) : QRect();
        };
        const auto firstCard = [&] {
            QWidget* card = strip() ? strip()->widget()->layout()->itemAt(0)->widget() : nullptr;
            return card ? card->mapTo(column, QPoint(0, 0)).x() : -1;
        };
        const auto expected = [&] { return bleeds ? column->rect() : content(); };
        QTRY_COMPARE(shown().left(), expected().left());
        QTRY_COMPARE(shown().right(), expected().right());
        // The first card lines up with the sections' titles either way.
        QTRY_COMPARE(firstCard(), content().left());
    }

    // The page's first look may still be waiting for its answer when a refresh lands; that
    // older answer, once it comes, does not take the refresh's place.
    void refreshIsNotUndoneByAnOlderAnswer() {
        bvtest::NoSnapshots none;
        const QJsonObject old = homeRecord();
        QJsonObject fresh = homeRecord();
        fresh.insert("notices", QJsonArray{"刷新后的公告"});
        backend().route(
            "GET", "/home", [old, fresh, asked = std::make_shared<std::atomic<int>>(0)](const dev::Request&) {
                // The first request gets the old record after 800 ms, each later one the fresh
                // record at once. The counter sits behind a shared pointer because an atomic
                // cannot be copied along with the handler.
                return ++*asked == 1 ? dev::Response::json(old).withDelay(800) : dev::Response::json(fresh);
            });
        serveFeed({range(1, 20)}, 1);
        bvtest::Pane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        // The page's own request must reach the backend before the tap; otherwise the refresh
        // could be the one that draws the slow old answer.
        QVERIFY(backend().waitForRequests("GET", "/home"));
        tap(page->refreshButton());
        // Without a record this gives a null value, which equals neither list of notices, so
        // polling it early does no harm.
        const auto notices = [page] {
            return page->state()->record() ? page->state()->record()->value("notices") : QJsonValue();
        };
        QTRY_COMPARE(notices(), fresh.value("notices"));
        // The first answer lands (the cache keeps it on its way in) and is not shown.
        QTRY_COMPARE(await(Api::I()._row("/home")).value_or(CacheRow{}).value.toObject().value("notices"),
                     old.value("notices"));
        // The cache may hold the old answer before the page has heard of it. A few turns of the
        // event loop let such a signal arrive, so that a wrong overwrite would show below.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(notices(), fresh.value("notices"));
    }

    void scrollingNearTheEndAsksForTheNextPage() {
        serveHome(homeRecord());
        serveFeed({range(1, 20), range(21, 40), range(41, 60)}, 3);
        bvtest::Pane pane(QSize(1000, 760));
        auto* page = new HomePage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->feed()->count() >= 20);
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        // Until the cards are laid out the range is short and even the top counts as near the end.
        // A long range makes the single request checked next meaningful.
        QTRY_VERIFY(bar->maximum() > 2000);
        // Far from the end nothing more is asked for.
        QCOMPARE(backend().count("GET", "/apps"), 1);
        // The reader keeps scrolling to the end, as the range may still grow while the cards
        // are laid out; page 2 may leave them close enough to its end that page 3 follows.
        QTRY_VERIFY((bar->setValue(bar->maximum()), page->feed()->count() >= 40));
        // The comma expression scrolls down again at each poll, since every new page moves the end
        // further away.
        QTRY_VERIFY((bar->setValue(bar->maximum()), page->feed()->count() == 60));
        QTRY_COMPARE(page->footerText(), QString("— 已经看完全部 60 个软件啦 —"));
        // Cards far above the view are not shown.
        // (The page settles its length after the last cards came.)
        QTRY_VERIFY((bar->setValue(bar->maximum()), page->feed()->item(0)->isHidden()));
        // The last card is in view at the bottom and has to stay shown while the first is hidden.
        QVERIFY(!page->feed()->item(59)->isHidden());
    }
};

// The class with Q_OBJECT lives in this .cpp, so moc's output has to be included below, after the
// class is complete.
QTEST_MAIN(TestHome)
#include "test_home.moc"
