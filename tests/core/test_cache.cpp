/*
 * Runs the Cache against real SQLite files in temporary directories, then runs the Api layer that
 * answers from cached rows, bundled snapshots and a test server. Cache tests prepare a file with
 * RawDb, close it, open the cache on it and check the rows, the version and any file moved aside.
 * Api tests set the site or backend before initApi(), store a row with _save(), then compare the
 * values a watch delivers and the requests counted. Handles to one file live in separate blocks,
 * so one is closed before the next opens.
 */
#include "support/api_support.h"

#include "core/cache.h"
#include "platform/host_context.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

using namespace apitest;

namespace {

// Raw access to a database file, to lay out old versions and read what the cache left.
class RawDb {
public:
    // The encoded name is a temporary that lasts until the end of the statement, long enough for
    // the call. SQLite creates a missing file but not a missing directory.
    explicit RawDb(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &_db); }
    // Closing succeeds only when no prepared statement is left on the connection, which is why
    // version() and keys() finalize theirs before they return.
    ~RawDb() { sqlite3_close(_db); }
    // sqlite3_exec runs several statements separated by semicolons and stops at the first that
    // fails. The "a view" row further down passes two in one string.
    bool exec(const QString& sql) {
        return sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int version() {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &s, nullptr);
        sqlite3_step(s);
        const int v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    // SQLite's default order for text is by bytes, so "/apps/5" comes before "/apps?page=1" ('/'
    // is 0x2F, '?' is 0x3F). Expected lists compared with this result must be written in that
    // order.
    QStringList keys() {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(_db, "SELECT k FROM kv ORDER BY k", -1, &s, nullptr);
        // The text pointer is valid only until the next step or the finalize; fromUtf8 copies the
        // bytes in time.
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* _db = nullptr;
};

// Keep this list in byte order, because it is compared directly with RawDb::keys(). "__all_apps"
// must stay last: staleConditions drops the final entry to get the other keys.
const QStringList kSampleKeys = {
    "/apps/5",        "/apps/5/comments", "/apps?page=1",   "/apps?page=1&cat=3", "/categories",
    "/home",          "/me/favorites",    "/rank?by=stars", "/specials",          "/specials/2",
    "/topics?page=1", "__all_apps"};

// A home page whose specials pass Api::_hasAi. A cached home without such an entry is replaced and
// fetched again whatever its age, so tests about age or cancelling need this one.
QJsonObject homeWithAi() {
    return QJsonObject{{"specials", QJsonArray{QJsonObject{{"id", 1}, {"slug", "brivane-ai"}}}},
                       {"from", "cache"}};
}

}  // namespace

class TestCache : public QObject {
    Q_OBJECT
private:
    // Shared by several tests and removed with the test object. File names in it must differ per
    // test and per data row; tests that count the moved-aside files use a directory of their own.
    QTemporaryDir _dir;

    static void openAt(Cache& c, const QString& path) { await(c.open(path)); }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Qt calls this before each test function and before each row of a data-driven one, so no row
    // starts with the Api state of the row before.
    void init() { freshApi(); }
    void cleanupTestCase() { Api::resetForTests(); }

    // The "new" directory does not exist yet, so open() has to create the parent directory as well
    // as the file.
    void newFileIsCreatedAtVersion2() {
        const QString path = _dir.filePath("new/brivstore.db");
        {
            Cache c;
            openAt(c, path);
            await(c.save("/home", QJsonObject{{"a", 1}}, 42));
            const auto r = await(c.row("/home"));
            QVERIFY(r);
            QCOMPARE(r->t, 42);
            QCOMPARE(r->value, QJsonValue(QJsonObject{{"a", 1}}));
            // A key that was never saved gives an empty result, not an error.
            QVERIFY(!await(c.row("/nothing")));
        }
        // The cache has been destroyed at the end of the block, so this reads what it left on
        // disk.
        QCOMPARE(RawDb(path).version(), 2);
    }

