/*
 * Loads the console's user lists and posts membership adjustments, reporting through signals. Tab
 * changes, searches and successful adjustments all end in load(), which reads the tab and search
 * when it starts. Each load takes a number, and an answer whose number is no longer current is
 * dropped.
 */
#include "admin/admin_users_state.h"

#include "admin/admin_list.h"
#include "core/api.h"
#include "core/api_error.h"
#include "core/request_failure.h"

#include <QPointer>

using admin::users::Tab;

AdminUsersState::AdminUsersState(QObject* parent) : QObject(parent) {}

QCoro::Task<> AdminUsersState::selectTab(Tab tab) {
    _tab = tab;
    _search.clear();
    return load();
}

QCoro::Task<> AdminUsersState::searchFor(QString text) {
    _search = std::move(text);
    _tab = Tab::Users;
    return load();
}

QCoro::Task<> AdminUsersState::load(int nextPage) {
    QPointer self(this);
    const int mine = _loads.next();
    // Listeners see "none" and can show loading; _page and _hasMore keep their former values until
    // a load succeeds.
    _items.reset();
    Q_EMIT changed();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().get(admin::users::listPath(_tab, _search, nextPage), false));
    RequestOutcome outcome = co_await std::move(request);
    // self is tested first, because _loads is a member and gone with the object.
    if (!self || !_loads.isCurrent(mine)) co_return;
    if (!outcome.failure && !outcome.answer.isObject())
        outcome.failure = QStringLiteral("加载失败，请稍后再试");
    if (outcome.failure) {
        // An empty list, not none, so the loading state ends on failure too.
        _items = QList<QJsonObject>();
        Q_EMIT changed();
        Q_EMIT failed(*outcome.failure);
        co_return;
    }
    _items = admin::itemsOf(outcome.answer);
    _page = nextPage;
    _hasMore = outcome.answer.toObject().value(QStringLiteral("has_more")) == QJsonValue(true);
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> AdminUsersState::adjust(QJsonObject user, int days) {
    QPointer self(this);
    const qint64 id = admin::recordId(user);
    if (id == 0) co_return QStringLiteral("这个用户的编号不对，没法调整");
    const QString path = QStringLiteral("/admin/users/%1/vip").arg(id);
    // Awaited apart.
    QCoro::Task<std::optional<QString>> request = failureOf(Api::I().post(path, QJsonObject{{"days", days}}));
    const std::optional<QString> failure = co_await std::move(request);
    if (failure) co_return failure;
    // The reload is not awaited, so success is reported at once. If the object has gone meanwhile,
    // the result still reaches the caller.
    if (self) load();
    co_return std::nullopt;
}
