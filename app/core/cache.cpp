/*
 * Serves a key/value store of JSON answers from SQLite without blocking the calling thread. Each
 * public coroutine wraps its work in a job, run() queues that job to the Worker on its own thread,
 * and the coroutine resumes when the job's future finishes. Inside the Worker, failures travel as
 * SqlFailure until guard() or open() turns them into an ApiError, which the future carries back to
 * the awaiting caller. The file has to be opened first, since guard() rejects work while there is
 * no connection. The connection and its prepared statements belong to the worker thread, from
 * opening to deletion.
 */
#include "core/cache.h"

#include "core/api_error.h"
#include "core/api_json.h"
#include "core/cache_patch.h"
#include "core/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <memory>

namespace {

// Names, types and order must agree with kColumns in kvShape(), or a file created here would be
// taken for damaged at its next opening.
constexpr const char* kCreate = "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, t INTEGER NOT NULL)";
// Runs once, when a version 1 file is opened. The question mark is an ordinary character in LIKE,
// so '/apps?page=2&tax=5' is deleted while the detail row '/apps/5' stays.
constexpr const char* kUpgradeCleanup =
    "DELETE FROM kv WHERE k = '/categories' OR k = '/home' OR k LIKE '/apps?%tax=%' OR k LIKE '/apps?%cat=%'";
constexpr const char* kSave = "INSERT OR REPLACE INTO kv (k, v, t) VALUES (?, ?, ?)";
// decodeRow() reads v and t by position, so each statement handed to it has to select k, v, t in
// this order.
constexpr const char* kRead = "SELECT k, v, t FROM kv WHERE k = ? LIMIT 1";
// Detail rows such as '/apps/5' do not match here; patchCards() looks them up one by one.
constexpr const char* kCardPages =
    "SELECT k, v, t FROM kv WHERE k = '/home' OR k LIKE '/apps?%' OR k LIKE '/rank%' OR k LIKE '/specials%'";
// An UPDATE and not an upsert: a key that has vanished stays absent.
constexpr const char* kUpdatePatched = "UPDATE kv SET v = ?, t = ? WHERE k = ?";
constexpr const char* kDeleteRow = "DELETE FROM kv WHERE k = ?";

// Carries a primary SQLite result code, so that isDamage() can tell a broken file from a passing
// failure such as a lock.
struct SqlFailure {
    int code;
    QString text;
};

ApiError cacheError(const QString& detail) {
    return ApiError(QStringLiteral("本地缓存出错（%1）").arg(detail));
}

}  // namespace

// Owns the connection; lives on the worker thread and is only touched there.
class Cache::Worker : public QObject {
public:
    // Cache's destructor deletes the worker on the worker thread, so the connection closes where
    // it was used.
    ~Worker() override { close(); }

    // Drops any earlier connection and keeps the path, which startOver() needs if damage shows up
    // later. Damage leads to one fresh start; other failures, such as a file locked by someone
    // else, leave the file alone and reach the caller.
    void open(const QString& path) {
        close();
        _path = path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        try {
            openOnce(path);
        } catch (const SqlFailure& f) {
            // SQLite may hand out a connection even when opening fails, and it must be released
            // before the file is moved.
            close();
            if (!isDamage(f.code)) throw cacheError(f.text);
            startOver();
        }
    }

    void save(const QString& key, const QJsonValue& value, qint64 t) {
        guard([&] {
            sqlite3_stmt* s = stmt(kSave);
            bindText(s, 1, key.toUtf8());
            bindText(s, 2, apijson::encode(value));
            sqlite3_bind_int64(s, 3, t);
            step(s);
        });
    }

    std::optional<CacheRow> row(const QString& key) {
        std::optional<CacheRow> out;
        guard([&] {
            sqlite3_stmt* s = stmt(kRead);
            bindText(s, 1, key.toUtf8());
            if (stepRow(s)) out = decodeRow(s);
            // A statement resting on a row keeps its read transaction open; resetting ends it.
            // After a miss stepRow() has already reset it, and a second reset does no harm.
            sqlite3_reset(s);
        });
        return out;
    }

