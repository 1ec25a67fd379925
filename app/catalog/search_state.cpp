/*
 * Drives a search from typed text to shown rows, using coroutines that can outlive the moment they
 * were started for. An edit raises _gen and starts the timer, which calls go(); a submitted search
 * calls go() directly. go() tries serverSearch, falls back to offlineSearch when that throws, and
 * gives the list to apply(), which filters it and emits changed(). After a wait, a coroutine must
 * check its QPointer before touching members, then current(gen) before storing search results.
 * open() has to come first, since go() and goGithub() do nothing while the state is closed.
 */
#include "catalog/search_state.h"

#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/qs.h"
#include "core/release_apart.h"
#include "core/time_scale.h"
#include "core/workers.h"
#include "mascot/cat_talk.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

const QString kHotPath = QStringLiteral("/search/suggest?q=");
constexpr auto kHotMaxAge = 3600s;
constexpr int kTalkCool = 15;

QString githubFailure() {
    return QStringLiteral("GitHub 暂时没有响应，稍后再试");
}

// Takes the array by value so that the worker thread holds its own handle on the data.
std::shared_ptr<const search::LocalIndex> makeIndex(QJsonArray index) {
    return std::make_shared<const search::LocalIndex>(index);
}

}  // namespace

SearchOverlayState::SearchOverlayState(QObject* parent) : QObject(parent) {
    _debounce.setSingleShot(true);
    // Runs as a live search, so go() keeps the generation that input() raised and leaves the
    // history alone.
    connect(&_debounce, &QTimer::timeout, this, [this] { go(_pending, true); });
}

SearchOverlayState::~SearchOverlayState() {
    close();
}

// The guard keeps a repeated call from adding a second connection and a second hot word watch.
// _open is set before watchHot() starts because its loop tests the flag.
void SearchOverlayState::open() {
    if (_open) return;
    _open = true;
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, [this] {
        // Raising the number also stops localIndex() from keeping an index it is still building. A
        // search already holding the old index keeps it alive through its own shared_ptr.
        ++_indexGen;
        releaseApart(std::exchange(_index, nullptr));
    });
    if (Api::I().initialised())
        _hist =
            search::parseHistory(Api::I().prefs().getString(prefkeys::searchHistory, QStringLiteral("[]")));
    watchHot();
}

void SearchOverlayState::close() {
    _open = false;
    _debounce.stop();
}

QCoro::Task<> SearchOverlayState::watchHot() {
    QPointer self(this);
    try {
        auto stream = Api::I().watch(kHotPath, kHotMaxAge);
        auto it = co_await stream.begin();
        // `self` is tested first, as the overlay may have been destroyed during the wait. After
        // close() the loop ends when the next answer arrives.
        while (self && self->_open && it != stream.end()) {
            _hot = search::hotWords(*it);
            Q_EMIT changed();
            co_await ++it;
        }
    } catch (const std::exception&) {
        // The hot words stay as they were.
    }
}

// Raising _gen makes answers still under way stale. Blank text starts no timer and, with _filtered
// reset, brings the idle view back.
void SearchOverlayState::input(QString text) {
    _debounce.stop();
    _text = text;
    ++_gen;
    _filtered.reset();
    clearGithub();
    _loading = !text.trimmed().isEmpty();
    if (_loading) {
        _pending = text;
        _debounce.start(timescale::ms(search::kDebounceMs));
    }
    Q_EMIT changed();
}

// The busy flag must be reset here, because a GitHub request made stale by a new generation
// returns before it clears the flag itself.
void SearchOverlayState::clearGithub() {
    _githubBusy = false;
    _githubView = false;
    _githubItems.clear();
    _githubError.clear();
}

