/*
 * Feeds one app list from the local index when that can answer its query, and from server pages
 * otherwise. open() starts a reset and, for lists that are not rankings, a sync of the index. A
 * reset goes through _index(), which either swaps in a list made on a worker or hands over to
 * _remote(); more() then lengthens whichever source is in use. Coroutines outlive the calls that
 * start them, so after a wait they compare the generation or subscription they began with to the
 * current one before replacing rows.
 */
#include "catalog/lists_state.h"

#include "catalog/lists_logic.h"
#include "core/api.h"
#include "core/release_apart.h"
#include "core/workers.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

constexpr auto kMaxAge = 180s;
// For failures that are not the backend's (which come with their own text).
const QString kFailed = QStringLiteral("加载失败，请稍后再试");

// The entries with the fresh index's copies laid over them; none when nothing changed.
std::optional<QList<QJsonObject>> refreshed(QList<QJsonObject> entries, QJsonArray fresh, QueryPairs query,
                                            QString sort) {
    lists::prepare(fresh, query, sort);
    if (!lists::refreshEntries(entries, fresh)) return std::nullopt;
    return entries;
}

}  // namespace

AppListState::AppListState(QString title, QueryPairs query, QObject* parent)
    : QObject(parent), _title(std::move(title)), _query(std::move(query)) {
    _sort = lists::value(_query, QStringLiteral("sort"));
}

AppListState::~AppListState() {
    close();
}

void AppListState::open() {
    if (_open) return;
    _open = true;
    _reset();
    if (!isRank()) _refreshIndex();
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, &AppListState::_silent);
}

void AppListState::close() {
    if (!_open) return;
    _open = false;
    // The generation stays as it is here; the index and page coroutines look at _open instead, and
    // the next open() raises the generation through _reset().
    ++_sub;
    disconnect(&Api::I().dataVersion, nullptr, this, nullptr);
}

bool AppListState::isRank() const {
    return lists::isRank(_query);
}

QList<QJsonObject> AppListState::rows() const {
    return _local ? _local->mid(0, _shown) : _rows;
}

int AppListState::rowCount() const {
    return _local ? _shown : int(_rows.size());
}

QString AppListState::rowMode() const {
    return _sort.isEmpty() && !isRank() ? QStringLiteral("new") : QString();
}

bool AppListState::fullSummary() const {
    return _title == QStringLiteral("新上架");
}

void AppListState::setSort(QString sort) {
    if (!_open || sort == _sort) return;
    _sort = std::move(sort);
    _reset();
}

void AppListState::_reset(bool quiet) {
    if (offset() > 0) Q_EMIT toTop();
    // Ends index builds and page requests still under way, whose stored generation no longer
    // matches.
    ++_gen;
    // A quiet refresh of a local list keeps its rows on screen until the new list is made.
    if (quiet && _local) {
        _index(_gen, true);
        return;
    }
    dropLocal();
    _shown = 0;
    if (isRank()) {
        _remote();
        return;
    }
    // Ends the running watch, so that a late server answer cannot fill _rows while the index is
    // being read.
    ++_sub;
    _rows.clear();
    _next = 1;
    _done = false;
    _loading = true;
    _failure.reset();
    Q_EMIT changed();
    _index(_gen, false);
}

void AppListState::dropLocal() {
    if (_local) releaseApart(std::move(*_local));
    // Moving the list out leaves the optional engaged; only reset() makes rows() and isLocal()
    // turn to the server rows.
    _local.reset();
}

QCoro::Task<> AppListState::_index(int gen, bool quiet) {
    QPointer self(this);
    try {
        auto loading = Api::I().allApps();  // Awaited apart.
        const QJsonArray index = co_await std::move(loading);
        // self comes first: the object may have been deleted during the wait, and the other tests
        // read its members.
        if (!self || !_open || gen != _gen) co_return;
        // Filtering and sorting the whole index is done on a worker; the UI thread only swaps.
        QFuture<std::optional<QList<QJsonObject>>> building =
            QtConcurrent::run(&workers::pool(), lists::localList, index, _query, _title, _sort);
        // The run received copies of its arguments, so the worker never touches this object while
        // the user changes the sort.
        std::optional<QList<QJsonObject>> list = co_await building;
        // Rows loaded further meanwhile are not taken back by a quiet refresh.
        if (!self || !_open || gen != _gen || (quiet && _next > 2)) {
            if (list) releaseApart(std::move(*list));
            co_return;
        }
        // An empty local result is not taken as final: the server is asked, as it is for a query
        // the index cannot answer.
        if (list && (list->isEmpty() || lists::needsServer(_query))) {
            dropLocal();
            _remote();
            co_return;
        }
        if (list) {
            dropLocal();
            _local = std::move(*list);
            // With 100 apps this shows 30 and leaves more to come; with 12 it shows 12 and is done
            // at once.
            _shown = int(std::min<qsizetype>(lists::kLocalStep, _local->size()));
            _done = _shown >= _local->size();
            _loading = false;
            Q_EMIT changed();
            co_return;
        }
    } catch (const std::exception&) {
        // Falls through to the server below.
    }
    if (self && _open && gen == _gen) {
        dropLocal();
        _remote();
    }
}