    // The text must stay at the same address for the worker's lifetime, because stmt() remembers
    // statements by pointer.
    void exec(const char* sql) {
        guard([&] { step(stmt(sql)); });
    }

    void remove(const QString& key) {
        guard([&] {
            sqlite3_stmt* s = stmt(kDeleteRow);
            bindText(s, 1, key.toUtf8());
            step(s);
        });
    }

    // Works in two passes: it first collects every rewritten row in memory, then writes them in
    // one transaction, so a failure leaves either all of the updates or none.
    int patchCards(const QJsonArray& cards) {
        int written = 0;
        guard([&] {
            const cachepatch::CardsById byId = cachepatch::byId(cards);
            // Writing while the SELECT is still stepping could make it meet changed rows again, so
            // updates wait here.
            QList<std::pair<QByteArray, QByteArray>> batch;
            sqlite3_stmt* pages = stmt(kCardPages);
            while (stepRow(pages)) {
                std::optional<CacheRow> r = decodeRow(pages);
                // A row that cannot be decoded is passed over, so one bad page does not stop the
                // others.
                if (!r) continue;
                if (cachepatch::patch(r->value, byId))
                    batch.append({columnText(pages, 0), apijson::encode(r->value)});
            }
            sqlite3_reset(pages);
            for (const QJsonValue& c : cards) {
                const QJsonObject card = c.toObject();
                const QString id = json::str(card, QStringLiteral("id"));
                if (id.isEmpty()) continue;
                const QByteArray key = QByteArrayLiteral("/apps/") + id.toUtf8();
                sqlite3_stmt* s = stmt(kRead);
                bindText(s, 1, key);
                std::optional<CacheRow> r;
                if (stepRow(s)) r = decodeRow(s);
                sqlite3_reset(s);
                if (r && r->value.isObject())
                    batch.append({key, apijson::encode(cachepatch::mergeDetail(r->value.toObject(), card))});
            }
            // Leaves just the lambda: without changes no write lock is taken and the answer stays
            // 0.
            if (batch.isEmpty()) return;
            // Takes the write lock at once, so a conflict with another writer appears before the
            // first update.
            execRaw("BEGIN IMMEDIATE");
            try {
                sqlite3_stmt* u = stmt(kUpdatePatched);
                for (const auto& [key, json] : batch) {
                    bindText(u, 1, json);
                    // Time 0 marks the row stale: the card's fields are new, but the rest of the
                    // page is still the old answer.
                    sqlite3_bind_int64(u, 2, 0);
                    bindText(u, 3, key);
                    step(u);
                }
                execRaw("COMMIT");
            } catch (...) {
                // Called directly because execRaw() could throw here and hide the failure being
                // passed on.
                sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            // Reached after COMMIT, so rows that were rolled back are not counted.
            written = int(batch.size());
        });
        return written;
    }

private:
    // Expects no open connection. On failure it may leave _db set, and the caller has to close it.
    void openOnce(const QString& path) {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        // Waits up to 3000 ms for another connection's lock before reporting the database as busy.
        sqlite3_busy_timeout(_db, 3000);
        // The cache is disposable: write-ahead logging without a sync per row.
        execRaw("PRAGMA journal_mode=WAL");
        execRaw("PRAGMA synchronous=NORMAL");
        // Checking, creating and upgrading happen under one write lock, so two programs opening
        // the same new file cannot both create the table.
        execRaw("BEGIN IMMEDIATE");
        try {
            const int version = userVersion();
            const KvShape shape = kvShape();
            // A table of another shape would fail start-up or every save for good: the file
            // is treated as damaged, like one SQLite cannot read.
            if (shape == KvShape::Other || (shape == KvShape::Missing && version != 0))
                throw SqlFailure{SQLITE_CORRUPT, QStringLiteral("kv 表结构不符")};
            // A new file has version 0 and no table, so the table is created. Version 1 with a
            // matching table is cleaned up, and version 2 with a matching table passes through
            // unchanged.
            if (shape == KvShape::Missing) {
                execRaw(kCreate);
            } else if (version == 1) {
                execRaw(kUpgradeCleanup);
            }
            if (version != kVersion) execRaw("PRAGMA user_version = 2");
            execRaw("COMMIT");
        } catch (...) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // The connection must be closed first. If the rename fails, the file is deleted, since a fresh
    // one needs its place. Leftover journal files go too, because SQLite could apply them to the
    // new database.
    static void moveAside(const QString& path) {
        const QString aside =
            path + QStringLiteral(".broken-") + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmsszzz");
        if (!QFile::rename(path, aside)) QFile::remove(path);
        for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
    }

    // Other also covers a view or index that happens to be called kv.
    enum class KvShape { Missing, Matches, Other };

    // The columns the statements rely on: k TEXT (the key), v TEXT, t INTEGER, in order.
    KvShape kvShape() {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(_db, "SELECT type FROM sqlite_master WHERE name = 'kv'", -1, &s, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        rc = sqlite3_step(s);
        // Copied out now, because finalizing the statement frees the column's memory.
        const QByteArray type = rc == SQLITE_ROW ? columnText(s, 0) : QByteArray();
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
        if (rc == SQLITE_DONE) return KvShape::Missing;
        if (type != "table") return KvShape::Other;

        struct Column {
            const char* name;
            const char* type;
            int pk;
        };
        // pk is the column's place within the primary key counted from 1, with 0 for columns
        // outside it, as table_info reports it.
        static constexpr Column kColumns[] = {{"k", "TEXT", 1}, {"v", "TEXT", 0}, {"t", "INTEGER", 0}};
        rc = sqlite3_prepare_v2(_db, "PRAGMA table_info(kv)", -1, &s, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        int n = 0;
        bool same = true;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Testing n first keeps a fourth column from reading past kColumns; it makes the table
            // Other instead.
            const bool fits = n < 3 && columnText(s, 1).toLower() == kColumns[n].name &&
                              columnText(s, 2).toUpper() == kColumns[n].type &&
                              sqlite3_column_int(s, 5) == kColumns[n].pk;
            same = same && fits;
            ++n;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) fail(rc);
        // The count catches missing columns: a table with just k and v fits in every row but ends
        // with n = 2.
        return same && n == 3 ? KvShape::Matches : KvShape::Other;
    }

    int userVersion() {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &s, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        rc = sqlite3_step(s);
        const int v = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW) fail(rc);
        return v;
    }

    // Statements go first, since sqlite3_close refuses to close a connection that still has some.
    // Calling it again is harmless.
    void close() {
        for (sqlite3_stmt* s : std::as_const(_stmts)) sqlite3_finalize(s);
        _stmts.clear();
        if (_db) sqlite3_close(_db);
        _db = nullptr;
    }

    // Runs a statement block, turning SQLite failures into the cache's error.
    // Runs a statement block, turning SQLite failures into the cache's error. Damage found
    // on the way replaces the file with an empty one; the failing call still fails.
    template <typename F>
    void guard(F&& f) {
        if (!_db) throw cacheError(QStringLiteral("未打开"));
        try {
            f();
        } catch (const SqlFailure& fl) {
            if (isDamage(fl.code)) {
                // The failed block has already unwound, so none of its statement pointers outlive
                // this. If starting over fails as well, that error is thrown in place of the
                // first.
                close();
                startOver();
            }
            throw cacheError(fl.text);
        }
    }

    // Expects primary codes, which fail() provides.
    static bool isDamage(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

    // Tries once. If the new file cannot be opened either, _db stays null and later calls fail in
    // guard() until open() succeeds.
    void startOver() {
        moveAside(_path);
        try {
            openOnce(_path);
        } catch (const SqlFailure& again) {
            close();
            throw cacheError(again.text);
        }
    }

    // Masks extended codes down to the primary one: 267, a variety of SQLITE_CORRUPT, becomes 267
    // & 0xff = 11. The message is copied at once, since a later rollback or close may overwrite
    // it.
    [[noreturn]] void fail(int rc) {
        const QString text =
            _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw SqlFailure{rc & 0xff, text};
    }

    void execRaw(const char* sql) {
        const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }

    // Prepares each text once and keys it by address, not content. One statement is shared by all
    // users of a text, so it must be reset before its next use.
    sqlite3_stmt* stmt(const char* sql) {
        auto it = _stmts.constFind(sql);
        if (it != _stmts.constEnd()) return *it;
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        _stmts.insert(sql, s);
        return s;
    }

    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which lets callers
    // pass temporaries such as key.toUtf8().
    void bindText(sqlite3_stmt* s, int i, const QByteArray& text) {
        sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }

    // For statements whose rows don't matter. Resetting before the check leaves the cached
    // statement usable after a failure, and clearing the bindings releases the copied texts.
    void step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
    }

    // After true the statement rests on its row for reading, and the caller must step on or reset
    // it. After false or a failure it is already reset.
    bool stepRow(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) fail(rc);
        return false;
    }

    static QByteArray columnText(sqlite3_stmt* s, int col) {
        // The text is fetched before its length, because the conversion to text can change the
        // byte count.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return QByteArray(p, sqlite3_column_bytes(s, col));
    }

    // SQLite's column types are not binding, so an INTEGER column can still hold text. Such a row,
    // or one whose v is not JSON, counts as absent and not as an error.
    static std::optional<CacheRow> decodeRow(sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 2) != SQLITE_INTEGER) return std::nullopt;
        std::optional<QJsonValue> v = apijson::decode(columnText(s, 1));
        if (!v) return std::nullopt;
        return CacheRow{*v, sqlite3_column_int64(s, 2)};
    }

    sqlite3* _db = nullptr;
    QString _path;
    QHash<const char*, sqlite3_stmt*> _stmts;
};