// `q` is taken by value, since the coroutine needs it after the caller's string may be gone.
QCoro::Task<> SearchOverlayState::go(QString q, bool live) {
    QPointer self(this);
    _debounce.stop();
    q = q.trimmed();
    if (q.isEmpty() || !_open) co_return;
    // A live search belongs to the edit that started the timer; a submitted one takes a new
    // number, so it supersedes whatever is running.
    const int gen = live ? _gen : ++_gen;
    if (!live) {
        _hist = search::pushHistory(_hist, q);
        if (Api::I().initialised())
            Api::I().prefs().setString(prefkeys::searchHistory, search::historyText(_hist));
        // Compared trimmed, so a box holding " foo" is not rewritten when "foo" is submitted.
        if (_text.trimmed() != q) {
            _text = q;
            Q_EMIT boxTextSet(q);
        }
        Q_EMIT boxUnfocused();
        CatTalk::talk(QStringLiteral("正在帮你找「") + q + QStringLiteral("」～"),
                      {.cool = kTalkCool, .zap = true});
    }
    _loading = true;
    _platform = search::allPlatforms();
    _sort = search::Sort::Relevance;
    // A live search leaves the GitHub view open if the user switched to it before the timer fired.
    if (!live) clearGithub();
    Q_EMIT changed();

    std::optional<QList<search::Entry>> list;
    bool offline = false;
    try {
        auto server = serverSearch(q, gen);  // Awaited apart.
        list = co_await std::move(server);
        // No list means the search was superseded or closed; an empty list is a real result and is
        // applied.
        if (!self || !list) co_return;
    } catch (const std::exception&) {
        if (!self) co_return;
        offline = true;
    }
    // The fallback runs outside the handler because C++ does not allow co_await inside a catch
    // block.
    if (offline) {
        auto local = offlineSearch(q, gen);  // Awaited apart.
        list = co_await std::move(local);
        if (!self || !list) co_return;
    }
    if (!current(gen)) co_return;
    apply(std::move(*list), offline);
}

QCoro::Task<std::optional<QList<search::Entry>>> SearchOverlayState::serverSearch(QString q, int gen) {
    QPointer self(this);
    search::Collected collected;
    int pages = 1;
    qint64 total = 0;
    // `pages` is read again from each answer, so the first one sets how far the loop goes. With
    // readPage's clamp it makes at most 50 requests.
    for (int i = 1; i <= pages; ++i) {
        const QString path =
            QStringLiteral("/apps") + qs({{QStringLiteral("q"), q},
                                          {QStringLiteral("per_page"), QString::number(search::kPerPage)},
                                          {QStringLiteral("page"), QString::number(i)}});
        auto request = Api::I().get(path, false);  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        if (!self || !current(gen)) co_return std::nullopt;
        const std::optional<search::Page> page = search::readPage(answer);
        if (!page) throw ApiError(QStringLiteral("搜索结果格式不正确"));
        total = page->total;
        pages = page->pages;
        collected.addPage(page->items);
        if (i == 1 && pages > 1) {
            // The first page shows at once while the rest is fetched.
            _results = collected.entries();
            _platform = search::allPlatforms();
            _sort = search::Sort::Relevance;
            filter();
            _offline = false;
            _loading = false;
            Q_EMIT changed();
        }
    }
    // Fewer distinct ids than the server's total means some matches were not delivered. For a
    // total of 3000, 50 pages of 50 give at most 2500, so the local index is searched for more.
    if (collected.size() < total) {
        auto index = localIndex();  // Awaited apart.
        const std::shared_ptr<const search::LocalIndex> local = co_await std::move(index);
        if (!self || !current(gen)) co_return std::nullopt;
        collected.topUp(*local, q);
    }
    co_return collected.entries();
}

QCoro::Task<std::optional<QList<search::Entry>>> SearchOverlayState::offlineSearch(QString q, int gen) {
    QPointer self(this);
    std::shared_ptr<const search::LocalIndex> local;
    try {
        auto index = localIndex();  // Awaited apart.
        local = co_await std::move(index);
    } catch (const std::exception&) {
        // An index that cannot be read matches nothing, so the spinner still ends.
    }
    if (!self || !current(gen)) co_return std::nullopt;
    if (!local) co_return QList<search::Entry>();
    co_return search::offlineMatches(*local, q);
}

