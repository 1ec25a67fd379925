// The web view module: Qt WebEngine behind the WebView interface. Only this file links
// Chromium; the application loads it when the first web view starts.
#include "platform/web_view_module.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

// Qt's own setter of the context that Chromium's surfaces share, exported but not in the
// public headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Chromium draws into contexts shared with a global one, which Qt makes only for programs
// that ask before their QApplication starts. This module comes later, so it makes the
// context itself on first use (as Qt WebEngine did when it was started late). Without
// OpenGL the context stays uncreated and Chromium draws in software.
void ensureShareContext() {
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(qApp);
    context->create();
    qt_gl_set_global_share_context(context);
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Frames may start empty before their content arrives.
bool isBlankFrame(const QUrl& url) {
    return url.scheme() == QLatin1String("about") &&
           (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile* profile, const WebView::Events& events, QObject* parent)
        : QWebEnginePage(profile, parent), _events(events) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        // A window the page opens is opened in its place instead.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            const QUrl url = request.requestedUrl();
            if (isWeb(url))
                load(url);
            else if (_events.outsideLink)
                _events.outsideLink(url);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isWeb(url)) return true;
        if (!isMainFrame) return isBlankFrame(url);
        if (_events.outsideLink) _events.outsideLink(url);
        return false;
    }

private:
    const WebView::Events& _events;
};

class EngineView : public WebView {
public:
    explicit EngineView(WebView::Events events) : _events(std::move(events)) {
        // No storage name: off the record, nothing of it reaches the disk, and no cookie
        // is shared with any other view.
        _profile = new QWebEngineProfile;
        _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(_profile, &QWebEngineProfile::downloadRequested, _profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        _view = new QWebEngineView;
        auto* page = new GuardedPage(_profile, _events, _view);
        QWebEngineSettings* settings = page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        _view->setPage(page);
        QObject::connect(page, &QWebEnginePage::loadStarted, page, [this] {
            if (_events.loadingChanged) _events.loadingChanged(true);
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool) {
            if (_events.loadingChanged) _events.loadingChanged(false);
        });
        QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
            if (_events.titleChanged) _events.titleChanged(title);
        });
    }

    // The page goes before its profile, or Chromium is left holding a dead one.
    ~EngineView() override {
        delete _view.data();
        delete _profile;
    }

    QWidget* widget() const override { return _view; }
    void setBackground(QColor color) override { _view->page()->setBackgroundColor(color); }
    void load(QUrl url) override {
        if (isWeb(url)) _view->load(url);
    }
    void reload() override { _view->reload(); }

private:
    WebView::Events _events;
    QWebEngineProfile* _profile = nullptr;
    QPointer<QWebEngineView> _view;
};

QString helperPath() {
    const QString env = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!env.isEmpty()) return env;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("/QtWebEngineProcess.exe");
#else
    const QString name = QStringLiteral("/QtWebEngineProcess");
#endif
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + name;
}

}  // namespace

extern "C" {

Q_DECL_EXPORT int bv_webview_version() {
    return kWebViewModuleVersion;
}

// Chromium's pages run in a helper process; without it no view can start.
Q_DECL_EXPORT const char* bv_webview_probe() {
    if (!QFileInfo(helperPath()).isExecutable())
        return "内置浏览器组件 Qt WebEngine 不完整，缺少 QtWebEngineProcess";
    return nullptr;
}

Q_DECL_EXPORT WebView* bv_webview_create(const WebView::Events* events) {
    ensureShareContext();
    return new EngineView(events ? *events : WebView::Events{});
}
}