QString Cache::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/brivstore.db");
}

// '/me%' would also match a key like '/messages', which is why PersonalRows spells out '/me',
// '/me/%' and '/me?%'.
const char* Cache::condition(CacheWhere where) {
    switch (where) {
        case CacheWhere::UserRows:
            return "k LIKE '/apps/%' OR k LIKE '/topics%' OR k LIKE '/me%'";
        case CacheWhere::AllButIndex:
            return "k != '__all_apps'";
        case CacheWhere::CataloguePages:
            return "k = '/home' OR k = '/categories' OR k LIKE '/apps?%' OR k LIKE '/rank%' OR k LIKE "
                   "'/specials%'";
        case CacheWhere::HomePage:
            return "k = '/home'";
        case CacheWhere::PersonalRows:
            return "k = '/me' OR k LIKE '/me/%' OR k LIKE '/me?%'";
    }
    // A value outside the enum yields a condition that matches no row.
    return "0";
}

namespace {

// The statements over conditions, built once from the fixed texts above.
const char* whereSql(const char* head, CacheWhere where) {
    using Texts = QHash<int, QByteArray>;
    static const auto build = [](const char* prefix) {
        Texts out;
        // Every CacheWhere value has to be listed here, or the lookup at the end of whereSql()
        // finds no entry to dereference.
        for (CacheWhere w : {CacheWhere::UserRows, CacheWhere::AllButIndex, CacheWhere::CataloguePages,
                             CacheWhere::HomePage, CacheWhere::PersonalRows})
            out.insert(int(w), QByteArray(prefix) + Cache::condition(w));
        return out;
    };
    static const Texts update = build("UPDATE kv SET t = 0 WHERE ");
    static const Texts remove = build("DELETE FROM kv WHERE ");
    // Decided by the first letter alone: 'U' picks the updates, anything else the deletions. The
    // tables never change once built, so the returned pointers stay valid and suit stmt().
    const Texts& texts = head[0] == 'U' ? update : remove;
    return texts.constFind(int(where))->constData();
}

}  // namespace

