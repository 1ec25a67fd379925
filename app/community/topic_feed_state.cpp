/*
 * Loads a paged topic list and keeps it current while open. open() connects the Api signals and
 * resets; the reset subscribes to page 1 through _watch(), and more() appends later pages until
 * _page passes _pages. _take() replaces both lists and the page count in one go. The network work
 * runs in coroutines, so after waiting each checks that the object still exists and that its
 * counter, _sub for the subscription or _gen for single requests, is still current before it
 * writes.
 */
#include "community/topic_feed_state.h"

#include "core/api.h"
#include "core/json.h"
#include "core/qs.h"
#include "core/request_failure.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <cmath>
#include <exception>

namespace {

using namespace std::chrono_literals;

// Handed to watch() for an ordinary first load; a quiet refresh passes 0s instead.
constexpr auto kMaxAge = 20s;
const QString kFailed = QStringLiteral("加载失败，请稍后再试");

// Keeps the answer's order and skips entries that are not objects.
QList<QJsonObject> topicsIn(const QJsonObject& answer, const char* key) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : json::arr(answer, QLatin1String(key)))
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// Without a "pages" field the list counts as one page: after page 1 _page is 2, so more() asks for
// nothing further.
int pagesOf(const QJsonObject& answer) {
    if (!answer.contains(QLatin1String("pages"))) return 1;
    return int(json::integer(answer, QStringLiteral("pages"), 1));
}

// The key by which lists compare topics: ids that are no positive whole number match nothing.
qint64 keyOf(const QJsonObject& topic) {
    return topics::idOf(topic).value_or(-1);
}

}  // namespace

namespace topics {

QString feedPath(const QString& tab, const QString& board, const QString& q, const QString& user, int page) {
    return QStringLiteral("/topics") + qs({{QStringLiteral("full_text"), QStringLiteral("1")},
                                           {QStringLiteral("tracking"), QStringLiteral("visible")},
                                           {QStringLiteral("tab"), tab},
                                           {QStringLiteral("board"), board},
                                           {QStringLiteral("q"), q},
                                           {QStringLiteral("user"), user},
                                           {QStringLiteral("page"), QString::number(page)}});
}

std::optional<qint64> idOf(const QJsonObject& topic) {
    const QJsonValue v = topic.value(QLatin1String("id"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Below 9e15 a double still holds every whole number exactly, so the cast loses nothing;
        // 12.5 fails because its floor is 12.
        if (d >= 1 && d < 9e15 && std::floor(d) == d) return qint64(d);
        return std::nullopt;
    }
    if (v.isString()) {
        const QString s = v.toString();
        bool ok = false;
        const qint64 id = s.toLongLong(&ok);
        // toLongLong() alone would also take a sign or surrounding spaces, so "+7" parses but is
        // turned down here, while "7" passes.
        const bool digits =
            !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        if (ok && digits && id >= 1) return id;
    }
    return std::nullopt;
}

}  // namespace topics

TopicFeedState::TopicFeedState(QString user, QObject* parent) : QObject(parent), _user(std::move(user)) {}

TopicFeedState::~TopicFeedState() {
    close();
}

void TopicFeedState::open() {
    if (_open) return;
    _open = true;
    connect(&Api::I().pulse, &ObservableBase::changed, this, &TopicFeedState::silent);
    connect(&Api::I().me, &ObservableBase::changed, this, &TopicFeedState::reset);
    reset();
}

void TopicFeedState::close() {
    if (!_open) return;
    _open = false;
    // Raising both counters makes coroutines that are still waiting drop their answers when they
    // resume.
    ++_sub;
    ++_gen;
    disconnect(&Api::I().pulse, nullptr, this, nullptr);
    disconnect(&Api::I().me, nullptr, this, nullptr);
}

void TopicFeedState::setTab(const QString& tab) {
    if (tab == _tab) return;
    _tab = tab;
    reset();
}

void TopicFeedState::setBoard(const QString& board) {
    _board = board;
    reset();
}

void TopicFeedState::setQuery(const QString& q) {
    _q = q;
    reset();
}

QString TopicFeedState::path(int page) const {
    return topics::feedPath(_tab, _board, _q, _user, page);
}

void TopicFeedState::reset() {
    // Before open() the setters only store their values; the reset in open() then loads with them.
    if (!_open) return;
    ++_gen;
    _loaded = false;
    _error.reset();
    // Blocks more() and silent() until the first page has arrived or failed.
    _loading = true;
    Q_EMIT changed();
    _watch(++_sub, false);
}

QCoro::Task<> TopicFeedState::_watch(int sub, bool quiet) {
    // The object can be deleted while the coroutine waits, so self must be tested before any
    // member is read.
    QPointer self(this);
    const QString path = this->path(1);
    try {
        auto stream = Api::I().watch(path, quiet ? 0s : kMaxAge);
        auto it = co_await stream.begin();
        while (self && sub == _sub && it != stream.end()) {
            const QJsonObject answer = json::toObj(*it);
            if (!quiet) {
                _take(answer);
                _page = 2;
                _loaded = true;
                _loading = false;
                Q_EMIT changed();
            } else if (_page <= 2) {
                // A second page that arrived meanwhile is never thrown away.
                _take(answer);
                Q_EMIT changed();
            }
            co_await ++it;
        }
    } catch (const std::exception& e) {
        // A failed quiet refresh leaves the lists and the error state as they were.
        if (!self || sub != _sub || quiet) co_return;
        const auto* api = dynamic_cast<const ApiError*>(&e);
        _error = api ? api->message : kFailed;
        _loading = false;
        _loaded = true;
        Q_EMIT changed();
    }
}

void TopicFeedState::_take(const QJsonObject& answer) {
    _items = topicsIn(answer, "items");
    _pinned = topicsIn(answer, "pinned");
    _pages = pagesOf(answer);
}

void TopicFeedState::more() {
    // _page is the next page to fetch: with _pages at 3, pages 2 and 3 are loaded, then _page is 4
    // and this returns.
    if (!_open || _loading || _page > _pages) return;
    // Set before the request starts, so further scroll events cannot ask for the same page twice.
    _loading = true;
    _more(_gen);
}

QCoro::Task<> TopicFeedState::_more(int gen) {
    QPointer self(this);
    const int page = _page;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(path(page), false));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self || gen != _gen) co_return;
    _loading = false;
    if (outcome.failure) {
        // Silent: the next scroll asks again.
        Q_EMIT changed();
        co_return;
    }
    // Pages can overlap when topics move between requests, so topics already listed or pinned are
    // skipped.
    QSet<qint64> known;
    for (const QJsonObject& t : _items) known.insert(keyOf(t));
    for (const QJsonObject& t : _pinned) known.insert(keyOf(t));
    const int from = int(_items.size());
    for (const QJsonObject& t : topicsIn(json::toObj(outcome.answer), "items")) {
        const qint64 key = keyOf(t);
        // Topics without a valid id share the key -1; the test for key > 0 keeps them from being
        // taken for duplicates of each other.
        if (key > 0 && known.contains(key)) continue;
        known.insert(key);
        _items.append(t);
    }
    // Moves on even if every topic was a duplicate, so the next call asks for a new page.
    _page = page + 1;
    if (_items.size() > from)
        Q_EMIT appended(from);
    else
        Q_EMIT changed();
}

