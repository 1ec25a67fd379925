/*
 * Filters what may be opened, then hands it to the desktop. The public openUrl and openLocal do
 * the checks and call the virtual launch methods, so a replacement launcher gets the same
 * filtering.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {
UrlLauncher* g_launcher = nullptr;
}

bool UrlLauncher::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool UrlLauncher::openUrl(const QUrl& url) {
    return isWebAddress(url) && launchUrl(url);
}

bool UrlLauncher::openLocal(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return false;
    return launchLocal(info.absoluteFilePath());
}

bool QtUrlLauncher::launchUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtUrlLauncher::launchLocal(const QString& absolutePath) {
    // fromLocalFile escapes characters such as "#" that would otherwise split the address.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

UrlLauncher& urlLauncher() {
    static QtUrlLauncher system;
    return g_launcher ? *g_launcher : system;
}

void setUrlLauncher(UrlLauncher* launcher) {
    g_launcher = launcher;
}
