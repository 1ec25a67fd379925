/*
 * Chooses the logo picture on the first call and returns that same image from then on.
 */
#include "ui/logo.h"

#include "platform/host_context.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

const QImage& logoImage() {
    // An image rather than a pixmap: it may outlive the application object at exit.
    static const QImage image = [] {
        // The window icon has to be set before the first call; one set later is not looked at,
        // because the result is kept.
        const QIcon icon = QGuiApplication::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        if (!sizes.isEmpty()) {
            const QSize largest = *std::max_element(sizes.cbegin(), sizes.cend(), [](QSize a, QSize b) {
                return a.width() * a.height() < b.width() * b.height();
            });
            const QImage fromHost = icon.pixmap(largest).toImage();
            if (!fromHost.isNull()) return fromHost;
        }
        return QImage(HostContext::assetPath(QStringLiteral("img/logo.png")));
    }();
    return image;
}
