#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class IconBtn;
class LoadBar;
class QVBoxLayout;
class TopBar;
class WebView;

// A web address shown inside the program under its own title bar, with a load bar and a
// reload button. When the web view cannot start, a panel says so and offers the system's
// browser instead.
class InAppWebPage : public QWidget {
    Q_OBJECT
public:
    InAppWebPage(QString url, QString title, QWidget* parent = nullptr);
    ~InAppWebPage() override;

    QString url() const { return _url; }
    bool ready() const { return _ready; }
    std::optional<QString> error() const { return _error; }
    // 0 before anything loads, 25 while a page loads, 100 once it has.
    int progress() const { return _progress; }
    TopBar* topBar() const { return _bar; }
    IconBtn* reloadButton() const { return _reloadBtn; }
    LoadBar* loadBar() const { return _load; }
    WebView* view() const { return _view.get(); }

    // Reloads the page once the view is up; before that it does nothing.
    void _reload();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> _initWindows();
    void loadingChanged(bool loading);
    void titleChanged(const QString& title);
    void buildBar();
    void _content();

    QString _url;
    QString _title;
    std::unique_ptr<WebView> _view;
    bool _ready = false;
    bool _closing = false;
    std::optional<QString> _error;
    int _progress = 0;
    TopBar* _bar = nullptr;
    IconBtn* _reloadBtn = nullptr;
    LoadBar* _load = nullptr;
    QVBoxLayout* _body = nullptr;
};

// Opens the web page at `url` under `title` in place of the route's stand-in.
QWidget* makeInAppWebPage(QString url, QString title);
