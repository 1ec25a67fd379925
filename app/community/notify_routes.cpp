/*
 * Registers two factories with the routes, each building a fresh page whenever it is called.
 */
#include "community/notify_routes.h"

#include "community/notifications.h"
#include "community/notify.h"
#include "ui/routes.h"

void installNotifyRoutes() {
    routes::setNotificationsPage([] { return new NotificationsPage; });
    routes::setNotifySettingsPage([] { return new NotifySettingsPage; });
}