    // Opening a version 1 file drops three of the twelve sample keys: "/apps?page=1&cat=3",
    // "/categories" and "/home". Files at version 2 or higher keep their rows.
    void olderAndNewerVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("version 1 clean-up")
            << 1 << QStringList{"/apps/5",       "/apps/5/comments", "/apps?page=1",
                                "/me/favorites", "/rank?by=stars",   "/specials",
                                "/specials/2",   "/topics?page=1",   "__all_apps"};
        QTest::newRow("version 2 untouched") << 2 << kSampleKeys;
        QTest::newRow("higher version kept") << 5 << kSampleKeys;
    }
    void olderAndNewerVersions() {
        QFETCH(int, version);
        QFETCH(QStringList, left);
        const QString path = _dir.filePath(QStringLiteral("v%1.db").arg(version));
        {
            // The block closes this connection before the cache opens the file; the next block
            // does the same for the cache before the result is read.
            RawDb raw(path);
            QVERIFY(raw.exec("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, t INTEGER NOT NULL)"));
            for (const QString& k : kSampleKeys)
                QVERIFY(raw.exec(QStringLiteral("INSERT INTO kv VALUES ('%1', '{}', 1)").arg(k)));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        }
        {
            Cache c;
            openAt(c, path);
        }
        RawDb raw(path);
        QCOMPARE(raw.keys(), left);
        // The number ends at 2 in each case: raised from 1, left at 2, and set back from 5
        // although the rows of that file stay.
        QCOMPARE(raw.version(), 2);
    }

    void corruptFileIsMovedAside() {
        QTemporaryDir dir;
        const QString path = dir.filePath("brivstore.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' lack the SQLite file header, so SQLite refuses the file as a database.
        f.write(QByteArray(8192, 'x'));
        f.close();
        Cache c;
        openAt(c, path);
        // Saving and reading back shows that the cache goes on with a new file under the old name
        // after the damaged one is moved.
        await(c.save("/home", QJsonObject{}, 1));
        QVERIFY(await(c.row("/home")));
        const QStringList aside = QDir(dir.path()).entryList({"brivstore.db.broken-*"});
        QCOMPARE(aside.size(), 1);
        // The unchanged size shows that the damaged file was renamed as it was, not emptied or
        // rewritten.
        QCOMPARE(QFileInfo(dir.filePath(aside.first())).size(), 8192);
    }

    // A kv table that the statements cannot use is a damaged file: a new one replaces it.
    void tableOfAnotherShape_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("replaced");
        const QString right = "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, t INTEGER NOT NULL)";
        QTest::newRow("extra column") << "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, t INTEGER "
                                         "NOT NULL, x INTEGER)"
                                      << 2 << true;
        QTest::newRow("two columns") << "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)" << 2 << true;
        QTest::newRow("other names") << "CREATE TABLE kv (key TEXT PRIMARY KEY, v TEXT NOT NULL, t INTEGER)"
                                     << 2 << true;
        // Without a primary key the table could hold the same k twice, so matching column names
        // alone are not enough.
        QTest::newRow("no key") << "CREATE TABLE kv (k TEXT, v TEXT NOT NULL, t INTEGER NOT NULL)" << 2
                                << true;
        // A view can have the right name and columns, yet SQLite does not accept plain inserts
        // into it.
        QTest::newRow("a view")
            << "CREATE TABLE x (k TEXT, v TEXT, t INTEGER); CREATE VIEW kv AS SELECT * FROM x" << 2 << true;
        QTest::newRow("other columns without version")
            << "CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB, t TEXT)" << 0 << true;
        // The version number alone does not prove the file usable: it says 2 here, but there is no
        // kv table.
        QTest::newRow("version without table") << "CREATE TABLE other (a)" << 2 << true;
        // The reverse case: the table is right and only the number is missing, so the file is kept
        // and its version becomes 2.
        QTest::newRow("right table without version") << right << 0 << false;
        // k, v and t are lower-case already, so lowering the whole statement changes just the
        // keywords and type names. The check of the shape must ignore their case.
        QTest::newRow("right table, lower-case types") << right.toLower() << 2 << false;
    }
    void tableOfAnotherShape() {
        QFETCH(QString, schema);
        QFETCH(int, version);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath("brivstore.db");
        {
            RawDb raw(path);
            QVERIFY(raw.exec(schema));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        }
        Cache c;
        openAt(c, path);
        await(c.save("/home", QJsonObject{{"ok", true}}, 3));
        QCOMPARE(await(c.row("/home"))->t, 3);
        // Saving, reading and the final version come out alike whether the file was kept or
        // replaced; the moved-aside file is what tells the two apart.
        QCOMPARE(QDir(dir.path()).entryList({"brivstore.db.broken-*"}).size(), replaced ? 1 : 0);
        QCOMPARE(RawDb(path).version(), 2);
    }

