#pragma once

#include "lib/dev_server.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

// Shared helpers for the Qt Test executables.
namespace bvtest {

// Call first in initTestCase: test-mode standard paths, a private temporary HOME and
// XDG folders for this process, BRIVSTORE_SITE unset.
void initTestEnvironment();
// The private temporary home of this process (after initTestEnvironment()).
QString testHome();

// Spins the Qt event loop until cond() holds or the time is up.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000);

// Renders the widget (polished and laid out) into an image.
QImage grab(QWidget* widget);
bool saveGrab(QWidget* widget, const QString& path);

// A plain fill that counts how often it is painted.
class Swatch : public QWidget {
public:
    QColor color = Qt::blue;
    int paints = 0;
    void setColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Fixture files: the whole content, "" when it cannot be read; written with the folders
// above it made, false when it cannot be.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);

// The loopback backend for one test: started on a free port, BRIVSTORE_SITE pointed at
// it for the process while it lives. The demo data are mounted before it starts.
class TestBackend {
public:
    enum Demo { NoDemo, WithDemo };
    explicit TestBackend(Demo demo = NoDemo);
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    dev::DevServer& server() { return _server; }
    dev::DevServer* operator->() { return &_server; }
    QString site() const { return _server.site(); }
    QString api(const QString& path) const { return _server.api(path); }
    bool ok() const { return _server.isRunning(); }

private:
    QByteArray _previousSite;  // restored when this backend goes
    dev::DevServer _server;
};

}  // namespace bvtest