// The worker gets no parent because Qt refuses to move an object with a parent to another thread.
Cache::Cache(QObject* parent) : QObject(parent) {
    _worker = new Worker;
    _worker->moveToThread(&_thread);
    _thread.setObjectName(QStringLiteral("brivstore-db"));
    _thread.start();
}

void Cache::settle() {
    // Rounds until no coroutine told its answer issues another statement (a bounded few).
    for (int round = 0; round < 16; ++round) {
        const quint64 issued = _issued;
        // An empty job that blocks until it has run, and with it every job queued before. Calling
        // this on the worker thread itself would deadlock.
        QMetaObject::invokeMethod(
            _worker, [] {}, Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // An unchanged count means that no resumed coroutine asked for more.
        if (_issued == issued) break;
    }
}

Cache::~Cache() {
    // Queued after every earlier job, so those finish first.
    Worker* w = _worker;
    QMetaObject::invokeMethod(
        _worker, [w] { delete w; }, Qt::BlockingQueuedConnection);
    // Destroying a QThread that still runs is fatal, so its event loop is ended and waited for.
    _thread.quit();
    _thread.wait();
}

// Queues a job and returns its future at once. The promise is shared between this call and the
// queued lambda, and Qt delivers the jobs in the order they were posted.
template <typename R>
QFuture<R> Cache::run(std::function<R(Worker&)> job) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    Worker* w = _worker;
    ++_issued;
    QMetaObject::invokeMethod(
        _worker,
        [promise, w, job = std::move(job)] {
            try {
                if constexpr (std::is_void_v<R>) {
                    job(*w);
                } else {
                    promise->addResult(job(*w));
                }
            } catch (...) {
                // Hands the error to the future, where co_await throws it again; it must not
                // escape into the worker's event loop.
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QCoro::Task<void> Cache::open(QString path) {
    // The cache may be destroyed while this coroutine is suspended, so its members are touched
    // only after checking that it still exists. A failed open throws at co_await, before they are
    // set.
    QPointer self(this);
    // Awaited apart.
    QFuture<void> done = run<void>([path](Worker& w) { w.open(path); });
    co_await done;
    if (!self) co_return;
    _path = path;
    _open = true;
}

QCoro::Task<void> Cache::save(QString key, QJsonValue value, qint64 t) {
    // The job owns copies of its arguments, so it does not depend on the coroutine's frame.
    QFuture<void> done = run<void>([key, value, t](Worker& w) { w.save(key, value, t); });
    co_await done;
}

QCoro::Task<std::optional<CacheRow>> Cache::row(QString key) {
    QFuture<std::optional<CacheRow>> found =
        run<std::optional<CacheRow>>([key](Worker& w) { return w.row(key); });
    co_return co_await found;
}

// Sets t to 0 and keeps the values, so stale answers can still be read.
QCoro::Task<void> Cache::markStale(CacheWhere where) {
    const char* sql = whereSql("UPDATE", where);
    QFuture<void> done = run<void>([sql](Worker& w) { w.exec(sql); });
    co_await done;
}

QCoro::Task<void> Cache::remove(QString key) {
    QFuture<void> done = run<void>([key](Worker& w) { w.remove(key); });
    co_await done;
}

QCoro::Task<void> Cache::removeWhere(CacheWhere where) {
    const char* sql = whereSql("DELETE", where);
    QFuture<void> done = run<void>([sql](Worker& w) { w.exec(sql); });
    co_await done;
}

QCoro::Task<int> Cache::patchCards(QJsonArray cards) {
    // Answers without going to the worker, so it succeeds even before the cache is opened.
    if (cards.isEmpty()) co_return 0;
    QFuture<int> written = run<int>([cards](Worker& w) { return w.patchCards(cards); });
    co_return co_await written;
}
