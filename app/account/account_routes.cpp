/*
 * Registers the account area's VIP upsell function with the shared routes.
 */
#include "account/account_routes.h"

#include "account/vip_upsell.h"
#include "ui/routes.h"

void installAccountRoutes() {
    routes::setVipUpsell(&vipUpsell);
}
