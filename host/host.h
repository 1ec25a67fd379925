#pragma once

#include "app_module.h"
#include "bridge.h"
#include "downloads_channel.h"
#include "host_window.h"
#include "qt_tray_icon.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <memory>
#include <thread>
#include <vector>

// Opens the main window, starts the application in it and serves its calls.
class Host {
public:
    explicit Host(QList<QByteArray> arguments);
    ~Host();

    // The process exit code: 1 when the window or the view cannot be made, 0 once the
    // window has been destroyed.
    int run();

private:
    static void send(void* ctx, const char* channel, const unsigned char* msg, size_t size, bv_reply* reply);
    static void freeReply(void* ctx, bv_reply* reply);
    static void destroyWindow(void* ctx);

    void onCloseRequested();
    void beginDestroyWindow();
    void finishDestroyWindow();

    QList<QByteArray> arguments_;
    std::vector<const char*> argv_;
    QByteArray productVersion_, dataDir_, assetsDir_;
    bv_host table_{};

    AppModule module_;
    void* app_ = nullptr;
    QPointer<HostWindow> window_;
    std::unique_ptr<QtTrayIcon> tray_;
    std::unique_ptr<DownloadsChannel> channel_;
    bool destroying_ = false;
    std::thread fontReader_;
};
