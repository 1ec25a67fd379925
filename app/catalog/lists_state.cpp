/*
 * Decides where an app list's rows come from and keeps them current while it is open. _reset() is
 * the hub: a ranking goes straight to the server, while another list first tries the local index
 * in _index() and turns to _remote() when that cannot serve it. more() then reveals further local
 * rows or fetches the next server page. The coroutines hold the object through a QPointer and test
 * it after a wait, as it may be gone by then; _gen or _sub tells them whether their answer is
 * still wanted.
 */
#include "catalog/lists_state.h"

#include "catalog/lists_logic.h"
#include "core/api.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

constexpr auto kMaxAge = 180s;
// For failures that are not the backend's (which come with their own text).
const QString kFailed = QStringLiteral("加载失败，请稍后再试");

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
    // Set before _reset(), because _index() discards its result while the list is closed.
    _open = true;
    _reset();
    if (!isRank()) _refreshIndex();
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, &AppListState::_silent);
}

void AppListState::close() {
    if (!_open) return;
    _open = false;
    // Ends a running server watch at its next answer; index and page loads are stopped by _open
    // instead.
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

void AppListState::_reset() {
    if (offset() > 0) Q_EMIT toTop();
    ++_gen;
    _local.reset();
    _shown = 0;
    if (isRank()) {
        _remote();
        return;
    }
    // The previous watch has to end here, or one of its answers could fill _rows while the index
    // is still loading.
    ++_sub;
    _rows.clear();
    _next = 1;
    _done = false;
    _loading = true;
    _failure.reset();
    Q_EMIT changed();
    _index(_gen);
}

QCoro::Task<> AppListState::_index(int gen) {
    QPointer self(this);
    try {
        auto loading = Api::I().allApps();  // Awaited apart.
        const QJsonArray index = co_await std::move(loading);
        if (!self || !_open || gen != _gen) co_return;
        // No value leads to the server call after the try block, just as an exception does. An
        // empty list goes to the server too, so the index alone never makes a list look empty.
        std::optional<QList<QJsonObject>> list = lists::localList(index, _query, _title, _sort);
        if (list && (list->isEmpty() || lists::needsServer(_query))) {
            _remote();
            co_return;
        }
        if (list) {
            _local = std::move(*list);
            _shown = int(std::min<qsizetype>(lists::kLocalStep, _local->size()));
            _done = _shown >= _local->size();
            _loading = false;
            Q_EMIT changed();
            co_return;
        }
    } catch (const std::exception&) {
        // Falls through to the server below.
    }
    if (self && _open && gen == _gen) _remote();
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
            // A ranking counts as one page, so 1 < 2 marks it done and more() asks for nothing
            // further.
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
    if (!_open || _loading || _done) return;
    if (_local) {
        // With 70 local entries _shown goes 30, 60, 70, and _done turns true at 70.
        _shown = int(std::min<qsizetype>(_shown + lists::kLocalStep, _local->size()));
        _done = _shown >= _local->size();
        // Puts the list beyond the limit of 2 in _silent(), so a catalogue change no longer resets
        // it once more rows were revealed.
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
            // _next moves only on success, so after a failure more() asks for the same page again.
            // With 3 pages, page 2 leaves _next at 3 and the list open; page 3 leaves it at 4, and
            // 3 < 4 ends it.
            _rows = lists::appendNew(_rows, lists::items(answer));
            ++_next;
            _done = lists::pages(answer) < _next;
            Q_EMIT changed();
        }
    } catch (const ApiError& e) {
        if (self && _open) Q_EMIT failed(e.message);
    } catch (const std::exception&) {
        if (self && _open) Q_EMIT failed(kFailed);
    }
    // After a reset the flag belongs to the newer load and must not be cleared from here.
    if (self && gen == _gen) _loading = false;
}

void AppListState::_silent() {
    if (!_open || _next > 2 || _loading) return;
    if (isRank()) {
        _silentRank(++_sub);
        return;
    }
    // A reset empties the rows, so it happens only at the top or without a scroll position; a
    // reader further down keeps the list.
    if (offset() <= 0) _reset();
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
    // Only a local list is patched. Its entries are replaced where they stand, without a new sort,
    // so _shown remains valid.
    if (!self || !_open || !_local) co_return;
    lists::prepare(fresh, _query, _sort);
    if (lists::refreshEntries(*_local, fresh)) Q_EMIT changed();
}
