/*
 * Builds the window frame around one navigator pane and keeps the tab screens stacked in it, each
 * created on its first visit and afterwards hidden, not destroyed. The constructor lays out the
 * frame, shows the first tab and then starts timers, event filter and close interception;
 * rebuild() needs the stack and side panel, so the frame comes first. A tab change goes through
 * _go(), which updates _tab, _built and the _rv animation, from which rebuild() derives visibility
 * and effects. Sign-in, menu and close flows are coroutines that may resume after the shell is
 * gone, hence their QPointer guards.
 */
#include "shell/shell.h"

#include "about/about.h"
#include "about/legal.h"
#include "account/auth.h"
#include "account/me.h"
#include "account/vip.h"
#include "catalog/home.h"
#include "catalog/search.h"
#include "catalog/trend.h"
#include "community/community.h"
#include "community/compose.h"
#include "community/notify.h"
#include "community/notify_ticker.h"
#include "core/api.h"
#include "core/curves.h"
#include "core/theme.h"
#include "detail/ai.h"
#include "downloads/accelerator.h"
#include "downloads/download_center.h"
#include "downloads/download_dir_settings.h"
#include "downloads/download_manager.h"
#include "downloads/update_sheet.h"
#include "mascot/floating_cat.h"
#include "platform/host_channel.h"
#include "platform/window_manager.h"
#include "shell/desktop_pane.h"
#include "shell/shell_close.h"
#include "shell/shell_menus.h"
#include "shell/shell_side.h"
#include "shell/shell_titlebar.h"
#include "shell/theme_sheet.h"
#include "ui/blink_hold.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/toast.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws the current tab layer while it enters: lowered by up to 6 pixels and scaled from
// 98.5 % about its top centre, on an overshooting curve.
class TabEntrance : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setT(double t) {
        _t = t;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        // An overshooting curve passes 1 before the animation ends; from there the layer is drawn
        // directly, without the detour through a pixmap.
        if (_t >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pix = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const double scale = 0.985 + 0.015 * _t;
        // The pixmap's width is in device pixels, so it is divided by the ratio first: 1600 pixels
        // at ratio 2 are 800 logical units, and the centre lies 400 right of the offset.
        const double cx = offset.x() + pix.width() / pix.devicePixelRatio() / 2.0;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Painter transforms apply to the picture in reverse order: its top centre moves to the
        // origin, is scaled there, then goes back lowered. At _t = 0.5 that gives a scale of
        // 0.9925 and a drop of 3 pixels.
        painter->translate(cx, offset.y() + (1.0 - _t) * 6.0);
        painter->scale(scale, scale);
        painter->translate(-cx, -offset.y());
        painter->drawPixmap(offset, pix);
        painter->restore();
    }

private:
    double _t = 0;
};

// One tab's screen on the page background.
class TabLayer : public QWidget {
public:
    TabLayer(ShellTab tab, QWidget* screen, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("desktop-tab-v2-%1").arg(int(tab)));
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(screen);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), C::bg);
    }
};

// Downloads leaves the switch and shares the final return, so the function yields a screen on
// every path. Without a default label, compilers can warn about a tab that has no case.
QWidget* makeTabScreen(ShellTab tab) {
    switch (tab) {
        case ShellTab::Home:
            return new HomePage;
        case ShellTab::Trends:
            return new TrendPage;
        case ShellTab::Accelerator:
            return new AcceleratorPage;
        case ShellTab::Community:
            return new CommunityPage;
        case ShellTab::Me:
            return new MePage;
        case ShellTab::Downloads:
            break;
    }
    return new DownloadManagerPage(true);
}

}  // namespace

// The tab layers, bottom to top in tab order, and the floating cat above them.
class TabStack : public QWidget {
public:
    explicit TabStack(QWidget* parent) : QWidget(parent) {}

    // Indexed by the ShellTab value; a slot stays null until its tab is first shown, so users of
    // the array must check it.
    std::array<QWidget*, Shell::kTabs> layers{};
    QWidget* cat = nullptr;

    // There is no layout here. A layer made after the last resize gets no resize event of its own,
    // so _tabLayer() calls this too.
    void place(QWidget* w) { w->setGeometry(rect()); }

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* w : layers)
            if (w) place(w);
        if (cat) place(cat);
    }
};

