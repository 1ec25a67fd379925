#pragma once

#include <QString>
#include <QUrl>

// Opens addresses in the system browser and local files with their associated program.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Only http(s) addresses with a host are handed on; anything else is refused (false).
    // False also when the system could not open it.
    bool openUrl(const QUrl& url);
    // An existing local file or folder; false when it is missing or could not be opened.
    bool openLocal(const QString& path);

    static bool isWebAddress(const QUrl& url);

protected:
    virtual bool launchUrl(const QUrl& url) = 0;
    virtual bool launchLocal(const QString& absolutePath) = 0;
};

class QtUrlLauncher : public UrlLauncher {
protected:
    bool launchUrl(const QUrl& url) override;
    bool launchLocal(const QString& absolutePath) override;
};

UrlLauncher& urlLauncher();
// Tests put a fake here; nullptr restores the system's launcher.
void setUrlLauncher(UrlLauncher* launcher);
