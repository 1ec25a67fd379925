/*
 * Registers a maker, so openers can get a UserPage without including its header.
 */
#include "community/member_routes.h"

#include "community/member_page.h"
#include "ui/routes.h"

void installMemberRoutes() {
    routes::setMemberPage(
        [](QString id, QString name) { return new UserPage(std::move(id), std::move(name)); });
}
