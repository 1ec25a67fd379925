/*
 * Checks an address strictly, then pushes the in-app page and waits for that push to complete.
 */
#include "ui/in_app_web.h"

#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/toast.h"

#include <QUrl>

QCoro::Task<> openInAppWeb(QWidget* context, QString url, QString title) {
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // A bare "example.com/a" has an empty scheme, so it is refused too; no https is added.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty()) {
        if (context) toast(context, QStringLiteral("链接格式不正确"));
        co_return;
    }
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, routes::inAppWebPage(address.toString(), std::move(title)));
    co_await std::move(pushed);
}
