/*
 * Pushes a titled placeholder page and returns what the push yields; without a navigator, an
 * invalid QVariant.
 */
#include "pages/legal.h"

#include "pages/placeholder_page.h"
#include "widgets/navigator.h"

QCoro::Task<QVariant> openLegal(QWidget* context, bool terms) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return QVariant();
    co_return co_await nav->push(
        new PlaceholderPage(terms ? QStringLiteral("用户协议") : QStringLiteral("隐私政策"), true));
}