    // Answers normally reach their coroutines through the event loop; before the end they
    // are handed over at once, a statement issued by a resumed coroutine included.
    void settleHandsOverTheLastAnswers() {
        QTemporaryDir dir;
        Cache c;
        openAt(c, dir.filePath("brivstore.db"));
        // Work queued ahead keeps the worker busy, so the answers below cannot be ready
        // before their coroutine suspends (an answer already there is taken at once).
        std::vector<QCoro::Task<>> ahead;
        // A QCoro task starts when it is called, not when it is awaited, so filling the vector
        // queues 300 saves of 20000 characters each.
        for (int i = 0; i < 300; ++i)
            ahead.push_back(
                c.save(QStringLiteral("/pad/%1").arg(i), QJsonObject{{"pad", QString(20000, 'p')}}, 1));
        // Three states: empty while the coroutine has not finished, false if it read back a wrong
        // or missing row, true if the row has time 5.
        auto found = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing on purpose of lifetime: the closure is a temporary that is
        // gone after this statement, while parameters are kept in the coroutine's frame across its
        // suspensions. The cache is passed by reference and must outlive the coroutine.
        [](Cache& cache, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            QCoro::Task<> saved = cache.save("/home", QJsonObject{{"a", 1}}, 5);
            co_await std::move(saved);
            QCoro::Task<std::optional<CacheRow>> read = cache.row("/home");
            const std::optional<CacheRow> r = co_await std::move(read);
            *out = r && r->t == 5;
        }(c, found);
        // No event loop has run since the call, so the coroutine must still be waiting for its
        // save.
        QVERIFY(!found->has_value());
        // This has to deliver two answers in turn: the one for the save resumes the coroutine,
        // which then issues the read whose answer is needed too.
        c.settle();
        QVERIFY(found->has_value());
        // The first star follows the shared pointer, the second the optional; the check before has
        // made sure that a value is there.
        QVERIFY(**found);
    }

