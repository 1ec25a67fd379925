#include "pages/search.h"

#include "pages/placeholder_page.h"
#include "widgets/navigator.h"

void openSearch(QWidget* context) {
    if (Navigator* nav = Navigator::of(context)) nav->push(new PlaceholderPage(QStringLiteral("搜索"), true));
}
