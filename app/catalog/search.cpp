#include "catalog/search.h"

#include "ui/navigator.h"
#include "ui/placeholder_page.h"

void openSearch(QWidget* context) {
    if (Navigator* nav = Navigator::of(context)) nav->push(new PlaceholderPage(QStringLiteral("搜索"), true));
}
