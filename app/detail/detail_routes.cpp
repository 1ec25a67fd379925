/*
 * Plugs the detail page, the link opener and the screenshot viewer into the routes module as
 * callbacks, so that callers can reach them without including the detail headers.
 */
#include "detail/detail_routes.h"

#include "detail/detail.h"
#include "detail/outside_link.h"
#include "detail/screenshots.h"
#include "ui/routes.h"

void installDetailRoutes() {
    routes::setAppPage([](qint64 id, QJsonObject seed) { return new DetailPage(id, std::move(seed)); });
    routes::setOpenUrl([](QWidget* context, QString url, std::optional<QString> title) {
        return openUrl(context, std::move(url), std::move(title));
    });
    routes::setShowShots(
        [](QWidget* context, QStringList urls, int index) { showShots(context, std::move(urls), index); });
}
