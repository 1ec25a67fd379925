/*
 * Registers two factories with the routes; each call makes a new page without a parent.
 */
#include "community/articles_routes.h"

#include "community/articles.h"
#include "ui/routes.h"

void installArticleRoutes() {
    routes::setArticlePage([](QJsonObject article) { return new ArticlePage(std::move(article)); });
    routes::setArticleList([] { return new ArticlesPage; });
}
