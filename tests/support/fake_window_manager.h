/*
 * Simulates a window in memory: each setter appends an entry to one ordered list, then stores its
 * value in a plain field that tests can read. Getters return the fields without logging, so a test
 * may also preset a field and leave no trace in the list. Closing runs through the base class's
 * interceptClose(), while destroy() skips that question.
 */
#pragma once

#include "platform/window_manager.h"

#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace bvtest {

// Records what the application asks of its window; `initDelay` holds back the start.
class FakeWindowManager : public WindowManager {
    Q_OBJECT
public:
    using WindowManager::WindowManager;

    QStringList calls;
    std::chrono::milliseconds initDelay{0};
    bool fullScreen = false, maximized = false, minimized = false, visible = false;
    bool titleBarHidden = false, destroyed = false;
    QSize size, minimumSize;
    QPoint position;
    QColor background;
    QString title;

    // What the system does when the user asks the window to close.
    void systemClose() {
        // Logged before interceptClose() runs, so calls made while it decides come later in the
        // list. A true result leaves `destroyed` as it was; `visible` is not touched either way.
        calls << "systemClose";
        if (!interceptClose()) destroyed = true;
    }

    QCoro::Task<> ensureInitialized() override {
        calls << "ensureInitialized";
        // With no delay the coroutine never suspends and is finished when the call returns.
        // Otherwise the timer must be started before the co_await, because QCoro takes an inactive
        // timer as already done and would not wait.
        if (initDelay.count() > 0) {
            QTimer t;
            t.setSingleShot(true);
            t.start(initDelay);
            co_await t;
        }
    }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override {
        // The bool is formatted as a number, so tests compare with "setFullScreen:1" or
        // "setFullScreen:0".
        calls << QStringLiteral("setFullScreen:%1").arg(on);
        fullScreen = on;
    }
    bool isMaximized() const override { return maximized; }
    void maximize() override {
        calls << "maximize";
        maximized = true;
    }
    void unmaximize() override {
        calls << "unmaximize";
        maximized = false;
    }
    bool isMinimized() const override { return minimized; }
    void minimize() override {
        calls << "minimize";
        minimized = true;
    }
    void restore() override {
        calls << "restore";
        // Clears `minimized` alone: a window maximized before it was minimized is still maximized
        // afterwards.
        minimized = false;
    }
    bool isVisible() const override { return visible; }
    void setSize(QSize s) override {
        calls << "setSize";
        size = s;
    }
    void setPosition(QPoint p) override {
        calls << "setPosition";
        position = p;
    }
    void setMinimumSize(QSize s) override {
        calls << "setMinimumSize";
        minimumSize = s;
    }
    void setBackgroundColor(QColor c) override {
        calls << "setBackgroundColor";
        background = c;
    }
    void setTitle(QString t) override {
        calls << "setTitle";
        title = t;
    }
    void setTitleBarHidden(bool h) override {
        calls << "setTitleBarHidden";
        titleBarHidden = h;
    }
    void show() override {
        calls << "show";
        visible = true;
    }
    void focus() override { calls << "focus"; }
    void startDragging() override { calls << "startDragging"; }
    // Appears in the list as "systemClose", since it takes the same path as a close by the user.
    void close() override { systemClose(); }
    void destroy() override {
        calls << "destroy";
        destroyed = true;
        visible = false;
    }
    void setPreventClose(bool p) override {
        // Logged as "setPreventClose:1" or "setPreventClose:0".
        calls << QStringLiteral("setPreventClose:%1").arg(p);
        _prevent = p;
    }
    bool isPreventClose() const override { return _prevent; }

private:
    bool _prevent = false;
};

}  // namespace bvtest
