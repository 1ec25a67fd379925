#include "community/community_routes.h"

#include "community/community.h"
#include "community/topic_page.h"
#include "ui/routes.h"

void installCommunityRoutes() {
    routes::setMyTopicsPage([] { return new MyTopicsPage; });
    routes::setTopicPage([](qint64 id) { return new TopicPage(id); });
}