void AppListState::_remote() {
    ++_sub;
    _rows.clear();
    _next = 1;
    _done = false;
    _failure.reset();
    _loading = true;
    Q_EMIT changed();
    _watchFirst(_sub);
}

QCoro::Task<> AppListState::_watchFirst(int sub) {
    QPointer self(this);
    try {
        auto stream = Api::I().watch(lists::path(_query, _sort, 1), kMaxAge);
        auto it = co_await stream.begin();
        while (self && sub == _sub && it != stream.end()) {
            const QJsonValue answer = *it;
            _rows = lists::items(answer);
            // A ranking is a single page, so more() has nothing to fetch; a paged answer is done
            // only when it reports fewer than 2 pages.
            const int pages = isRank() ? 1 : lists::pages(answer);
            _next = 2;
            _done = pages < 2;
            _loading = false;
            Q_EMIT changed();
            co_await ++it;
        }
    } catch (const ApiError& e) {
        if (!self || sub != _sub) co_return;
        _failure = e.message;
        _loading = false;
        Q_EMIT changed();
    } catch (const std::exception&) {
        if (!self || sub != _sub) co_return;
        _failure = kFailed;
        _loading = false;
        Q_EMIT changed();
    }
}

void AppListState::more() {
    // _page() sets _loading before its first wait, so repeated scroll events cannot request the
    // same page twice.
    if (!_open || _loading || _done) return;
    if (_local) {
        _shown = int(std::min<qsizetype>(_shown + lists::kLocalStep, _local->size()));
        _done = _shown >= _local->size();
        // Not a page number here: above 2 it marks a lengthened list, which _silent() and a quiet
        // _index() then leave alone.
        _next = 3;
        Q_EMIT changed();
        return;
    }
    _page(_gen);
}

QCoro::Task<> AppListState::_page(int gen) {
    QPointer self(this);
    _loading = true;
    try {
        auto request = Api::I().get(lists::path(_query, _sort, _next), true);  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        if (self && _open && gen == _gen) {
            _rows = lists::appendNew(_rows, lists::items(answer));
            ++_next;
            // _next is already raised: of 3 pages, loading page 2 gives 3 < 3 and goes on, loading
            // page 3 gives 3 < 4 and ends.
            _done = lists::pages(answer) < _next;
            Q_EMIT changed();
        }
    } catch (const ApiError& e) {
        if (self && _open) Q_EMIT failed(e.message);
    } catch (const std::exception&) {
        if (self && _open) Q_EMIT failed(kFailed);
    }
    // After a reset the flag belongs to the newer load and must stay set.
    if (self && gen == _gen) _loading = false;
}

void AppListState::_silent() {
    if (!_open || _next > 2 || _loading) return;
    if (isRank()) {
        _silentRank(++_sub);
        return;
    }
    // A scrolled list is left alone; a negative offset, meaning no position yet, counts as the
    // top.
    if (offset() <= 0) _reset(true);
}

QCoro::Task<> AppListState::_silentRank(int sub) {
    QPointer self(this);
    try {
        auto stream = Api::I().watch(lists::path(_query, _sort, 1), kMaxAge);
        auto it = co_await stream.begin();
        while (self && sub == _sub && it != stream.end()) {
            if (_open && _next < 3) {
                _rows = lists::items(*it);
                _done = true;
                Q_EMIT changed();
            }
            co_await ++it;
        }
    } catch (const std::exception&) {
        // The ranking stays as it is.
    }
}

QCoro::Task<> AppListState::_refreshIndex() {
    QPointer self(this);
    auto syncing = Api::I().syncAllApps(true);  // Awaited apart.
    const bool ok = co_await std::move(syncing);
    if (!self || !ok || !_open) co_return;
    QJsonArray fresh;
    try {
        auto loading = Api::I().allApps();  // Awaited apart.
        fresh = co_await std::move(loading);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !_open || !_local) co_return;
    // Indexing tens of thousands of cards by id is done on a worker, over a copy of the list
    // shown; the copy is taken only when the list is still the one it was made from.
    const int gen = _gen;
    QFuture<std::optional<QList<QJsonObject>>> laying =
        QtConcurrent::run(&workers::pool(), refreshed, *_local, fresh, _query, _sort);
    std::optional<QList<QJsonObject>> entries = co_await laying;
    releaseApart(std::move(fresh));
    if (!entries) co_return;
    // A reset during the work started another list, and putting these entries over it would bring
    // back the old one.
    if (!self || !_open || !_local || gen != _gen) {
        releaseApart(std::move(*entries));
        co_return;
    }
    // The entries were replaced in place, so their number is the same and _shown still fits, even
    // if more() raised it meanwhile.
    releaseApart(std::exchange(*_local, std::move(*entries)));
    Q_EMIT changed();
}
