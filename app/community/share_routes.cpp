/*
 * Hands the routes a lambda that forwards to openShare, moving the data along.
 */
#include "community/share_routes.h"

#include "community/share.h"
#include "ui/routes.h"

void installShareRoutes() {
    routes::setOpenShare(
        [](QWidget* context, ShareData data) { return openShare(context, std::move(data)); });
}
