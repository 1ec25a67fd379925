#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

class QWidget;

// One embedded web page. It keeps to http(s): anything else the page tries to open is
// refused and reported through `outsideLink`; windows it opens come back as navigations
// in place. It asks for no permission, starts no download and sends no sign-in token.
class WebView {
public:
    struct Events {
        // A page began to load (true) or finished, well or not (false).
        std::function<void(bool loading)> loadingChanged;
        std::function<void(QString title)> titleChanged;
        // An address of another scheme the page tried to open; it was not opened.
        std::function<void(QUrl url)> outsideLink;
    };

    virtual ~WebView() = default;
    // The view to lay out; owned by this object.
    virtual QWidget* widget() const = 0;
    virtual void setBackground(QColor color) = 0;
    virtual void load(QUrl url) = 0;
    virtual void reload() = 0;
};

// Why a web view could not start, with a code for the machine and a message for the user.
class WebViewError : public std::exception {
public:
    WebViewError(QString code, QString message);
    const char* what() const noexcept override { return _what.constData(); }
    QString code;
    QString message;
    // What the user is shown: the message with the code after it.
    QString text() const;

private:
    QByteArray _what;
};

// The engine behind the web views.
class WebEngine {
public:
    virtual ~WebEngine() = default;
    // A new view; throws WebViewError when the engine cannot start here.
    virtual QCoro::Task<std::unique_ptr<WebView>> start(WebView::Events events) = 0;
};

// Qt WebEngine, kept in a module of its own beside the application (data/webview) and
// loaded when the first view starts, so start-up never pays for it.
class QtWebEngine : public WebEngine {
public:
    QCoro::Task<std::unique_ptr<WebView>> start(WebView::Events events) override;
    // The module's file; tests point it elsewhere.
    static QString modulePath();
    static void setModulePathForTests(QString path);
};

WebEngine& webEngine();
// Tests put a fake here; nullptr restores Qt WebEngine.
void setWebEngine(WebEngine* engine);
