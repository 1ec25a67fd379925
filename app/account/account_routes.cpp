/*
 * Plugs the VIP upsell, the in-app web page and the VIP page into the shared routes.
 */
#include "account/account_routes.h"

#include "account/vip_page.h"
#include "account/vip_upsell.h"
#include "account/web.h"
#include "ui/routes.h"

void installAccountRoutes() {
    routes::setVipUpsell(&vipUpsell);
    routes::setInAppWebPage(&makeInAppWebPage);
    routes::setVipPage([]() -> QWidget* { return new VipPage; });
}
