/*
 * Keeps the data behind the home page: the "/home" record and the app feed, which grows page by
 * page. Between open and close it watches the record, fetches feed pages on request, and reacts to
 * changes of the data version by patching entries and putting new ones in front. Every coroutine
 * holds a QPointer to the object and checks it after each wait. The number _sub marks the one
 * valid watch, _busy admits one page request at a time, and _seen keeps an app from entering the
 * feed twice.
 */
#include "catalog/home_state.h"

#include "catalog/home_logic.h"
#include "catalog/lists_logic.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"

#include <QPointer>

#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

constexpr auto kMaxAge = 120s;
// For failures that are not the backend's (which come with their own text).
const QString kFailed = QStringLiteral("加载失败，请稍后再试");

}  // namespace

HomeState::HomeState(QObject* parent) : QObject(parent), _pages(home::kUnknownPages) {}

HomeState::~HomeState() {
    close();
}

void HomeState::open() {
    if (_open) return;
    _open = true;
    load();
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, &HomeState::_onChanged);
    more();
}

void HomeState::close() {
    if (!_open) return;
    _open = false;
    // The running watch compares its own number with this one, so raising it makes that watch stop
    // without reporting anything more.
    ++_sub;
    disconnect(&Api::I().dataVersion, nullptr, this, nullptr);
}

void HomeState::load() {
    if (!_open) return;
    _watch(++_sub);
}

QCoro::Task<> HomeState::_watch(int sub) {
    QPointer self(this);
    try {
        auto stream = Api::I().watch(QStringLiteral("/home"), kMaxAge);
        auto it = co_await stream.begin();
        // `self` is tested first, because _sub is a member and must not be read once the object is
        // gone.
        while (self && sub == _sub && it != stream.end()) {
            _record = json::toObj(*it);
            _failure.reset();
            Q_EMIT sectionsChanged();
            co_await ++it;
        }
    } catch (const ApiError& e) {
        if (!self || sub != _sub) co_return;
        // The record is left alone, so sections from an earlier answer survive a failed reload.
        _failure = e.message;
        Q_EMIT sectionsChanged();
    } catch (const std::exception&) {
        if (!self || sub != _sub) co_return;
        _failure = kFailed;
        Q_EMIT sectionsChanged();
    }
}

QCoro::Task<> HomeState::refresh() {
    QPointer self(this);
    // A second press during a running refresh is dropped, so there is one request and one pair of
    // refreshingChanged signals.
    if (_refreshing || !_open) co_return;
    _refreshing = true;
    Q_EMIT refreshingChanged(true);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(QStringLiteral("/home")));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    if (!outcome.failure && _open) {
        // Whatever the page's own watch is still waiting for was asked before this answer.
        ++_sub;
        _record = json::toObj(outcome.answer);
        _failure.reset();
        Q_EMIT sectionsChanged();
        Q_EMIT refreshed();
    }
    if (outcome.failure && _open) Q_EMIT toast(*outcome.failure);
    // Cleared before the signal, because the page's slot asks refreshing() and would keep the
    // spinner if it were still true. The result signals have already gone out by now.
    _refreshing = false;
    Q_EMIT refreshingChanged(false);
}

void HomeState::more() {
    if (!_open || _busy || ended()) return;
    _more();
}

QCoro::Task<> HomeState::_more() {
    QPointer self(this);
    const int page = _next;
    _busy = true;
    bool failed = false;
    try {
        // Only the first page is kept in the cache.
        auto request = Api::I().get(home::feedPath(page), page == 1);  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        // The page numbers are updated before the entries are added: the slot behind feedAppended
        // redraws the footer, which reads ended().
        _pages = lists::pages(answer);
        _next = page + 1;
        _add(lists::items(answer));
    } catch (const std::exception&) {
        // C++ does not allow co_await inside a catch block, so the failure is only noted here and
        // the fallback is awaited afterwards.
        failed = true;
    }
    if (!self) co_return;
    if (failed && page == 1) {
        // Awaited apart.
        QCoro::Task<> filling = _fallback();
        co_await std::move(filling);
        if (!self) co_return;
    }
    // A later page that failed is asked for again on the next scroll, not skipped.
    _busy = false;
    Q_EMIT footerChanged();
}

QCoro::Task<> HomeState::_fallback() {
    QPointer self(this);
    QList<QJsonObject> apps;
    try {
        auto loading = Api::I().allApps();  // Awaited apart.
        const QJsonArray index = co_await std::move(loading);
        for (const QJsonValue& v : index) {
            // Counts only the objects taken, so entries of another kind do not use up the limit of
            // 60.
            if (apps.size() >= home::kOfflineFeed) break;
            if (v.isObject()) apps.append(v.toObject());
        }
    } catch (const std::exception&) {
        // Nothing to show then; the feed ends all the same.
    }
    if (!self) co_return;
    // With one page in all and page 2 next, the feed counts as complete, even if the local index
    // gave nothing.
    _pages = 1;
    _next = 2;
    _add(apps);
}

void HomeState::_add(const QList<QJsonObject>& apps) {
    const QList<QJsonObject> kept = home::takeUnseen(apps, _seen);
    if (!_open || kept.isEmpty()) return;
    // The old size is the position of the first new entry. If 3 of 20 apps were seen before, a
    // feed of 20 grows to 37 and 20 is sent.
    const int from = int(_feed.size());
    _feed += kept;
    Q_EMIT feedAppended(from);
}

void HomeState::_onChanged() {
    if (!_open) return;
    const QJsonArray changed = Api::I().changed();
    if (!changed.isEmpty()) {
        // The changed cards are laid over the feed at once; the requests below then bring the
        // rest.
        const QList<int> patched = home::patch(_feed, home::byId(changed));
        if (!patched.isEmpty()) Q_EMIT feedChanged(patched, 0);
    }
    load();
    _refreshVisibleFeed();
}

QCoro::Task<> HomeState::_refreshVisibleFeed() {
    QPointer self(this);
    try {
        auto request = Api::I().get(home::feedPath(1));  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        if (!self || !_open) co_return;
        const QList<QJsonObject> items = lists::items(answer);
        // These positions are taken before new entries go in front. They fit the feed only if the
        // count sent with them is 0; otherwise the page rebuilds all cards and does not use them.
        const QList<int> patched = home::patch(_feed, home::byId(items));
        const QList<QJsonObject> fresh = home::takeUnseen(items, _seen);
        _feed = fresh + _feed;
        if (!patched.isEmpty() || !fresh.isEmpty()) Q_EMIT feedChanged(patched, int(fresh.size()));
    } catch (const std::exception&) {
        // The feed stays as it is.
    }
}
