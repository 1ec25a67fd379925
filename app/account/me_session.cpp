#include "account/me_session.h"

#include "account/vip.h"
#include "core/api.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

namespace me {

namespace {

QCoro::Task<> tellLogout() {
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> sent = Api::I().post(QStringLiteral("/auth/logout"));
        co_await std::move(sent);
    } catch (...) {
        // The local sign-out does not depend on it.
    }
}

// Refreshes may overlap (a pulse while the first one runs); only the latest one's answer counts,
// so an older answer arriving last cannot bring back what the newer one replaced.
int g_refreshes = 0;

}  // namespace

QCoro::Task<> refreshMe() {
    Vip::refreshInBackground();
    QPointer<Api> api(&Api::I());
    if (api->token().isEmpty()) co_return;
    const QString sentWith = api->token();
    const int refresh = ++g_refreshes;
    bool refused = false;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> got = api->get(QStringLiteral("/me"), false);
        const QJsonValue answer = co_await std::move(got);
        if (!api || refresh != g_refreshes || api->token() != sentWith || !answer.isObject()) co_return;
        QCoro::Task<> stored = api->setUser(answer.toObject());
        co_await std::move(stored);
    } catch (const ApiError& e) {
        refused = e.status == 401;
    } catch (...) {
        // Anything else keeps what is shown.
    }
    // A refusal of a token that has since changed is not about the current sign-in; one of the
    // current token is, whichever refresh it answers.
    if (!refused || !api || api->token() != sentWith) co_return;
    try {
        QCoro::Task<> out = api->setAuth(QJsonValue());
        co_await std::move(out);
    } catch (...) {
        // The token is gone from memory already; the next start asks again.
    }
}

QCoro::Task<> signOut() {
    // Sent first, while the request still carries the token.
    tellLogout();
    QCoro::Task<> out = Api::I().setAuth(QJsonValue());
    co_await std::move(out);
}

}  // namespace me
