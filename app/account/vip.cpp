/*
 * Holds the membership state in function-local statics, built on first use and shared by the whole
 * program. refresh fills them from one answer, writing status after enabled and mode.
 */
#include "account/vip.h"

#include "core/api.h"
#include "core/json.h"

Observable<bool>& Vip::enabled() {
    static Observable<bool> value(false);
    return value;
}

Observable<QString>& Vip::mode() {
    static Observable<QString> value(QStringLiteral("off"));
    return value;
}

Observable<std::optional<QJsonObject>>& Vip::status() {
    static Observable<std::optional<QJsonObject>> value(std::nullopt);
    return value;
}

bool Vip::active() {
    const std::optional<QJsonObject>& s = status().value();
    return s && s->value(QLatin1String("vip")) == true;
}

QCoro::Task<std::optional<QJsonObject>> Vip::refresh() {
    // Noted before the wait, because the account can change while the request runs.
    const QString sentWith = Api::I().token();
    QJsonValue answer;
    try {
        answer = co_await Api::I().get(QStringLiteral("/vip"), false);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // An answer for another account than the one now signed in is dropped.
    if (Api::I().token() != sentWith || !answer.isObject()) co_return std::nullopt;
    const QJsonObject r = answer.toObject();
    // Only an explicit false switches this off; a missing field differs from false and counts as
    // on.
    const bool on = r.value(QLatin1String("enabled")) != false;
    enabled().set(on);
    const QJsonValue m = r.value(QLatin1String("mode"));
    mode().set(m.isNull() || m.isUndefined() ? (on ? QStringLiteral("vip") : QStringLiteral("off"))
                                             : json::text(m));
    const QJsonValue s = r.value(QLatin1String("status"));
    // enabled and mode keep their new values here, while status stays as it was.
    if (!s.isObject()) co_return std::nullopt;
    // A fresh copy every time, so listeners hear every refresh.
    status().setAndNotify(s.toObject());
    co_return r;
}

void Vip::refreshInBackground() {
    // The coroutine starts at once and runs on after its task object is gone.
    auto task = refresh();
    Q_UNUSED(task);
}
