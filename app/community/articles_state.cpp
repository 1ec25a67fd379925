/*
 * Loads the article list page by page: more() decides whether to ask, and _more() awaits the
 * request and adds the answer to the list. changed() goes out when loading starts and again when
 * it ends.
 */
#include "community/articles_state.h"

#include "community/articles_logic.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"

#include <QPointer>

#include <algorithm>

ArticlesState::ArticlesState(QObject* parent) : QObject(parent) {}

void ArticlesState::more() {
    // The initial _page 0 and _pages 1 let the first call through.
    if (_loading || _page >= _pages) return;
    _more();
}

QCoro::Task<> ArticlesState::_more() {
    QPointer self(this);
    _loading = true;
    Q_EMIT changed();
    const int page = _page + 1;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(articles::listPath(page)));
    const RequestOutcome outcome = co_await std::move(request);
    // The state may be destroyed during the await, so no member is touched before this check.
    if (!self) co_return;
    if (outcome.failure) {
        _error = outcome.failure;
    } else {
        const QJsonObject o = json::toObj(outcome.answer);
        _page = page;
        _pages = int(std::max<qint64>(1, json::integer(o, QStringLiteral("pages"), 1)));
        for (const QJsonValue& v : json::arr(o, QStringLiteral("items")))
            if (v.isObject()) _items.append(v.toObject());
        _error.reset();
    }
    _loading = false;
    Q_EMIT changed();
}
