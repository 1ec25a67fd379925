/*
 * Drives the Api client against a test backend and checks what a sync does to the cached rows, the
 * app index, the preferences and the observables. A typical test starts a backend, calls
 * initApi(), fills the cache with save(), sets the server's answer, awaits sync() and then reads
 * the rows back with row(). The Api is shared by the whole class, so init() renews it before each
 * test and installs a clock that reads _now. Tests move time by changing _now instead of waiting.
 * A spy on dataVersion counts how often listeners are told of new data.
 */
#include "support/api_support.h"

#include "core/json.h"
#include "demo/catalog.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <limits>

using namespace apitest;

namespace {

// The id and title are inserted last, so they win over the same keys in more.
QJsonObject card(qint64 id, const QString& title, QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("title", title);
    return more;
}

// Keeps the order of the list, which lets one comparison check both membership and position.
QList<qint64> ids(const QJsonArray& list) {
    QList<qint64> out;
    for (const QJsonValue& v : list) out << json::integer(v.toObject(), "id");
    return out;
}

// Empty when the cache has no row for the path. Tests that use the arrow on the result rely on the
// row having been saved before, while tests of deletion check for the empty result.
std::optional<CacheRow> row(const QString& path) {
    return await(Api::I()._row(path));
}

// Writes straight to the cache without a request, so a test can set up rows as if they had been
// fetched earlier.
void save(const QString& path, const QJsonValue& v) {
    await(Api::I()._save(path, v));
}

// The handler holds its own copy of the answer, so callers may pass a temporary.
void answerSync(bvtest::TestBackend& backend, const QJsonObject& answer) {
    backend->route("GET", "/sync", [answer](const dev::Request&) { return dev::Response::json(answer); });
}

}  // namespace

class TestSync : public QObject {
    Q_OBJECT
private:
    // Milliseconds. Tests advance it, so init() sets it back to the same start.
    qint64 _now = 1'800'000'000'000;

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() {
        freshApi();
        _now = 1'800'000'000'000;
        // The lambda reads _now through this at each call, so a later change of _now is seen by
        // the Api at once.
        Api::setClockForTests([this] { return _now; });
    }
    // Removes the clock after every test, as it refers to this object.
    void cleanup() { Api::setClockForTests({}); }
    void cleanupTestCase() { Api::resetForTests(); }

    // A sync that has just run is not repeated 59 seconds later unless it is forced with true.
    // Each request sends the stored bv_sync_at as since: 0 at first, then the 1000 taken from the
    // previous answer's now.
    void throttleAndSingleFlight() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        answerSync(backend, QJsonObject{{"now", 1000}, {"online", QJsonObject{{"today", 42.7}}}});
        await(Api::I().sync());
        QCOMPARE(backend->count("GET", "/sync"), 1);
        // The answer's 42.7 is truncated, not rounded.
        QCOMPARE(Api::I().online.value(), 42);
        const auto req = backend->last("GET", "/sync");
        QCOMPARE(req->queryValue("since"), QString("0"));
        QCOMPARE(req->queryValue("did"), Api::I().deviceId());
        QCOMPARE(Api::I().prefs().getInt("bv_sync_at"), 1000);

        _now += 59'000;
        await(Api::I().sync());
        QCOMPARE(backend->count("GET", "/sync"), 1);
        await(Api::I().sync(true));
        QCOMPARE(backend->count("GET", "/sync"), 2);
        QCOMPARE(backend->last("GET", "/sync")->queryValue("since"), QString("1000"));

