/*
 * Gives each test process a private home, a way to wait on the event loop, widget images, fixture
 * files and a loopback backend. Environment variables are the shared state: initTestEnvironment()
 * clears BRIVSTORE_SITE and a TestBackend then sets it, so the environment has to be set up before
 * a backend is made.
 */
#include "support/support.h"

#include "shell/feature_routes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace bvtest {

namespace {

// Empty until initTestEnvironment() fills it through the reference; as a static, the folder lasts
// until the process exits.
std::unique_ptr<QTemporaryDir>& homeDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

}  // namespace

void initTestEnvironment() {
    QStandardPaths::setTestModeEnabled(true);
    auto& dir = homeDir();
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/bvtest-XXXXXX");
        const QString home = dir->path();
        const struct {
            const char* var;
            const char* sub;
        } folders[] = {{"XDG_CONFIG_HOME", "/.config"},
                       {"XDG_DATA_HOME", "/.local/share"},
                       {"XDG_CACHE_HOME", "/.cache"},
                       {"XDG_STATE_HOME", "/.local/state"},
                       {"XDG_RUNTIME_DIR", "/.runtime"}};
        qputenv("HOME", home.toUtf8());
        for (const auto& f : folders) {
            const QString path = home + QLatin1String(f.sub);
            QDir().mkpath(path);
            qputenv(f.var, path.toUtf8());
        }
        // Qt expects the runtime folder to be open to its owner alone and warns about other
        // permissions.
        QFile::setPermissions(home + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(home + "/Downloads");
    }
    qunsetenv("BRIVSTORE_SITE");
    // GitHub's hosts (the shipped icons read from its raw files among them) stay on loopback,
    // where nothing answers.
    qputenv("BRIVSTORE_GITHUB", "http://127.0.0.1:9");
    installFeatureRoutes();
}

QString testHome() {
    return homeDir() ? homeDir()->path() : QString();
}

// The condition is tested before the clock, so a timeout of 0 still tests it once.
bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() >= timeoutMs) return false;
        QEventLoop loop;
        // Without this timer exec() would not return; it sets the pause between two tests of
        // cond().
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QImage grab(QWidget* widget) {
    if (!widget) return QImage();
    widget->ensurePolished();
    // A widget not yet shown may still have its layout pending.
    if (QLayout* l = widget->layout()) l->activate();
    return widget->grab().toImage();
}

void Swatch::setColor(const QColor& c) {
    color = c;
    update();
}

// Counts paint events, not colour changes: two setColor() calls in a row can end in one paint.
void Swatch::paintEvent(QPaintEvent*) {
    ++paints;
    QPainter(this).fillRect(rect(), color);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Empty data succeeds and leaves an empty file, since 0 bytes written equals its size.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool saveGrab(QWidget* widget, const QString& path) {
    const QImage image = grab(widget);
    return !image.isNull() && image.save(path);
}

TestBackend::TestBackend(Demo demo) : _previousSite(qgetenv("BRIVSTORE_SITE")) {
    if (demo == WithDemo) _server.enableDemo();
    // When the server does not start, the variable keeps its former value and ok() tells the test.
    if (_server.start() > 0) qputenv("BRIVSTORE_SITE", _server.site().toUtf8());
}

// Backends that overlap must go in reverse order: if B is made while A lives, B saved A's address
// and would put it back after A has stopped.
TestBackend::~TestBackend() {
    _server.stop();
    if (_previousSite.isEmpty())
        qunsetenv("BRIVSTORE_SITE");
    else
        qputenv("BRIVSTORE_SITE", _previousSite);
}

}  // namespace bvtest