// One shared instance, handed out by reference. startServices() reads it while a shell is being
// constructed, so changed delays affect only shells created later.
ShellTiming& Shell::timing() {
    static ShellTiming t;
    return t;
}

Shell::Shell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell"));
    _rv.setDuration(260);
    _rv.setStartValue(0.0);
    _rv.setEndValue(1.0);
    buildFrame();
    rebuild();
    startServices();
}

Shell::~Shell() {
    // Removed first, so that events raised while the title bar is deleted do not come back into a
    // shell being torn down.
    qApp->removeEventFilter(this);
    // The title bar may sit on the root navigator, outside this widget.
    delete _bar.data();
}

void Shell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frameless window's own controls stay above every page pushed on the root
    // navigator too (sign-in pages, legal pages, dialogs), not only above the pane's.
    Navigator* root = Navigator::rootOf(this);
    // Repeated show events change nothing once the bar is the root's header. Without a root
    // navigator the bar stays in the shell's own column.
    if (_bar && root && root->header() != _bar) root->setHeader(_bar);
}

void Shell::buildFrame() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _bar = new ShellTitleBar([this](MenuAction a) { _desktopMenuAction(a); },
                             [this] { _toggleDesktopMaximize(); }, this);
    col->addWidget(_bar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _side = new ShellSidePanel(
        [this](ShellTab tab) {
            // The sync is requested on each tap, even on the current tab, where _go() only closes
            // the pages above it.
            Api::I().sync(false);
            _go(tab);
        },
        [this] { _submit(); }, [this] { _userCard(); }, this);
    row->addWidget(_side);

    _stack = new TabStack(nullptr);
    QPointer<Shell> self(this);
    _stack->cat = new FloatingCat(
        [self](bool catOnLeft) {
            if (!self) return;
            AiOptions options;
            options.desktopSidePanel = true;
            options.catOnLeft = catOnLeft;
            openAi(self->_content(), options);
        },
        _stack);
    _pane = new DesktopPane(_stack, this);
    row->addWidget(_pane, 1);
    col->addLayout(row, 1);

    // _rv runs linearly from 0 to 1 and the easing is applied here. On a first visit the layer can
    // still be null, because _go() resets the animation before rebuild() creates it. The end value
    // is pinned to exactly 1.
    connect(&_rv, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        static const QEasingCurve back = Curves::easeOutBack();
        QWidget* layer = _stack->layers[int(_tab)];
        if (auto* fx = layer ? dynamic_cast<TabEntrance*>(layer->graphicsEffect()) : nullptr)
            fx->setT(v.toDouble() >= 1.0 ? 1.0 : back.valueForProgress(v.toDouble()));
    });
    // By now the animation is stopped, so rebuild() takes the entrance effect off. Stopping it
    // halfway, as _go() does, does not emit finished.
    connect(&_rv, &QVariantAnimation::finished, this, &Shell::rebuild);
}

QWidget* Shell::_tabLayer(ShellTab tab) {
    // A reference to the slot, so the assignment below stores the new layer in the stack itself.
    QWidget*& layer = _stack->layers[int(tab)];
    if (!layer) {
        layer = new TabLayer(tab, makeTabScreen(tab), _stack);
        _stack->place(layer);
        // A new child is placed above its siblings and would otherwise cover the cat.
        _stack->cat->raise();
    }
    return layer;
}

QWidget* Shell::tabLayer(ShellTab tab) const {
    return _stack->layers[int(tab)];
}

Navigator* Shell::contentNavigator() const {
    return _pane->navigatorKey();
}

// Can be called at any time: it works out everything from _tab, _built and the state of _rv, and a
// second call in the same state changes nothing.
void Shell::rebuild() {
    const bool entering = _rv.state() == QAbstractAnimation::Running;
    for (int i = 0; i < kTabs; ++i) {
        const auto t = ShellTab(i);
        if (!_built.contains(t)) continue;
        QWidget* layer = _tabLayer(t);
        const bool current = t == _tab;
        // Hidden layers keep their state and take no input.
        layer->setVisible(current);
        if (current && entering) {
            // An effect already in place is kept, since a new one would start again at 0. The
            // widget owns its effect, and replacing or clearing it deletes the old one.
            if (!dynamic_cast<TabEntrance*>(layer->graphicsEffect()))
                layer->setGraphicsEffect(new TabEntrance);
        } else if (layer->graphicsEffect()) {
            layer->setGraphicsEffect(nullptr);
        }
    }
    _side->setCurrent(_tab);
}

