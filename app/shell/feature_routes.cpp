/*
 * Runs one route installer per feature, eleven in all, one after another on the calling thread; a
 * feature added to the program gets its routes from here only once its header is included and its
 * installer is called in this list.
 */
#include "shell/feature_routes.h"

#include "about/about_routes.h"
#include "account/account_routes.h"
#include "admin/admin_routes.h"
#include "community/articles_routes.h"
#include "community/community_routes.h"
#include "community/member_routes.h"
#include "community/notify_routes.h"
#include "community/share_routes.h"
#include "detail/detail_routes.h"
#include "downloads/downloads_routes.h"
#include "mascot/mascot_routes.h"

void installFeatureRoutes() {
    installAboutRoutes();
    installAccountRoutes();
    installAdminRoutes();
    installArticleRoutes();
    installCommunityRoutes();
    installDetailRoutes();
    installDownloadsRoutes();
    installMascotRoutes();
    installMemberRoutes();
    installNotifyRoutes();
    installShareRoutes();
}
