#include "admin/admin_routes.h"

#include "admin/admin_home.h"
#include "admin/admin_pages.h"
#include "ui/routes.h"

void installAdminRoutes() {
    routes::setAdminHome([] { return new AdminHome; });
}
