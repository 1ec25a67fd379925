/*
 * Hands the routes functions that make the pages and the sheet, so none is built until a route
 * calls its function.
 */
#include "community/community_routes.h"

#include "community/community.h"
#include "community/compose.h"
#include "community/topic_page.h"
#include "ui/routes.h"

void installCommunityRoutes() {
    routes::setMyTopicsPage([] { return new MyTopicsPage; });
    routes::setTopicPage([](qint64 id) { return new TopicPage(id); });
    routes::setComposeSheet([](QWidget* context, QString board) { composeSheet(context, std::move(board)); });
}