QCoro::Task<std::shared_ptr<const search::LocalIndex>> SearchOverlayState::localIndex() {
    QPointer self(this);
    // A copy: co_return of the member itself would move it out.
    if (_index) co_return std::shared_ptr<const search::LocalIndex>(_index);
    // Taken before the first wait, so a catalogue change during loading or building shows as a
    // different number below.
    const int gen = _indexGen;
    auto apps = Api::I().allApps();  // Awaited apart.
    const QJsonArray index = co_await std::move(apps);
    // Reading every record takes several milliseconds: done on a worker.
    QFuture<std::shared_ptr<const search::LocalIndex>> making =
        QtConcurrent::run(&workers::pool(), makeIndex, index);
    std::shared_ptr<const search::LocalIndex> made = co_await making;
    // One made from a catalogue that has changed since serves this search but is not kept.
    if (self && gen == _indexGen) _index = made;
    co_return made;
}

void SearchOverlayState::apply(QList<search::Entry> list, bool offline) {
    // filter() resets the limit, so it is saved first. If the first page was already shown and
    // scrolled to 30 rows, the full list still shows 30 instead of jumping back to 10.
    const int keep = _filtered ? _limit : search::kRowStep;
    _results = std::move(list);
    // A platform picked from the first page stays chosen as long as the full list still has it.
    if (!platforms().contains(_platform)) _platform = search::allPlatforms();
    filter();
    _loading = false;
    _limit = keep;
    _offline = offline;
    Q_EMIT changed();
}

void SearchOverlayState::filter() {
    _limit = search::kRowStep;
    _filtered = search::filterSort(_results, _platform, _sort);
}

void SearchOverlayState::choosePlatform(QString platform) {
    _platform = std::move(platform);
    filter();
    Q_EMIT changed();
}

void SearchOverlayState::chooseSort(search::Sort sort) {
    _sort = sort;
    filter();
    Q_EMIT changed();
}

// Uses the current generation without raising it, so a store search under way can finish behind
// the GitHub view and be there when the user returns.
QCoro::Task<> SearchOverlayState::goGithub() {
    QPointer self(this);
    const QString q = _text.trimmed();
    if (q.isEmpty() || !_open) co_return;
    const int gen = _gen;
    Q_EMIT boxUnfocused();
    _githubView = true;
    _githubBusy = true;
    _githubError.clear();
    _githubItems.clear();
    Q_EMIT changed();
    std::optional<QList<QJsonObject>> items;
    try {
        auto request =
            Api::I().get(QStringLiteral("/github/search") +
                             qs({{QStringLiteral("q"), q},
                                 {QStringLiteral("limit"), QString::number(search::kGithubLimit)}}),
                         false);  // Awaited apart.
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        items = search::githubItems(answer);
    } catch (const std::exception&) {
        if (!self) co_return;
    }
    if (!current(gen)) co_return;
    _githubBusy = false;
    // No items covers both a failed request and an answer that is not a map.
    if (items)
        _githubItems = std::move(*items);
    else
        _githubError = githubFailure();
    Q_EMIT changed();
}

void SearchOverlayState::leaveGithub() {
    if (!_githubView) return;
    _githubView = false;
    Q_EMIT changed();
}

// The limit may pass the list's size: with 25 results it goes 10, 20, 30 and then stops, so
// whoever reads the rows has to bound them by the list.
void SearchOverlayState::scrolled(int below) {
    if (_githubView || below >= search::kGrowBelow || !_filtered || _limit >= _filtered->size()) return;
    const int from = _limit;
    _limit += search::kRowStep;
    Q_EMIT rowsAdded(from);
}

// The order matters: go() leaves the old _filtered in place, so loading must be tested before
// results.
SearchOverlayState::View SearchOverlayState::view() const {
    if (_githubView) return View::GitHub;
    if (_loading) return View::Loading;
    if (!_filtered) return View::Idle;
    return View::Results;
}

bool SearchOverlayState::bottomButton() const {
    return _githubView || (!_loading && _filtered && !_text.trimmed().isEmpty());
}
