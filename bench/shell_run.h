#pragma once
// The whole shell as the host starts it, in this process, against the demo backend (the
// devserver program, in a process of its own so its threads are not counted).

#include "bench_support.h"
#include "bv_version.h"
#include "downloads_channel.h"
#include "host_window.h"
#include "platform/host_context.h"
#include "platform/window_manager.h"
#include "shell/feature_routes.h"
#include "shell/start.h"
#include "tray_icon.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline bool waitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(50)) return true;
        spin(25);
    }
    return false;
}

// A left click in the middle of `w`, as the mouse sends it.
inline void click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

// The notification area as a desktop with a tray offers it; nothing is drawn.
class BenchTray : public TrayIcon {
public:
    bool isAvailable() const override { return true; }
    void showIcon(const QString&) override {}
    void showBalloon(const QString&, const QString&) override {}
    void removeIcon() override {}
    void setActivationHandler(std::function<void()> handler) override { _handler = std::move(handler); }
    void click() {
        if (_handler) _handler();
    }

private:
    std::function<void()> _handler;
};

// A fresh user (no cache, no preferences, no sign-in), the host's main window and downloads
// channel, the application's start sequence and shell; `window` stays empty when the backend
// did not start.
struct ShellRun {
    QTemporaryDir home;
    std::unique_ptr<QApplication> app;
    QProcess server;
    HostWindow* window = nullptr;
    BenchTray tray;
    std::unique_ptr<DownloadsChannel> channel;
    QByteArray version = BV_PRODUCT_VERSION;
    QByteArray assets = QByteArray(BV_BUILD_ASSETS_DIR);
    QByteArray data;
    bv_host table{};
    AppRoot* root = nullptr;

    QString backend;

    // Against the demo backend program, or the backend that `startBackend` starts (once the
    // application object is made) and answers the address of.
    ShellRun(int& argc, char** argv, const std::function<QString()>& startBackend = {}) {
        qputenv("HOME", home.path().toUtf8());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home.path() + "/" + var;
            QDir().mkpath(dir);
            qputenv(var, dir.toUtf8());
        }
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);

        if (startBackend) {
            backend = startBackend();
        } else {
            const int port = freePort();
            server.start(QStringLiteral(BV_DEVSERVER_PROGRAM),
                         {QStringLiteral("--port"), QString::number(port)});
            if (!server.waitForStarted() || !waitForPort(port)) {
                std::printf("the devserver did not start\n");
                return;
            }
            backend = QStringLiteral("http://127.0.0.1:%1").arg(port);
        }
        bench::useBackend(backend);

        // What the host does, in the same order.
        window = new HostWindow;
        channel = std::make_unique<DownloadsChannel>(window, tray);
        data = QFileInfo(QString::fromUtf8(assets)).absolutePath().toUtf8();
        table.abi_version = BV_ABI_VERSION;
        table.product_version = version.constData();
        table.data_dir = data.constData();
        table.assets_dir = assets.constData();
        table.main_window = window;
        table.ctx = channel.get();
        table.send = [](void* ctx, const char*, const unsigned char* msg, size_t size, bv_reply* reply) {
            const QByteArray answer = static_cast<DownloadsChannel*>(ctx)->handle(
                QByteArrayView(reinterpret_cast<const char*>(msg), qsizetype(size)));
            reply->data = static_cast<unsigned char*>(std::malloc(size_t(answer.size())));
            std::memcpy(reply->data, answer.constData(), size_t(answer.size()));
            reply->size = size_t(answer.size());
        };
        table.free_reply = [](void*, bv_reply* reply) { std::free(reply->data); };
        table.destroy_window = [](void*) {};
        HostContext::attach(&table);
        WindowManager::install(new QtWindowManager(window));
        installFeatureRoutes();
        root = new AppRoot;
        root->start();
        window->embedContent(root);
        QTimer::singleShot(0, window, [w = window] { w->show(); });
    }

    // What the start may have left open over the shell (an update offer, say) is closed, as a
    // user would before leaving the window alone.
    void closeStartSheets() {
        for (Navigator* nav : window->findChildren<Navigator*>(QStringLiteral("rootNavigator")))
            while (nav->depth() > 1 && nav->top()->objectName() == QLatin1String("sheetPage"))
                if (!nav->pop()) break;
        spin(1000);
    }

    ~ShellRun() {
        if (!window) return;
        delete root;
        WindowManager::install(nullptr);
        HostContext::attach(nullptr);
        channel.reset();
        delete window;
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        server.waitForFinished();
    }
};