void Shell::startServices() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Shell::onLifecycle);

    WindowManager* wm = WindowManager::I();
    connect(wm, &WindowManager::closeRequested, this, [this] { onWindowClose(); });
    // Set after the connection above, so that an intercepted close request already has its
    // handler.
    wm->setPreventClose(true);

    qApp->installEventFilter(this);
    BlinkHold::install();

    // The one-shot timers outlive the shell; the update check asks whether it is still here.
    QTimer::singleShot(timing().forcedSync, qApp, [] { Api::I().sync(true); });
    NotifyTicker::start();
    Vip::refreshInBackground();
    // The call above covers the account as it is at start; this connection covers later changes of
    // it.
    connect(&Api::I().me, &ObservableBase::changed, this, [] { Vip::refreshInBackground(); });
    QPointer<Shell> self(this);
    QTimer::singleShot(timing().updateCheck, qApp, [self] {
        if (self) checkForUpdate(self, false);
    });
    _syncTimer = new QTimer(this);
    _syncTimer->setInterval(timing().syncPeriod);
    connect(_syncTimer, &QTimer::timeout, this, [] { Api::I().sync(false); });
    _syncTimer->start();
}

void Shell::_go(ShellTab tab) {
    // Comes before the comparison, so choosing the tab already shown still closes the pages pushed
    // over it.
    contentNavigator()->popToFirst();
    if (tab == _tab) return;
    _tab = tab;
    _built.insert(tab);
    _rv.stop();
    _rv.setCurrentTime(0);
    // Must precede rebuild(), which adds the entrance effect only while the animation is running.
    // The first tab, shown by the constructor, therefore appears without one.
    _rv.start();
    rebuild();
}

bool Shell::_back() {
    Navigator* root = Navigator::of(this);
    // Pages on the root navigator cover the whole shell, so they go before those in the pane. The
    // result says that a pop was requested, not that the page agreed to it.
    Navigator* nav = root && root->canPop() ? root : contentNavigator();
    if (!nav->canPop()) return false;
    nav->maybePop();
    return true;
}

bool Shell::_key(QKeyEvent* event) {
    // Key-down only: a held key's repeats are not new presses.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    if (event->key() == Qt::Key_F && event->modifiers().testFlag(Qt::ControlModifier)) {
        Navigator* root = Navigator::of(this);
        QWidget* top = root ? root->top() : nullptr;
        // Search opens only when the root's top page is the shell or contains it. Under a covering
        // page, such as a sign-in page, Ctrl+F is left to that page.
        const bool onTop = !root || top == this || (top && top->isAncestorOf(this));
        if (!onTop) return false;
        openSearch(_content());
        return true;
    }
    // With nothing to pop this returns false, and the key goes on to the focused widget.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) return _back();
    Navigator* root = Navigator::of(this);
    Navigator* nav = root && root->canPop() ? root : contentNavigator();
    return ui::scrollByKey(nav ? nav->top() : nullptr, event->key());
}

QWidget* Shell::_content() {
    return _pane ? static_cast<QWidget*>(_pane->navigatorKey()) : this;
}

bool Shell::isOverShell(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    // The title bar is tested apart because, as the root navigator's header, it may no longer be a
    // descendant of the shell.
    return w && (w == this || isAncestorOf(w) || (_bar && (w == _bar || _bar->isAncestorOf(w))));
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Every key of our window passes here first, as a platform keyboard handler would.
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt delivers a key to the native window object before the widget; the cast gives null for
        // that one, so it is passed on. Comparing windows leaves keys in separate top-level
        // windows alone.
        if (w && w->window() == window() && _key(static_cast<QKeyEvent*>(event))) return true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::BackButton && isOverShell(watched)) {
            _back();
            // Consumed even when there was no page to leave, unlike Escape.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> Shell::_submit() {
    QPointer<Shell> self(this);
    try {
        // Awaited apart.
        QCoro::Task<bool> login = requireLogin(this);
        const bool ok = co_await std::move(login);
        // The shell may have been destroyed during sign-in, so self is tested before any use of
        // this.
        if (!self || !ok) co_return;
        composeSheet(this, {}, {}, true);
    } catch (...) {
        // Sign-in reports its own failures.
    }
}