    // The start of the file stays intact, so the cache opens it normally and meets the damage only
    // while reading rows. It must then replace the file during use, not just at opening.
    void damageFoundLaterStartsOver() {
        QTemporaryDir dir;
        const QString path = dir.filePath("brivstore.db");
        QStringList keys;
        {
            Cache c;
            openAt(c, path);
            for (int i = 0; i < 300; ++i) {
                keys << QStringLiteral("/apps/%1").arg(i);
                await(c.save(keys.last(), QJsonObject{{"pad", QString(2000, QChar('a' + i % 26))}}, 1));
            }
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 300 rows of 2000 characters come to about 600000 bytes. The check makes sure the data
        // reached the main file, so that the overwritten part really holds rows.
        QVERIFY(f.size() > 200000);
        f.seek(f.size() / 3);
        // Overwrites the middle third without changing the length: in a file of 600000 bytes,
        // positions 200000 to 399999.
        f.write(QByteArray(f.size() / 3, '\xff'));
        f.close();

        Cache c;
        openAt(c, path);
        int failures = 0;
        for (const QString& k : keys) {
            try {
                await(c.row(k));
            } catch (const ApiError&) {
                ++failures;
            }
        }
        // The first read that hits the damage throws and makes the cache start over. Later keys
        // are looked up in the new, empty file, where they are absent instead of failing, so the
        // count stops at one.
        QCOMPARE(failures, 1);
        QCOMPARE(QDir(dir.path()).entryList({"brivstore.db.broken-*"}).size(), 1);
        // Absent even though it lay outside the damage or had been read before: the new file takes
        // over no rows.
        QVERIFY(!await(c.row(keys.first())));
        await(c.save("/home", QJsonObject{}, 2));
        QCOMPARE(await(c.row("/home"))->t, 2);
    }

    void unreadableRowsReadAsAbsent_data() {
        QTest::addColumn<QString>("insert");
        // The column type does not stop the other two rows: SQLite stores 'soon' as text and 1.5
        // as a real in an INTEGER column, because neither converts to an integer without loss.
        QTest::newRow("bad json") << "INSERT INTO kv VALUES ('/x', '{oops', 5)";
        QTest::newRow("text time") << "INSERT INTO kv VALUES ('/x', '{}', 'soon')";
        QTest::newRow("real time") << "INSERT INTO kv VALUES ('/x', '{}', 1.5)";
    }
    void unreadableRowsReadAsAbsent() {
        QFETCH(QString, insert);
        // The data tag becomes part of the file name, with blanks replaced: "bad json" gives
        // "bad-bad_json.db".
        const QString path =
            _dir.filePath(QStringLiteral("bad-%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
        {
            // This first cache just creates the file with its table and closes it, so the bad row
            // can then be inserted from outside.
            Cache c;
            openAt(c, path);
        }
        QVERIFY(RawDb(path).exec(insert));
        Cache c;
        openAt(c, path);
        QVERIFY(!await(c.row("/x")));
    }

    // The condition travels as an int and is turned back into CacheWhere in the test. Expected
    // keys follow the order of kSampleKeys, because the result is collected by walking that list.
    void staleConditions_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<QStringList>("stale");
        QTest::newRow("user rows") << int(CacheWhere::UserRows)
                                   << QStringList{"/apps/5", "/apps/5/comments", "/me/favorites",
                                                  "/topics?page=1"};
        QTest::newRow("all but index")
            << int(CacheWhere::AllButIndex) << kSampleKeys.mid(0, kSampleKeys.size() - 1);
        // Lists of apps belong to this group but single apps do not: "/apps?page=1" goes stale
        // while "/apps/5" keeps its time.
        QTest::newRow("catalogue pages")
            << int(CacheWhere::CataloguePages)
            << QStringList{"/apps?page=1",   "/apps?page=1&cat=3", "/categories", "/home",
                           "/rank?by=stars", "/specials",          "/specials/2"};
        QTest::newRow("home") << int(CacheWhere::HomePage) << QStringList{"/home"};
    }
    void staleConditions() {
        QFETCH(int, where);
        QFETCH(QStringList, stale);
        Cache c;
        openAt(c, _dir.filePath(QStringLiteral("stale-%1.db").arg(where)));
        // Rows are saved with time 99, so a 0 found afterwards can only come from markStale().
        for (const QString& k : kSampleKeys) await(c.save(k, QJsonObject{}, 99));
        await(c.markStale(CacheWhere(where)));
        QStringList got;
        // Marking sets the time to 0 and leaves the row in place; each row is read through the
        // arrow, so all of them must still exist.
        for (const QString& k : kSampleKeys)
            if (await(c.row(k))->t == 0) got << k;
        QCOMPARE(got, stale);
    }

    // An empty name means that the path has no snapshot. Fixed paths must match exactly, and a
    // single special or app needs a numeric id with nothing after it: "/specials/12" has a name,
    // "/specials/12?page=2" and "/specials/brivane-ai" have none.
    void snapshotNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("home") << "/home"
                              << "home.json";
        QTest::newRow("categories") << "/categories"
                                    << "categories.json";
        QTest::newRow("specials") << "/specials"
                                  << "collections.json";
        QTest::newRow("hot words") << "/search/suggest?q="
                                   << "hot.json";
        QTest::newRow("suggest with text") << "/search/suggest?q=a"
                                           << "";
        QTest::newRow("special") << "/specials/12"
                                 << "collection-12.json";
        QTest::newRow("special with query") << "/specials/12?page=2"
                                            << "";
        QTest::newRow("special by slug") << "/specials/brivane-ai"
                                         << "";
        QTest::newRow("app") << "/apps/7"
                             << "apps/7.json";
        QTest::newRow("app sub path") << "/apps/7/comments"
                                      << "";
        QTest::newRow("app list") << "/apps?page=1"
                                  << "";
        QTest::newRow("home with query") << "/home?x=1"
                                         << "";
    }
    void snapshotNames() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Api::_snapName(path), name);
    }

    // The value must be an array holding an object whose slug is "ai" or "brivane-ai". An object
    // in place of the array, or plain text as an entry, counts as no match and not as an error.
    void hasAi_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ai slug") << QJsonValue(
                                        QJsonArray{QJsonObject{{"slug", "x"}}, QJsonObject{{"slug", "ai"}}})
                                 << true;
        QTest::newRow("brivane-ai") << QJsonValue(QJsonArray{QJsonObject{{"slug", "brivane-ai"}}}) << true;
        QTest::newRow("none") << QJsonValue(QJsonArray{QJsonObject{{"slug", "dev"}}}) << false;
        QTest::newRow("not a list") << QJsonValue(QJsonObject{{"slug", "ai"}}) << false;
        QTest::newRow("text entries") << QJsonValue(QJsonArray{"ai"}) << false;
    }
    void hasAi() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(Api::_hasAi(value), expected);
    }

    void offlineHomeShowsSnapshotOnly() {
        qputenv("BRIVSTORE_SITE", deadSite().toUtf8());
        QVERIFY(initApi());
        const Watched w = watchAll("/home", 5min);
        // Removed before the results are checked, because a failing QVERIFY or QCOMPARE returns at
        // once and would leave the variable set for later tests.
        qunsetenv("BRIVSTORE_SITE");
        QVERIFY(!w.error);
        // The failed fetch adds neither a second value nor an error once the snapshot has been
        // shown.
        QCOMPARE(w.values.size(), 1);
        QCOMPARE(w.values.first(), *Api::snapshot("/home"));
        QVERIFY(Api::_hasAi(w.values.first().toObject().value("specials")));
    }

    // A list of apps with a query has no snapshot name and init() has left nothing to show, so the
    // failure is the whole answer and must reach the watcher.
    void offlineWithoutSnapshotReportsError() {
        qputenv("BRIVSTORE_SITE", deadSite().toUtf8());
        QVERIFY(initApi());
        const Watched w = watchAll("/apps?page=1&cat=2", 5min);
        qunsetenv("BRIVSTORE_SITE");
        QVERIFY(w.values.isEmpty());
        QVERIFY(w.error);
        QCOMPARE(w.error->message, QString("网络不太好，检查一下网络再试"));
    }

    void fetchFailureAfterCachedValueIsSilent() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        await(Api::I()._save("/rank?by=stars", QJsonObject{{"items", QJsonArray{}}}));
        // The scripted path has no query, yet it answers the request for "/rank?by=stars".
        backend->script("GET", "/rank", dev::Response::error(500, "坏了"));
        const Watched w = watchAll("/rank?by=stars", 0ms);
        QVERIFY(!w.error);
        QCOMPARE(w.values.size(), 1);
        // The count proves that the fetch was sent and failed; without it, a watch that never
        // asked the server would pass too.
        QCOMPARE(backend->count("GET", "/rank"), 1);
    }

    // These rows are outdated by content, not by age. In the last one is_ai is the text "true" and
    // not a boolean, so it does not count as marked.
    void outdatedHomeIsReplacedAndRefetched_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("cached");
        QTest::newRow("home without ai")
            << "/home" << QJsonValue(QJsonObject{{"specials", QJsonArray{QJsonObject{{"slug", "dev"}}}}});
        QTest::newRow("specials without ai")
            << "/specials" << QJsonValue(QJsonObject{{"items", QJsonArray{}}});
        QTest::newRow("categories without ai")
            << "/categories" << QJsonValue(QJsonObject{{"cats", QJsonArray{}}});
        QTest::newRow("ai special not marked")
            << "/specials/1" << QJsonValue(QJsonObject{{"slug", "brivane-ai"}, {"is_ai", "true"}});
    }
    void outdatedHomeIsReplacedAndRefetched() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, cached);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        await(Api::I()._save(path, cached));
        const QJsonObject fresh{{"fresh", true}};
        backend->route("GET", ".*", [fresh](const dev::Request&) { return dev::Response::json(fresh); });
        // The row was saved just before and may be 24 hours old, so its age gives no reason to
        // fetch; the second value must come from the check of the content.
        const Watched w = watchAll(path, 24h);
        QVERIFY(!w.error);
        QCOMPARE(w.values.size(), 2);
        const auto snap = Api::snapshot(path);
        // The outdated row is hidden behind the snapshot where one exists; without a snapshot the
        // cached value is still shown first.
        QCOMPARE(w.values.first(), snap ? *snap : cached);
        QCOMPARE(w.values.last(), QJsonValue(fresh));
        // The answer must also replace the stored row, or the next watch would find the outdated
        // one again.
        QCOMPARE(await(Api::I()._row(path))->value, QJsonValue(fresh));
    }

    // The limit in the test is 60 s: an age of 59999 ms is served from the cache alone, 60000 ms
    // already fetches. The -1 is no age but selects the branch that marks the row stale.
    void ageAgainstMaxAge_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("one ms younger") << qint64(59999) << false;
        QTest::newRow("exactly max age") << qint64(60000) << true;
        QTest::newRow("stale row") << qint64(-1) << true;
    }
    void ageAgainstMaxAge() {
        QFETCH(qint64, ageMs);
        QFETCH(bool, fetches);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        qint64 now = 1'800'000'000'000;
        // The clock reads a local variable by reference, so it must be removed before the function
        // ends. Moving now after the save makes the row older without waiting.
        Api::setClockForTests([&now] { return now; });
        await(Api::I()._save("/home", homeWithAi()));
        if (ageMs < 0)
            await(Api::I()._markStale(CacheWhere::HomePage));
        else
            now += ageMs;
        backend->route("GET", "/home", [](const dev::Request&) { return dev::Response::json(homeWithAi()); });
        const Watched w = watchAll("/home", 60s);
        Api::setClockForTests({});
        // The cached value comes first in each case; a row that is too old only adds the fetched
        // value after it.
        QCOMPARE(w.values.first(), QJsonValue(homeWithAi()));
        QCOMPARE(w.values.size(), fetches ? 2 : 1);
        QCOMPARE(backend->count("GET", "/home"), fetches ? 1 : 0);
    }

    void cancelAfterFirstValueSendsNothing() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        await(Api::I()._save("/home", homeWithAi()));
        await(Api::I()._markStale(CacheWhere::HomePage));
        // The row is stale and the maximum age is 0, so a full watch would fetch. The last
        // argument ends this one after its first value.
        const Watched w = watchAll("/home", 0ms, 1);
        QCOMPARE(w.values.size(), 1);
        // A request sent afterwards has been answered: a stray fetch would be logged by now.
        backend->route("GET", "/ping",
                       [](const dev::Request&) { return dev::Response::json(QJsonObject{}); });
        await(Api::I().get("/ping", false));
        QCOMPARE(backend->count("GET", "/home"), 0);
    }

    void allAppsFallsBackToSnapshot() {
        qputenv("BRIVSTORE_SITE", deadSite().toUtf8());
        QVERIFY(initApi());
        const QJsonArray fromSnapshot = await(Api::I().allApps());
        // A lower bound instead of an exact count lets the bundled list grow without a change
        // here.
        QVERIFY(fromSnapshot.size() >= 60);
        QCOMPARE(Api::I().apps(), fromSnapshot);

        // Starts the Api again within the same test, still without a reachable site. This time a
        // stored list exists and must win over the snapshot.
        freshApi();
        QVERIFY(initApi());
        await(Api::I()._save("__all_apps", QJsonArray{QJsonObject{{"id", 1}}}));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(await(Api::I().allApps()), (QJsonArray{QJsonObject{{"id", 1}}}));
        qunsetenv("BRIVSTORE_SITE");
    }

    void iconIdsComeFromTheAsset() {
        QVERIFY(initApi());
        // Opening is not checked here: an unreadable file gives no bytes, which parse to an empty
        // array, and the check for emptiness below reports it.
        const QJsonArray ids = QJsonDocument::fromJson([] {
                                   QFile f(HostContext::assetPath("snapshot/icons.json"));
                                   f.open(QIODevice::ReadOnly);
                                   return f.readAll();
                               }())
                                   .array();
        QVERIFY(!ids.isEmpty());
        // Equal sizes rule out ids that the asset does not list; the loop finds those that are
        // missing.
        QCOMPARE(Api::I().iconIds().size(), ids.size());
        for (const QJsonValue& id : ids) {
            QVERIFY(Api::I().iconIds().contains(id.toInteger()));
            // A listed id promises an icon, so its picture must exist among the assets.
            QVERIFY(
                QFile::exists(HostContext::assetPath(QStringLiteral("icons/%1.png").arg(id.toInteger()))));
        }
    }
};

// Runs with a core application, which has an event loop but needs no display. The moc file is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCache)
#include "test_cache.moc"
