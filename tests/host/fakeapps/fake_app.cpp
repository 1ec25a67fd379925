// A stand-in application library for the host's tests. Which entry points it exports and
// how they answer is chosen when it is built; what it saw is appended to the file named
// by BV_FAKEAPP_REPORT, one "key=value" line at a time.
#include "bridge.h"
#include "codec.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

// Stays null until bv_create stores the host's table. Only the pointer is kept, so the table has
// to outlive the timer callback that View sets up.
const bv_host* g_host = nullptr;

// Opens, appends and closes on each call, so lines land in call order and earlier ones survive if
// the process later dies. A file that cannot be opened drops the line silently.
void report(const QByteArray& key, const QByteArray& value) {
    QFile f(qEnvironmentVariable("BV_FAKEAPP_REPORT"));
    if (f.open(QIODevice::Append)) f.write(key + '=' + value + '\n');
}

// Gives the reply as hex so that bytes such as a newline cannot break the report's line format. An
// empty reply becomes an empty value.
QByteArray sendHex(const char* channel, const QByteArray& msg) {
    // Starting from null and zero makes a send that writes nothing come out as an empty reply.
    bv_reply reply{nullptr, 0};
    g_host->send(g_host->ctx, channel, reinterpret_cast<const unsigned char*>(msg.constData()),
                 size_t(msg.size()), &reply);
    // This constructor copies the bytes, which must happen before free_reply releases them.
    const QByteArray out = QByteArray(reinterpret_cast<const char*>(reply.data), qsizetype(reply.size));
    g_host->free_reply(g_host->ctx, &reply);
    return out.toHex();
}

QWidget* mainWindow() {
    return static_cast<QWidget*>(g_host->main_window);
}

class WindowSpy : public QObject {
public:
    using QObject::QObject;
    // An event filter runs before the window handles the event itself; returning false lets the
    // event carry on, so spying does not change what the window does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == mainWindow() && event->type() == QEvent::Show) report("event", "show");
        return false;
    }
};

class View : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        // Later repaints stop here. Without this guard the lines would be written again and a
        // second timer would try to end the window.
        if (painted_) return;
        painted_ = true;
        report("event", "paint");
        QWidget* w = mainWindow();
        report("visible_at_paint", w->isVisible() ? "1" : "0");
        report("title", w->windowTitle().toUtf8());
        report("pos", QByteArray::number(w->x()) + ',' + QByteArray::number(w->y()));
        report("size", QByteArray::number(w->width()) + 'x' + QByteArray::number(w->height()));
        // geometry() is in the parent's coordinates and w->rect() starts at 0,0, so they match
        // when the view covers the whole client area.
        report("view_fills", geometry() == w->rect() ? "1" : "0");
        report("view_parent", parentWidget() == w ? "1" : "0");
        report("children", QByteArray::number(w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()));
        report("focus_proxy", w->focusProxy() == this ? "1" : "0");
        report("icon", w->windowIcon().isNull() ? "0" : "1");
        report("quit_on_last", QApplication::quitOnLastWindowClosed() ? "1" : "0");
        const QByteArray mode = qgetenv("BV_FAKEAPP_MODE");
        if (mode == "channel") {
            report("reply_done", sendHex(BV_CHANNEL_DOWNLOADS, *codec::encodeMethodCall("done", "a.zip")));
            report("reply_other_channel", sendHex("other", *codec::encodeMethodCall("done", {})));
            report("reply_garbage", sendHex(BV_CHANNEL_DOWNLOADS, QByteArray::fromHex("07ff")));
        }
        // Each way of ending the window waits for a zero timer, so paintEvent returns first;
        // deleting w here would destroy this child view while it is still painting. Passing w as
        // context cancels the call if the window goes earlier.
        if (mode == "close")
            QTimer::singleShot(0, w, [w] { w->close(); });
        else if (mode == "delete")
            QTimer::singleShot(0, w, [w] { delete w; });
        else
            QTimer::singleShot(0, w, [] { g_host->destroy_window(g_host->ctx); });
    }

private:
    bool painted_ = false;
};

}  // namespace

extern "C" {

BV_EXPORT int bv_abi_version(void) {
#ifdef FAKEAPP_WRONG_ABI
    return BV_ABI_VERSION + 1;
#else
    return BV_ABI_VERSION;
#endif
}

BV_EXPORT void* bv_create(const bv_host* host) {
    // Must come first: mainWindow() below reads g_host.
    g_host = host;
    report("event", "create");
    report("visible_at_create", mainWindow()->isVisible() ? "1" : "0");
    report("product_version", host->product_version);
    report("data_dir", host->data_dir);
    report("assets_dir", host->assets_dir);
    QByteArrayList args;
    // Hex keeps the comma free to act as separator and carries bytes that are not text. An empty
    // argument leaves an empty field, so "a" and "" give "61,".
    for (int i = 0; i < host->argc; ++i) args << QByteArray(host->argv[i]).toHex();
    report("argc", QByteArray::number(host->argc));
    report("args", args.join(','));
    // Installed while the window is still hidden, so the first show is caught. The window is the
    // spy's parent and deletes it.
    mainWindow()->installEventFilter(new WindowSpy(mainWindow()));
    // Serves as a non-null handle; its value is not read, and bv_destroy deletes it with the same
    // type.
    return new int(0);
}

BV_EXPORT void* bv_view(void*) {
    report("event", "view");
    report("visible_at_view", mainWindow()->isVisible() ? "1" : "0");
    // Ends the window before a view has been handed over, which tests the path with no first
    // frame.
    if (qgetenv("BV_FAKEAPP_MODE") == "early") g_host->destroy_window(g_host->ctx);
#ifdef FAKEAPP_NULL_VIEW
    return nullptr;
#else
    // Has no parent yet; the view_parent line written at the first paint tells whether the host
    // put it into its window.
    return new View;
#endif
}

BV_EXPORT int bv_close_requested(void*) {
    report("event", "close_requested");
    return 0;
}

#ifndef FAKEAPP_MISSING_SYMBOL
// The missing_symbol case rests on this export alone being left out of the build.
BV_EXPORT void bv_destroy(void* app) {
    report("event", "destroy");
    delete static_cast<int*>(app);
}
#endif
}
