#include "community/community_routes.h"

#include "community/community.h"
#include "ui/routes.h"

void installCommunityRoutes() {
    routes::setMyTopicsPage([] { return new MyTopicsPage; });
}
