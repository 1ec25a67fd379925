/*
 * Checks an address, then pushes a web page on the navigator found from the context widget and
 * waits for that push to finish.
 */
#include "ui/in_app_web.h"

#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/toast.h"

#include <QUrl>

namespace {
constexpr int kFadeMs = 300;
}

QCoro::Task<> openInAppWeb(QWidget* context, QString url, QString title) {
    // Spaces around the address are dropped, but strict parsing rejects malformed text instead of
    // repairing it.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty()) {
        if (context) toast(context, QStringLiteral("链接格式不正确"));
        co_return;
    }
    Navigator* nav = Navigator::of(context);
    // With no navigator the task ends without a message.
    if (!nav) co_return;
    // The plain page transition: a web page fades in rather than sliding.
    // Awaited apart.
    QCoro::Task<QVariant> pushed =
        nav->push(routes::inAppWebPage(address.toString(), std::move(title)), fadeTransition(kFadeMs));
    co_await std::move(pushed);
}