void TopicFeedState::silent() {
    if (!_open || _page > 2 || _loading || !_loaded) return;
    // Only _sub is raised: the earlier subscription ends, but a pullRefresh() under way keeps its
    // generation and still counts.
    _watch(++_sub, true);
}

QCoro::Task<> TopicFeedState::pullRefresh() {
    QPointer self(this);
    if (!_open || _refreshing) co_return;
    _refreshing = true;
    const int gen = _gen;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(path(1)));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    // Cleared before the generation check; otherwise a reset during the request would leave
    // _refreshing set and block later refreshes.
    _refreshing = false;
    if (gen != _gen) {
        Q_EMIT changed();
        co_return;
    }
    if (outcome.failure) {
        Q_EMIT changed();
        Q_EMIT toast(*outcome.failure);
        co_return;
    }
    _take(json::toObj(outcome.answer));
    // The lists now hold page 1 alone, so paging starts over at page 2.
    _page = 2;
    Q_EMIT changed();
}

QList<QJsonObject> TopicFeedState::shown() const {
    // With 2 pinned topics and 3 items this gives five cards, pinned first; with 5 items the
    // pinned ones go to the strip instead.
    if (_page <= 2 && _items.size() < topics::kFullPage) return _pinned + _items;
    return _items;
}

bool TopicFeedState::showsPinnedStrip() const {
    return !_pinned.isEmpty() && _items.size() >= topics::kFullPage;
}

void TopicFeedState::promote(qint64 id) {
    for (int i = 0; i < _pinned.size(); ++i) {
        if (keyOf(_pinned.at(i)) != id) continue;
        _items.prepend(_pinned.takeAt(i));
        Q_EMIT changed();
        // Returns at once because takeAt() has shifted the list under the loop.
        return;
    }
}

void TopicFeedState::remove(qint64 id) {
    const auto gone = [id](const QJsonObject& t) { return keyOf(t) == id; };
    const qsizetype n = _items.removeIf(gone) + _pinned.removeIf(gone);
    if (n > 0) Q_EMIT changed();
}

void TopicFeedState::patch(const QJsonObject& topic) {
    const qint64 id = keyOf(topic);
    // Without this, a topic with no valid id would overwrite every other such topic, as all have
    // the key -1.
    if (id <= 0) return;
    for (QList<QJsonObject>* list : {&_items, &_pinned})
        for (QJsonObject& t : *list)
            if (keyOf(t) == id) t = topic;
}
