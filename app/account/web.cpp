/*
 * Shows a web address in an embedded view that starts asynchronously. The constructor lays out the
 * bars and a spinner, then _initWindows waits for the engine and stores either the view or an
 * error text. _content turns that state into one of three bodies: spinner, view or error panel.
 * Events from the view change the load bar and the title, and they are dropped once the page is
 * closing or gone.
 */
#include "account/web.h"

#include "core/theme.h"
#include "platform/url_launcher.h"
#include "platform/web_view.h"
#include "ui/card_parts.h"
#include "ui/icons.h"
#include "ui/load_bar.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The view reports loading only as a yes or no, so after the initial 0 the progress knows just
// these two values.
constexpr int kLoading = 25;
constexpr int kLoaded = 100;

const QStringList kRefresh = {QStringLiteral("M19.5 12a7.5 7.5 0 1 1-2.2-5.3"),
                              QStringLiteral("M19.5 4.5v4.2h-4.2")};
}  // namespace

InAppWebPage::InAppWebPage(QString url, QString title, QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _title(std::move(title)) {
    setObjectName(QStringLiteral("webPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made before the title bar, which takes it as one of its actions. It can be pressed while the
    // view is still starting; _reload then does nothing.
    _reloadBtn = new IconBtn(
        {.icon = new LineIcon(kRefresh, {}, &C::ink, 22, 2.2), .onTap = [this] { _reload(); }, .size = 42});
    _reloadBtn->setObjectName(QStringLiteral("webReload"));
    _reloadBtn->setToolTip(QStringLiteral("刷新"));
    _bar = new TopBar({.title = _title, .actions = {_reloadBtn}, .back = true});
    column->addWidget(_bar);
    _load = new LoadBar;
    _load->setObjectName(QStringLiteral("webLoadBar"));
    column->addWidget(_load);
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body, 1);
    // Both calls need _load and _body in place. _initWindows comes last because a coroutine may
    // run straight on until it first suspends, and it can call _content itself.
    buildBar();
    _content();
    _initWindows();
}

// The view goes while the page is whole, so none of its last events reaches a page
// half taken down.
InAppWebPage::~InAppWebPage() {
    // Must be set before the view goes: a QPointer to the page is still set inside this
    // destructor, so this flag is what stops events sent while the view is taken down.
    _closing = true;
    _view.reset();
}

void InAppWebPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> InAppWebPage::_initWindows() {
    // The page can be destroyed while the engine starts, so the handlers and the code after the
    // await go through this pointer, which then turns null.
    QPointer self(this);
    WebView::Events events;
    events.loadingChanged = [self](bool loading) {
        if (self && !self->_closing) self->loadingChanged(loading);
    };
    events.titleChanged = [self](QString title) {
        if (self && !self->_closing) self->titleChanged(title);
    };
    // Other schemes leave through the outside-link sheet, which keeps to http(s) itself.
    events.outsideLink = [self](QUrl url) {
        if (self && !self->_closing) routes::openUrl(self, url.toString());
    };
    try {
        // Awaited apart.
        QCoro::Task<std::unique_ptr<WebView>> starting = webEngine().start(std::move(events));
        std::unique_ptr<WebView> view = co_await std::move(starting);
        // If the page went away meanwhile, the local unique_ptr destroys the new view on return.
        if (!self) co_return;
        view->setBackground(C::bg);
        view->load(QUrl(_url));
        // _content shows the view only when both _view and _ready are set, so they come before the
        // call. Events that load() raises earlier do no harm, as the handlers never touch _view.
        _view = std::move(view);
        _ready = true;
        _content();
    } catch (const WebViewError& e) {
        if (!self) co_return;
        // Once set, the error takes precedence in _content over a view.
        _error = e.text();
        _content();
    } catch (const std::exception& e) {
        if (!self) co_return;
        _error = QString::fromUtf8(e.what());
        _content();
    }
}

void InAppWebPage::loadingChanged(bool loading) {
    // Each new load puts the bar back to 25, including one started by a link or the reload button.
    _progress = loading ? kLoading : kLoaded;
    buildBar();
}

// The page's own title once it has one; the address it shows while it has none is no title.
void InAppWebPage::titleChanged(const QString& title) {
    const QString t = title.trimmed();
    _bar->setTitle(t.isEmpty() || t == _url ? _title : t);
}

void InAppWebPage::_reload() {
    if (_ready && _view) _view->reload();
}

void InAppWebPage::buildBar() {
    // At 0 the bar is visible without a share, at 25 it shows 0.25, and at 100 it is hidden.
    // Dividing by 100.0 matters, since integer division would make 25 a 0.
    _load->setVisible(_progress < kLoaded);
    _load->setShare(_progress == 0 ? std::nullopt : std::optional<double>(_progress / 100.0));
}

void InAppWebPage::_content() {
    if (_ready && _view && !_error) {
        // The view is laid out once; later builds keep it.
        if (_body->indexOf(_view->widget()) >= 0) return;
        // Takes the spinner out before the view goes in.
        ui::clearLayout(_body);
        _view->widget()->setObjectName(QStringLiteral("webView"));
        _body->addWidget(_view->widget(), 1);
        return;
    }
    ui::clearLayout(_body);
    // Neither view nor error means that the engine is still starting.
    if (!_error) {
        auto* spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("webSpinner"));
        _body->addStretch(1);
        _body->addWidget(spinner, 0, Qt::AlignHCenter);
        _body->addStretch(1);
        return;
    }
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("webError"));
    panel->setMaximumWidth(420);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    col->addWidget(cardparts::glyph(QStringLiteral("globe"), 42, &C::ink3, 1.8), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* heading = ui::label(QStringLiteral("内置浏览器暂时无法启动"), 16, 800, &C::ink, 2);
    heading->setObjectName(QStringLiteral("webErrorTitle"));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(heading);
    col->addSpacing(6);
    auto* why = ui::label(*_error, 12.5, 400, &C::ink3, 4, 1.4);
    why->setObjectName(QStringLiteral("webErrorText"));
    why->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(why);
    col->addSpacing(16);
    // The button's callback keeps a copy of the address and so does not depend on the page.
    const QString url = _url;
    auto* open = new PillBtn({.label = QStringLiteral("使用系统浏览器打开"),
                              .color = &C::ink,
                              .textColor = &C::bg,
                              .onTap = [url] { urlLauncher().openUrl(QUrl(url)); },
                              .height = 42});
    open->setObjectName(QStringLiteral("webOpenSystem"));
    col->addWidget(open, 0, Qt::AlignHCenter);
    // Equal stretches above and below hold the panel in the middle of the body.
    _body->addStretch(1);
    _body->addWidget(panel, 0, Qt::AlignHCenter);
    _body->addStretch(1);
}

QWidget* makeInAppWebPage(QString url, QString title) {
    return new InAppWebPage(std::move(url), std::move(title));
}
