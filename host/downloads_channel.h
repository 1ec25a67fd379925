#pragma once

#include "tray_icon.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

// The host's side of the channel "brivstore/downloads": the method table ("tray",
// "done") and the notification-area icon that goes with it.
class DownloadsChannel {
public:
    struct Reply {
        enum Kind { NotImplemented, Success, Error } kind = NotImplemented;
        QString code;
    };

    DownloadsChannel(QWidget* window, TrayIcon& tray);

    // Decodes one method call and answers with the encoded reply envelope.
    QByteArray handle(QByteArrayView message);
    Reply call(const QString& method);

    // The icon or its balloon was clicked: the window comes back, the icon goes.
    void activate();
    // The main window is going away: the icon goes with it.
    void windowDestroyed();

private:
    QPointer<QWidget> window_;
    TrayIcon& tray_;
    bool iconEverShown_ = false;
};
