#include "detail/detail_routes.h"

#include "detail/detail.h"
#include "ui/routes.h"

void installDetailRoutes() {
    routes::setAppPage([](qint64 id, QJsonObject seed) { return new DetailPage(id, std::move(seed)); });
}
