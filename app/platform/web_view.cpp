#include "platform/web_view.h"

#include "platform/host_context.h"
#include "platform/web_view_module.h"

#include <QLibrary>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

WebEngine* g_engine = nullptr;
QString g_modulePathForTests;

const QString kMissing = QStringLiteral("webengine_missing");
const QString kFailed = QStringLiteral("webengine_failed");

struct Module {
    WebViewModuleProbe probe = nullptr;
    WebViewModuleCreate create = nullptr;
};

// Chromium refuses to keep its sandbox for root; the sandbox is given up only then.
void allowRoot() {
#ifndef Q_OS_WIN
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

// Loaded once per process and never unloaded: Chromium cannot start twice.
QLibrary& library() {
    static QLibrary lib;
    return lib;
}

// The module pulls in all of Chromium: it is loaded off the UI thread so the window keeps
// drawing meanwhile.
QCoro::Task<Module> loadModule() {
    QLibrary& lib = library();
    if (!lib.isLoaded()) {
        allowRoot();
        lib.setFileName(QtWebEngine::modulePath());
        // Seconds of loading, on a pool of its own: Qt's painting waits on the shared one.
        static QThreadPool loader;
        QFuture<bool> loading = QtConcurrent::run(&loader, [&lib] { return lib.load(); });
        // Awaited apart.
        const bool loaded = co_await std::move(loading);
        if (!loaded) co_return Module{};
    }
    const auto version = reinterpret_cast<WebViewModuleVersion>(lib.resolve("bv_webview_version"));
    if (!version || version() != kWebViewModuleVersion) co_return Module{};
    co_return Module{reinterpret_cast<WebViewModuleProbe>(lib.resolve("bv_webview_probe")),
                     reinterpret_cast<WebViewModuleCreate>(lib.resolve("bv_webview_create"))};
}

}  // namespace

WebViewError::WebViewError(QString code, QString message)
    : code(std::move(code)), message(std::move(message)), _what(text().toUtf8()) {}

QString WebViewError::text() const {
    return message + QStringLiteral("（") + code + QStringLiteral("）");
}

QString QtWebEngine::modulePath() {
    if (!g_modulePathForTests.isEmpty()) return g_modulePathForTests;
#ifdef Q_OS_WIN
    return HostContext::dataDir() + QStringLiteral("/webview.dll");
#else
    return HostContext::dataDir() + QStringLiteral("/webview.so");
#endif
}

void QtWebEngine::setModulePathForTests(QString path) {
    g_modulePathForTests = std::move(path);
}

QCoro::Task<std::unique_ptr<WebView>> QtWebEngine::start(WebView::Events events) {
    // Awaited apart.
    QCoro::Task<Module> loading = loadModule();
    const Module module = co_await std::move(loading);
    if (!module.probe || !module.create)
        throw WebViewError(kMissing, QStringLiteral("没有找到内置浏览器组件 Qt WebEngine"));
    if (const char* why = module.probe()) throw WebViewError(kMissing, QString::fromUtf8(why));
    std::unique_ptr<WebView> view(module.create(&events));
    if (!view) throw WebViewError(kFailed, QStringLiteral("内置浏览器组件 Qt WebEngine 没能启动"));
    co_return view;
}

WebEngine& webEngine() {
    static QtWebEngine qt;
    return g_engine ? *g_engine : qt;
}

void setWebEngine(WebEngine* engine) {
    g_engine = engine;
}