QCoro::Task<> Shell::_userCard() {
    QPointer<Shell> self(this);
    if (Api::I().loggedIn()) {
        _go(ShellTab::Me);
        co_return;
    }
    try {
        QCoro::Task<> sheet = showLoginSheet(this);
        co_await std::move(sheet);
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    // The sheet returns no result, so the login state is read again; if it was dismissed, the
    // current tab stays.
    if (Api::I().loggedIn()) _go(ShellTab::Me);
}

void Shell::_desktopMenuAction(MenuAction action) {
    _runMenuAction(action);
}

// In each case the co_await is the last step that involves the shell. Anything added after one
// must test self first.
QCoro::Task<> Shell::_runMenuAction(MenuAction action) {
    QPointer<Shell> self(this);
    try {
        switch (action) {
            case MenuAction::Theme:
                co_await pickTheme(this);
                break;
            case MenuAction::Downloads:
                _go(ShellTab::Downloads);
                break;
            case MenuAction::DownloadFolder:
                co_await showDownloadDirectorySettings(this);
                break;
            case MenuAction::NotifySettings:
                contentNavigator()->push(new NotifySettingsPage, slide());
                break;
            case MenuAction::ClearCache:
                clearCache();
                // Says that the pass has run, not that every file is gone: clearCache() skips what
                // it cannot delete and reports nothing.
                toast(this, QStringLiteral("缓存已清除"));
                break;
            case MenuAction::CheckUpdate: {
                // Awaited apart.
                QCoro::Task<> check = checkForUpdate(this, true);
                co_await std::move(check);
                break;
            }
            case MenuAction::About:
                contentNavigator()->push(new AboutPage, slide());
                break;
            case MenuAction::Terms:
            case MenuAction::Privacy:
                co_await openLegal(_content(), action == MenuAction::Terms);
                break;
        }
    } catch (...) {
        // Menu actions report their own failures.
    }
    Q_UNUSED(self);
}

void Shell::_toggleDesktopMaximize() {
    WindowManager* wm = WindowManager::I();
    // Asked anew on each click, so the toggle stays right when the window was maximised by other
    // means.
    if (wm->isMaximized())
        wm->unmaximize();
    else
        wm->maximize();
}

QCoro::Task<> Shell::onWindowClose() {
    // Further close requests are ignored while the dialog of the first is still open.
    if (_closing) co_return;
    _closing = true;
    QPointer<Shell> self(this);
    try {
        bool downloading = false;
        for (const auto& task : DownloadCenter::I().tasks())
            if (task->status == TaskStatus::Downloading) downloading = true;
        if (downloading) {
            const QVariant answer = co_await showCloseDialog(this);
            if (!self) co_return;
            // "min" tries the tray and falls back to minimising, then also enters the next branch
            // and keeps the window. A dismissed dialog gives an empty string, which matches
            // neither answer, so the window simply stays. Only "quit" reaches destroy().
            if (answer.toString() == QLatin1String("min")) {
                const ChannelReply reply = downloadsChannel().invoke(QStringLiteral("tray"), QVariant());
                if (reply.kind != ChannelReply::Success) WindowManager::I()->minimize();
            }
            if (answer.toString() != QLatin1String("quit")) {
                _closing = false;
                co_return;
            }
        }
        // With close requests intercepted, this call is what ends the window; without a running
        // download it is reached with no question asked.
        WindowManager::I()->destroy();
        _closing = false;
    } catch (...) {
        // The window stays; a later close request starts over.
        if (self) _closing = false;
    }
}

void Shell::onLifecycle(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    // Adding one gives observers a value that differs from the last, so each return to the
    // foreground counts as a change.
    Api::I().pulse.set(Api::I().pulse.value() + 1);
    Api::I().sync(true);
    checkForUpdate(this, false);
}
