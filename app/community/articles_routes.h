#pragma once

// Fills the articles' entries of the routes: the reading page and the list.
void installArticleRoutes();