        // While one runs, any other call returns at once.
        backend->script("GET", "/sync", dev::Response::json(QJsonObject{{"now", 2000}}).withDelay(300));
        // The request starts before the task is awaited, so syncing() is already true on the next
        // line. The 300 ms delay keeps it running while the second forced call returns, and the
        // total of 3 requests shows that this call sent none.
        auto running = Api::I().sync(true);
        QVERIFY(Api::I().syncing());
        await(Api::I().sync(true));
        await(std::move(running));
        QVERIFY(!Api::I().syncing());
        QCOMPARE(backend->count("GET", "/sync"), 3);
    }

    // The syncing flag must be cleared even when sync() leaves by an exception. If it stayed set,
    // each later call would return at once and no sync would run again.
    void flightEndsWhateverStopsIt() {
        bvtest::TestBackend backend;
        backend->route("GET", "/sync", [](const dev::Request&) { return dev::Response::error(404, "没有"); });
        // The cache cannot open, so marking the home page after the 404 throws, and not as
        // a gateway error.
        const auto blocked = blockFolder(QStandardPaths::AppDataLocation);
        QVERIFY(!initApi());
        bool passedOn = false;
        try {
            await(Api::I().sync(true));
        } catch (const std::exception&) {
            passedOn = true;
        }
        QVERIFY(passedOn);
        QVERIFY(!Api::I().syncing());
        // Whether this call throws does not matter. What counts is the second request, which
        // proves that the first failure did not leave the flight blocked.
        try {
            await(Api::I().sync(true));
        } catch (const std::exception&) {
        }
        QCOMPARE(backend->count("GET", "/sync"), 2);
        QVERIFY(!Api::I().syncing());
    }

    // A full answer refetches the index and leaves the other rows in place with t at 0. The index
    // row is the exception: it is rewritten at the current test time. All of this is announced by
    // a single change of dataVersion.
    void fullSyncMarksAllButIndex() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        save("/home", QJsonObject{});
        save("/apps/5", card(5, "x"));
        save("/topics", QJsonObject{});
        answerSync(backend, QJsonObject{{"full", true}, {"now", 500}});
        backend->route("GET", "/apps/index", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray{card(1, "a"), card(2, "b")}}});
        });
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());
        QCOMPARE(row("/home")->t, 0);
        QCOMPARE(row("/apps/5")->t, 0);
        QCOMPARE(row("/topics")->t, 0);
        QCOMPARE(row("__all_apps")->t, _now);
        QCOMPARE(ids(Api::I().apps()), (QList<qint64>{1, 2}));
        QCOMPARE(Api::I().prefs().getInt("bv_sync_at"), 500);
        QCOMPARE(version.count(), 1);
    }

    // The index fetch fails here, so nothing else of the full answer may be applied. In particular
    // bv_sync_at stays at 77: had it moved to 500, the next sync would ask only for later changes
    // and the lost full sync would not be made up for.
    void fullSyncWithFailedIndexChangesNothing() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().prefs().setInt("bv_sync_at", 77);
        save("/home", QJsonObject{});
        save("__all_apps", QJsonArray{card(1, "a")});
        answerSync(backend, QJsonObject{{"full", true}, {"now", 500}});
        backend->script("GET", "/apps/index", dev::Response::error(500, "忙"));
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());
        QVERIFY(row("/home")->t > 0);
        QCOMPARE(row("__all_apps")->value, QJsonValue(QJsonArray{card(1, "a")}));
        QCOMPARE(Api::I().prefs().getInt("bv_sync_at"), 77);
        QCOMPARE(version.count(), 0);
        QVERIFY(!Api::I().syncing());
    }

    // One changed card has to reach each cached page that shows it, and pages without it must stay
    // as they are. The rows cover the index, nested lists, a paged list, a ranking without the
    // card, a topic list that merely shares the id, and a detail page.
    void changedCardsArePatchedEverywhere() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // The key extra is absent from the changed card, so its disappearance shows that an index
        // entry is replaced and not merged.
        save("__all_apps", QJsonArray{card(1, "旧", {{"stars", 5}, {"extra", "gone"}}), card(2, "二")});
        // The entry under refs has the same id but is not a card. It must come back unchanged, so
        // a matching id alone is not enough to patch an object.
        save("/home", QJsonObject{{"latest", QJsonArray{card(1, "旧", {{"stars", 5}})}},
                                  {"refs", QJsonArray{QJsonObject{{"id", 1}, {"kind", "ref"}}}}});
        save("/apps?page=1", QJsonObject{{"items", QJsonArray{card(1, "旧"), card(2, "二")}}});
        save("/rank?by=stars", QJsonObject{{"items", QJsonArray{card(2, "二")}}});
        save("/topics?page=1", QJsonObject{{"items", QJsonArray{card(1, "帖子")}}});
        save("/apps/1", card(1, "旧", {{"content", "<p>介绍</p>"}, {"stars", 5}}));

        const QJsonObject changed = card(1, "新", {{"stars", 9}});
        answerSync(backend,
                   QJsonObject{{"now", 10},
                               {"changed", QJsonArray{changed, card(77, "新来的"), card(78, "又一个")}}});
        // Created after the rows are saved, so that it counts just what the sync announces.
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());

        // Index: replaced whole, new cards in front in reverse answer order.
        QCOMPARE(ids(Api::I().apps()), (QList<qint64>{78, 77, 1, 2}));
        QCOMPARE(Api::I().apps().at(2).toObject(), changed);
        QCOMPARE(ids(row("__all_apps")->value.toArray()), (QList<qint64>{78, 77, 1, 2}));
        // Here the order of the answer is kept, unlike in the index, where the new cards end up
        // reversed.
        QCOMPARE(ids(Api::I().changed()), (QList<qint64>{1, 77, 78}));

        const auto home = row("/home");
        QCOMPARE(home->t, 0);
        const QJsonObject latest = home->value["latest"][0].toObject();
        QCOMPARE(latest.value("title").toString(), QString("新"));
        QCOMPARE(latest.value("stars").toInt(), 9);
        QCOMPARE(home->value["refs"][0].toObject(), (QJsonObject{{"id", 1}, {"kind", "ref"}}));

        QCOMPARE(row("/apps?page=1")->value["items"][0]["title"].toString(), QString("新"));
        QCOMPARE(row("/apps?page=1")->t, 0);
        QVERIFY(row("/rank?by=stars")->t > 0);  // nothing of it changed
        // Topic 1 and app 1 are different things, so the changed app must not overwrite the
        // topic's title.
        QCOMPARE(row("/topics?page=1")->value["items"][0]["title"].toString(), QString("帖子"));

        const auto detail = row("/apps/1");
        QCOMPARE(detail->t, 0);
        QCOMPARE(detail->value["title"].toString(), QString("新"));
        // The detail page is merged: title and stars come from the card, while the content, which
        // the card lacks, survives.
        QCOMPARE(detail->value["content"].toString(), QString("<p>介绍</p>"));
        QCOMPARE(detail->value["stars"].toInt(), 9);
        QCOMPARE(version.count(), 1);
    }

    // Taken in order, 5 goes in front of 1, then 6 in front of 5, and the second 5 finds its entry
    // and replaces it in place. That gives 6, 5, 1 with the later title.
    void newCardTwiceInOneAnswerIsKeptOnce() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        save("__all_apps", QJsonArray{card(1, "a")});
        answerSync(
            backend,
            QJsonObject{{"now", 10}, {"changed", QJsonArray{card(5, "先"), card(6, "中"), card(5, "后")}}});
        await(Api::I().sync());
        QCOMPARE(ids(Api::I().apps()), (QList<qint64>{6, 5, 1}));
        QCOMPARE(Api::I().apps().at(1)["title"].toString(), QString("后"));
    }

    void deletedAppsLeaveIndexAndCache() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        save("__all_apps", QJsonArray{card(1, "a"), card(2, "b"), card(3, "c")});
        save("/apps/2", card(2, "b"));
        save("/apps/3", card(3, "c"));
        // A repeated id is harmless, and 3.0 counts as id 3.
        answerSync(backend, QJsonObject{{"now", 10}, {"deleted", QJsonArray{2, 3.0, 2}}});
        await(Api::I().sync());
        QCOMPARE(ids(Api::I().apps()), (QList<qint64>{1}));
        // The detail rows are gone altogether, not just marked, so a deleted app cannot be shown
        // from the cache.
        QVERIFY(!row("/apps/2"));
        QVERIFY(!row("/apps/3"));
        QCOMPARE(ids(row("__all_apps")->value.toArray()), (QList<qint64>{1}));
    }

    // The index is merged on a worker: on an index of thousands the order rules hold, a card
    // both changed and deleted in one answer is gone (deletion comes after the merge), and the
    // row written is exactly the list in memory.
    void mergeOnAWorkerKeepsTheRules() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        QJsonArray index;
        // Card i sits at position i - 1, which the position check for 2500 builds on.
        for (int i = 1; i <= 5000; ++i) index.append(card(i, QString::number(i)));
        save("__all_apps", index);
        save("/apps/4000", card(4000, "详情"));
        const QJsonObject changed = card(2500, "改", {{"stars", 3}});
        // Card 4000 is in both lists, and it also has a detail row that must go. The 17.9 is
        // truncated and removes card 17.
        answerSync(backend, QJsonObject{{"now", 10},
                                        {"changed", QJsonArray{changed, card(9001, "新一"),
                                                               card(4000, "改了又删"), card(9002, "新二")}},
                                        {"deleted", QJsonArray{4000, 17.9}}});
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());

        const QJsonArray apps = Api::I().apps();
        const QList<qint64> order = ids(apps);
        QCOMPARE(order.size(), 5000);  // two new, two deleted
        QCOMPARE(order.mid(0, 3), (QList<qint64>{9002, 9001, 1}));
        QVERIFY(!order.contains(4000));
        QVERIFY(!order.contains(17));
        // In place: two new in front, one deleted before it.
        QCOMPARE(order.indexOf(2500), 2 + 2499 - 1);
        QCOMPARE(apps.at(order.indexOf(2500)).toObject(), changed);
        // Comparing the whole row with the list in memory also catches a difference in order or in
        // a single card.
        QCOMPARE(row("__all_apps")->value, QJsonValue(apps));
        QVERIFY(!row("/apps/4000"));
        QCOMPARE(version.count(), 1);
    }

    // The home flag affects the catalogue's list pages, but a detail page such as /apps/1 keeps
    // its t. Five rows are touched and listeners are still told once.
    void homeFlagMarksCataloguePages() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        for (const char* k :
             {"/home", "/categories", "/apps?page=1", "/rank?by=trend", "/specials/2", "/apps/1"})
            save(k, QJsonObject{});
        answerSync(backend, QJsonObject{{"now", 10}, {"home", true}});
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());
        for (const char* k : {"/home", "/categories", "/apps?page=1", "/rank?by=trend", "/specials/2"})
            QCOMPARE(row(k)->t, 0);
        QVERIFY(row("/apps/1")->t > 0);
        QCOMPARE(version.count(), 1);
    }

    // A 404 on /sync is handled inside sync() and does not reach the caller, unlike in
    // flightEndsWhateverStopsIt(), where the cache fails as well. The stored bv_sync_at stays, so
    // the next request asks from the same point.
    void notFoundMarksOnlyHome() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().prefs().setInt("bv_sync_at", 33);
        save("/home", QJsonObject{});
        save("/categories", QJsonObject{});
        backend->script("GET", "/sync", dev::Response::error(404, "没有"));
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());
        QCOMPARE(row("/home")->t, 0);
        QVERIFY(row("/categories")->t > 0);
        QCOMPARE(version.count(), 1);
        QCOMPARE(Api::I().prefs().getInt("bv_sync_at"), 33);
        QVERIFY(!Api::I().syncing());
    }

    void otherFailuresAreSilent() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // An array is valid JSON but not the object a sync answer has to be. Nothing of it is
        // applied, no sync time is stored and no exception leaves sync().
        backend->script("GET", "/sync", dev::Response::json(QJsonArray{1}));
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        await(Api::I().sync());
        QCOMPARE(version.count(), 0);
        QVERIFY(!Api::I().prefs().contains("bv_sync_at"));
        QVERIFY(!Api::I().syncing());
    }

    void indexRefreshAge_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("fetches");
        // Six hours are 6 * 3600 * 1000 = 21,600,000 ms. The limit itself already counts as old,
        // so the two rows sit on either side of it.
        QTest::newRow("5 h 59 min") << qint64(21'540'000) << false;
        QTest::newRow("6 h exactly") << qint64(21'600'000) << true;
    }
    void indexRefreshAge() {
        QFETCH(qint64, ageMs);
        QFETCH(bool, fetches);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        save("__all_apps", QJsonArray{card(1, "a")});
        // Moved after the save, so the index row is exactly ageMs old when syncAllApps() looks at
        // it.
        _now += ageMs;
        backend->route("GET", "/apps/index", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray{card(9, "z")}}});
        });
        QSignalSpy version(&Api::I().dataVersion, &ObservableBase::changed);
        // True is also the result when the index is young enough and no request is made, so it
        // does not mean that something was fetched.
        QVERIFY(await(Api::I().syncAllApps()));
        QCOMPARE(backend->count("GET", "/apps/index"), fetches ? 1 : 0);
        QCOMPARE(version.count(), fetches ? 1 : 0);
        if (fetches) QCOMPARE(ids(Api::I().apps()), QList<qint64>{9});
    }

    void indexRefreshFailures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << QByteArray(R"({"message":"x"})") << 500;
        // Status 200 is not enough: items must be a list. Otherwise the call reports false and
        // writes no index row that could pass for an empty catalogue.
        QTest::newRow("items not a list") << QByteArray(R"({"items":{}})") << 200;
    }
    void indexRefreshFailures() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->script("GET", "/apps/index", dev::Response::text(body, status, "application/json"));
        QVERIFY(!await(Api::I().syncAllApps(true)));
        QVERIFY(!row("__all_apps"));
    }

    void commentUnreadFollowsTheAccount() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 5}});
        });
        backend->route("POST", "/me/comments/read",
                       [](const dev::Request&) { return dev::Response::json(QJsonObject{}); });
        await(Api::I().refreshCommentUnread());
        // Nobody is signed in yet, so the refresh returns without a request.
        QCOMPARE(backend->count("GET", "/me/comments/unread"), 0);

        await(Api::I().setAuth(QJsonObject{{"token", "t1"}, {"user", QJsonObject{{"id", 1}}}}));
        // The count is loaded as a result of signing in, but may arrive after setAuth() has
        // finished, hence the retrying comparison.
        QTRY_COMPARE(Api::I().commentUnread.value(), 5);
        await(Api::I().markCommentsRead());
        // The backend would still answer 5, so the 0 is set by markCommentsRead() itself and not
        // by another fetch.
        QCOMPARE(Api::I().commentUnread.value(), 0);
        QCOMPARE(backend->last("POST", "/me/comments/read")->header("X-BV-Token"), QString("t1"));

        // An answer that arrives after sign-out is not applied.
        backend->script("GET", "/me/comments/unread",
                        dev::Response::json(QJsonObject{{"unread", 8}}).withDelay(300));
        auto late = Api::I().refreshCommentUnread();
        // A null value signs out while the request is still delayed. The late task is then
        // awaited, so its answer of 8 has certainly come in before the count is checked.
        await(Api::I().setAuth(QJsonValue()));
        await(std::move(late));
        QCOMPARE(Api::I().commentUnread.value(), 0);
    }

    // Numbers beyond what the counts hold clamp instead of wrapping to nonsense.
    void hugeCountsClamp() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // 1e300 exceeds even a 64-bit integer, and the count is an int, so the value has to be
        // limited to the narrower range too.
        answerSync(backend, QJsonObject{{"now", 1000}, {"online", QJsonObject{{"today", 1e300}}}});
        await(Api::I().sync());
        QCOMPARE(Api::I().online.value(), std::numeric_limits<int>::max());
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 9.3e18}});
        });
        await(Api::I().setAuth(QJsonObject{{"token", "t1"}, {"user", QJsonObject{{"id", 1}}}}));
        QTRY_COMPARE(Api::I().commentUnread.value(), std::numeric_limits<int>::max());
    }

    void demoCatalogueChangesReachTheIndex() {
        // Takes off the clock that init() installed; this test does not steer time.
        Api::setClockForTests({});
        bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
        QVERIFY(initApi());
        await(Api::I().sync(true));  // first sync: the whole index
        const qsizetype before = Api::I().apps().size();
        QVERIFY(before >= 60);
        {
            // The braces release the catalogue's mutex before the next sync is started.
            std::lock_guard g(backend->demo()->mutex());
            dev::Catalog& cat = dev::catalogOf(*backend->demo());
            cat.changeApp(QJsonObject{{"id", 1101}, {"title", "VLC 新版"}});
            cat.deleteApp(1110);
        }
        await(Api::I().sync(true));
        const QJsonArray apps = Api::I().apps();
        // One app was changed and one deleted, so the size drops by exactly one.
        QCOMPARE(apps.size(), before - 1);
        QVERIFY(!ids(apps).contains(1110));
        QCOMPARE(apps.at(ids(apps).indexOf(1101)).toObject().value("title").toString(), QString("VLC 新版"));
        QCOMPARE(await(Api::I().get("/apps/1101", false))["title"].toString(), QString("VLC 新版"));
    }

    // Pushing an entry again moves it to the front instead of adding a second one. What makes
    // entries equal is the id together with the extra name: the downloads A, B, A of one app leave
    // A and B, with A in front.
    void localListsDedupeAndCap() {
        QVERIFY(initApi());
        Api& api = Api::I();
        const QJsonObject app{{"id", 7}, {"title", "七"}, {"icon", "i"}, {"summary", "s"}, {"stars", 3}};
        api.pushLocal("bv_seen", app);
        _now += 1;
        api.pushLocal("bv_seen", QJsonObject{{"id", 8}, {"title", "八"}});
        _now += 1;
        api.pushLocal("bv_seen", app);
        QJsonArray seen = api.localList("bv_seen");
        QCOMPARE(ids(seen), (QList<qint64>{7, 8}));
        // Just the listed keys are stored, so stars is dropped, and t holds the time of the latest
        // push, not of the first.
        QCOMPARE(
            seen[0].toObject(),
            (QJsonObject{{"id", 7}, {"title", "七"}, {"icon", "i"}, {"summary", "s"}, {"t", double(_now)}}));

        api.pushLocal("bv_dls", app, QJsonObject{{"name", "A"}});
        api.pushLocal("bv_dls", app, QJsonObject{{"name", "B"}});
        api.pushLocal("bv_dls", app, QJsonObject{{"name", "A"}});
        const QJsonArray dls = api.localList("bv_dls");
        QCOMPARE(dls.size(), 2);
        QCOMPARE(dls[0]["name"].toString(), QString("A"));
        QCOMPARE(dls[1]["name"].toString(), QString("B"));

        // 81 pushes are one more than the list holds. The oldest, id 1, falls off the end, which
        // leaves 81 down to 2.
        for (int i = 1; i <= 81; ++i) api.pushLocal("bv_many", QJsonObject{{"id", i}});
        const QJsonArray many = api.localList("bv_many");
        QCOMPARE(many.size(), 80);
        QCOMPARE(json::integer(many.first().toObject(), "id"), 81);
        QCOMPARE(json::integer(many.last().toObject(), "id"), 2);
    }

    // An entry keeps the start of a huge title or summary, cut where it says so, so the
    // preferences written with every setting stay small; its other values stay whole.
    void localListsKeepTheStartOfHugeTexts() {
        QVERIFY(initApi());
        const QString huge = QString(5 * 1024 * 1024, QChar(u'长'));
        const QString icon = "https://img.example.org/" + QString(3000, QChar(u'i')) + ".png";
        Api::I().pushLocal("bv_seen",
                           QJsonObject{{"id", 9}, {"title", huge}, {"summary", huge}, {"icon", icon}});
        const QJsonObject kept = Api::I().localList("bv_seen").first().toObject();
        for (const char* key : {"title", "summary"}) {
            const QString text = kept.value(key).toString();
            QVERIFY(text.size() < 5000);
            QVERIFY(text.endsWith(QChar(0x2026)));
            // Without its final ellipsis the text must be a true start of the original.
            QVERIFY(huge.startsWith(text.chopped(1)));
        }
        QCOMPARE(kept.value("icon").toString(), icon);
        // Two shortened texts and an icon of about 3000 characters fit well below this bound,
        // while a single uncut text would exceed it many times over.
        QVERIFY(Api::I().prefs().getString("bv_seen").size() < 20000);
    }

    // The stored text can be unparsable, an object instead of a list, or a list whose items are
    // not objects. Each reads as an empty list.
    void brokenLocalListReadsEmpty_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "[{";
        QTest::newRow("a map") << "{}";
        QTest::newRow("texts") << R"(["a"])";
    }
    void brokenLocalListReadsEmpty() {
        QFETCH(QString, stored);
        QVERIFY(initApi());
        Api::I().prefs().setString("bv_seen", stored);
        QVERIFY(Api::I().localList("bv_seen").isEmpty());
        // The next push starts a new list, so a broken value does not block the key for good.
        Api::I().pushLocal("bv_seen", QJsonObject{{"id", 1}});
        QCOMPARE(Api::I().localList("bv_seen").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
