/*
 * Registers a factory for the console home and one for each console screen, so a page is built
 * when its factory runs and not at registration. The home goes to the general route table, the
 * screens to the console's own table under their Screen value.
 */
#include "admin/admin_routes.h"

#include "admin/admin_apps.h"
#include "admin/admin_broken.h"
#include "admin/admin_home.h"
#include "admin/admin_orders.h"
#include "admin/admin_pages.h"
#include "admin/admin_reports.h"
#include "admin/admin_settings.h"
#include "admin/admin_subs.h"
#include "admin/admin_users.h"
#include "ui/routes.h"

void installAdminRoutes() {
    routes::setAdminHome([] { return new AdminHome; });
    // Each value of Screen has one line here, and a new value needs its own.
    admin::setPage(admin::Screen::Apps, [] { return new AdminAppsPage; });
    admin::setPage(admin::Screen::Subs, [] { return new AdminSubsPage; });
    admin::setPage(admin::Screen::Reports, [] { return new AdminReportsPage; });
    admin::setPage(admin::Screen::Broken, [] { return new AdminBrokenPage; });
    admin::setPage(admin::Screen::Users, [] { return new AdminUsersPage; });
    admin::setPage(admin::Screen::Orders, [] { return new AdminOrdersPage; });
    admin::setPage(admin::Screen::Settings, [] { return new AdminSettingsPage; });
}
