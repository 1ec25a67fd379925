#pragma once

#include "core/observable.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The membership state as the backend reports it. Static only; screens follow the
// observable values.
class Vip {
public:
    Vip() = delete;

    static Observable<bool>& enabled();
    static Observable<QString>& mode();
    // The signed-in user's VipStatusRecord ("vip", "until", "days_left"), or none.
    static Observable<std::optional<QJsonObject>>& status();
    // status holds a map whose "vip" is exactly true.
    static bool active();

    // GET "/vip" uncached; the whole answer, or none on any failure. Never throws.
    static QCoro::Task<std::optional<QJsonObject>> refresh();
    // refresh without waiting, for use as a listener callback.
    static void refreshInBackground();
};
