#pragma once

#include "bridge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// What the host program handed to the application at start: its table of values and
// functions. Without a host (tests, tools) it answers from the build: the product
// version, the build's assets folder, no window, and every send is not implemented.
class HostContext {
public:
    // Keeps the pointer; the host's table lives as long as the application. nullptr detaches.
    static void attach(const bv_host* host);
    static bool attached();

    static QString productVersion();  // "2.2.7+27"
    static QString dataDir();
    static QString assetsDir();
    // assetsDir() + "/" + relative
    static QString assetPath(const QString& relative);
    static QStringList arguments();
    static QWidget* mainWindow();

    // One encoded message on a named channel; the reply envelope comes back (empty = not
    // implemented). Must be called on the main thread.
    static QByteArray send(const char* channel, const QByteArray& message);
    // Destroys the main window; the host then ends the process with exit code 0.
    static void destroyWindow();
};
