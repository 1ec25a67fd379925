#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One cached answer: the decoded value and when it was stored (epoch ms, 0 = stale).
struct CacheRow {
    QJsonValue value;
    qint64 t = 0;
};

// The conditions the program runs against `kv`. Fixed texts, never built from input.
enum class CacheWhere {
    UserRows,        // rows that depend on who is signed in
    AllButIndex,     // everything except the catalogue index
    CataloguePages,  // home, categories, lists, rankings, specials
    HomePage,        // "/home" alone
    PersonalRows,    // "/me…": deleted when another account signs in
};

// The SQLite cache "brivstore.db" with its one table `kv`. Every statement runs on one
// worker thread in the order issued; results come back to the caller's thread.
// Failures are thrown as ApiError without a status.
class Cache : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIndexKey = "__all_apps";
    static constexpr int kVersion = 2;

    static QString defaultPath();

    explicit Cache(QObject* parent = nullptr);
    ~Cache() override;

    // Opens or creates the file at version 2. A file SQLite reports as not a database or
    // corrupt, or whose kv table has other columns, is moved aside and replaced by a new one.
    QCoro::Task<void> open(QString path);
    bool isOpen() const { return _open; }
    QString path() const { return _path; }

    QCoro::Task<void> save(QString key, QJsonValue value, qint64 t);
    // None when absent, when `v` is not JSON, or when `t` is not an integer.
    QCoro::Task<std::optional<CacheRow>> row(QString key);
    QCoro::Task<void> markStale(CacheWhere where);
    QCoro::Task<void> remove(QString key);
    QCoro::Task<void> removeWhere(CacheWhere where);
    // Folds changed cards into the cached card pages and detail rows, all in one
    // transaction; patched rows become stale. Answers how many rows were rewritten.
    QCoro::Task<int> patchCards(QJsonArray cards);

    // The SQL text of a condition, as the program issues it.
    static const char* condition(CacheWhere where);

    // Before the end: waits until the worker has done every statement issued so far and
    // hands each answer to its coroutine at once (they normally arrive through the event
    // loop, which may not turn again). Statements those coroutines issue are awaited too.
    void settle();

private:
    class Worker;
    template <typename R>
    QFuture<R> run(std::function<R(Worker&)> job);

    QThread _thread;
    Worker* _worker = nullptr;
    quint64 _issued = 0;  // statements handed to the worker so far
    bool _open = false;
    QString _path;
};
