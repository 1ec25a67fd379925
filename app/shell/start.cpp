/*
 * Brings the application from a launch panel to its shell. AppRoot::start mounts the loading panel
 * and runs _startStore, which passes each awaited step through timeLimit and then mounts BvApp, or
 * the failed panel if a step that counts throws or runs out of time. The restart button of that
 * panel leads back to start. BvApp opens with Splash, whose timer signal makes it build the shell
 * and put it in the splash's place. Since the sequence is a coroutine that can outlive its widget
 * or be overtaken by a newer start, it checks a QPointer after its waits and compares its own
 * number with _run before it mounts anything.
 */
#include "shell/start.h"

#include "core/api.h"
#include "core/curves.h"
#include "core/memory_trim.h"
#include "core/observable.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "downloads/updater.h"
#include "platform/system_theme.h"
#include "platform/window_manager.h"
#include "shell/shell.h"
#include "ui/logo.h"
#include "ui/navigator.h"
#include "ui/theme_apply.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {

constexpr QRgb kPanelInk = 0xFF15171C;
constexpr QSize kWindowSize(1180, 760);
constexpr QSize kMinimumSize(960, 640);
const char* const kFailedText = "启动未完成，请检查磁盘空间或关闭重复打开的窗口";

// ---- time limits -------------------------------------------------------------------

class StepTimeout : public std::runtime_error {
public:
    explicit StepTimeout(const QString& step)
        : std::runtime_error(QStringLiteral("%1 timed out").arg(step).toStdString()) {}
};

// Outcome of one step, shared by runStep and timeLimit through a shared_ptr. A step that ends
// after its limit still writes into live memory, and the state goes away with its last holder. A
// void step has no result to keep, so a bool takes the place of the optional.
template <typename T>
struct StepState {
    ObservableBase finished;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

// Catches whatever the step throws, because nobody awaits this coroutine: the exception travels in
// the state and is rethrown by timeLimit in the caller's context.
template <typename T>
QCoro::Task<> runStep(QCoro::Task<T> task, std::shared_ptr<StepState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value = co_await std::move(task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    // Set before the signal, since the waiter wakes on the signal and reads this flag to tell an
    // ended step from a time-out.
    state->done = true;
    Q_EMIT state->finished.changed();
}

// Awaits `task` for at most `limit`. A time-out fails the caller but leaves the step
// running: it may still finish in the background.
template <typename T>
QCoro::Task<T> timeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit, QString step) {
    auto state = std::make_shared<StepState<T>>();
    // The returned task is dropped on purpose. QCoro tasks start at once and go on without their
    // Task object, and the coroutine keeps its own reference to the state.
    runStep<T>(std::move(task), state);
    // A step that ended without suspending has already sent its signal. Waiting for it now would
    // last until the limit, so the wait is skipped.
    if (!state->done) {
        // Awaited apart.
        auto finished = qCoro(&state->finished, &ObservableBase::changed, limit);
        co_await std::move(finished);
    }
    // The flag decides, not the result of the wait. With a limit of 15000 ms, a step that needs 16
    // s makes the caller throw at 15 s, and its late result stays unread in the state.
    if (!state->done) throw StepTimeout(step);
    if (state->error) std::rethrow_exception(state->error);
    // The optional holds a value here: done without an error means that the assignment in runStep
    // went through.
    if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

// Rethrows the exception to reach its type, which an exception_ptr does not expose. The pointer
// must not be null.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// ---- launch panel ------------------------------------------------------------------

// The indeterminate circular progress of the loading panel.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        _turn.setStartValue(0.0);
        _turn.setEndValue(1.0);
        _turn.setDuration(1333);
        _turn.setLoopCount(-1);
        connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        _turn.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = _turn.currentValue().toDouble();
        // The arc grows and shrinks while the whole turns.
        const double sweep = 40 + 220 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
        // Two full turns per loop: -720 degrees at t = 1 is the same angle as 0, which hides the
        // jump back.
        const double start = -t * 720;
        QPen pen(C::blue(), 4, Qt::SolidLine, Qt::SquareCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive, so the
        // negative values run clockwise. The inset of 2 leaves room for the outer half of the pen,
        // which is 4 wide.
        p.drawArc(QRectF(2, 2, 32, 32), int(start * 16), int(-sweep * 16));
    }

private:
    QVariantAnimation _turn;
};

// Shown before and instead of the root frame; its colours are fixed, not themed.
class LaunchPanel : public QWidget {
public:
    LaunchPanel(bool failed, std::function<void()> restart, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(failed ? "launchPanelFailed" : "launchPanelLoading");
        // Without this a plain child widget does not paint the Window colour set below. The labels
        // inherit the palette and take their text colour from it.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(C::kLaunchBg));
        pal.setColor(QPalette::WindowText, QColor::fromRgba(kPanelInk));
        setPalette(pal);

        auto* col = new QVBoxLayout(this);
        col->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("Brivane开源集"), this);
        QFont f = title->font();
        f.setPixelSize(24);
        f.setWeight(QFont::Black);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title, 0, Qt::AlignHCenter);
        col->addSpacing(18);
        if (!failed) {
            col->addWidget(new Spinner(this), 0, Qt::AlignHCenter);
            // The loading panel ends here, without buttons; restart is used on the failed panel
            // only.
            return;
        }
        auto* text = new QLabel(QString::fromUtf8(kFailedText), this);
        text->setAlignment(Qt::AlignCenter);
        text->setTextFormat(Qt::PlainText);
        QFont tf = text->font();
        tf.setPixelSize(14);
        text->setFont(tf);
        col->addWidget(text, 0, Qt::AlignHCenter);
        col->addSpacing(16);

        auto* retry = new QPushButton(QStringLiteral("重新启动"), this);
        retry->setObjectName("launchRestart");
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(
            QStringLiteral("QPushButton{background:#0B6BD8;color:white;border:none;"
                           "border-radius:20px;padding:0 24px;min-height:40px;"
                           "font-size:14px;font-weight:600;}"
                           "QPushButton:hover{background:#0A60C2;}"));
        // The lambda keeps its own copy of restart. The call replaces this panel while the click
        // is still being handled, which works because mount defers the deletion.
        connect(retry, &QPushButton::clicked, this, [restart] { restart(); });
        col->addWidget(retry, 0, Qt::AlignHCenter);
        col->addSpacing(6);

        auto* quit = new QPushButton(QStringLiteral("退出"), this);
        quit->setObjectName("launchQuit");
        quit->setCursor(Qt::PointingHandCursor);
        quit->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:#0B6BD8;border:none;"
                           "border-radius:20px;padding:0 16px;min-height:40px;"
                           "font-size:14px;font-weight:600;}"
                           "QPushButton:hover{background:rgba(11,107,216,20);}"));
        // No close interception exists yet, so the window closes and the process ends.
        connect(quit, &QPushButton::clicked, this, [] { WindowManager::I()->close(); });
        col->addWidget(quit, 0, Qt::AlignHCenter);
    }
};

// ---- window preparation -------------------------------------------------------------

void prepareWindow() {
    WindowManager* wm = WindowManager::I();
    // Special window states are left first, so that the size and position below are given to a
    // normal window.
    if (wm->isFullScreen()) wm->setFullScreen(false);
    if (wm->isMaximized()) wm->unmaximize();
    if (wm->isMinimized()) wm->restore();
    wm->setSize(kWindowSize);
    wm->centre(kWindowSize);
    wm->setMinimumSize(kMinimumSize);
    wm->setBackgroundColor(QColor::fromRgba(C::kLaunchBg));
    wm->setTitle(QStringLiteral("Brivane开源集"));
}

// Gives the synchronous preparation the task form that timeLimit takes. It never suspends, so the
// step is done by the time timeLimit looks, and an exception still arrives as the step's error.
QCoro::Task<> prepareWindowTask() {
    prepareWindow();
    co_return;
}

// The ready-to-show action; the step's limit does not wait for it.
void readyToShow() {
    WindowManager* wm = WindowManager::I();
    wm->setTitleBarHidden(true);
    wm->show();
    wm->focus();
}

void lockOrientationIfSmall(QWidget* view) {
    QWindow* w = view ? view->window()->windowHandle() : nullptr;
    // A window has no handle until its native window is created; there is nothing to lock then.
    if (!w) return;
    if (wantsPortraitLock(QSizeF(w->size()))) w->reportContentOrientationChange(Qt::PortraitOrientation);
}

QCoro::Task<> initApiDefault() {
    co_await Api::I().init();
}

}  // namespace

// Compares the shorter side, so the answer is the same in both orientations: 800 x 360 gives 360
// and true, 1180 x 760 gives 760 and false. Exactly 600 does not lock.
bool wantsPortraitLock(QSizeF logicalSize) {
    return std::min(logicalSize.width(), logicalSize.height()) < 600;
}

// ---- AppRoot ---------------------------------------------------------------------------

AppRoot::AppRoot(StartConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config)) {
    setObjectName("appRoot");
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Empty functions are filled in here, so _startStore can call them unchecked; calling an empty
    // std::function throws. makeShell may stay empty, as BvApp::showShell handles that case.
    if (!_config.initApi) _config.initApi = initApiDefault;
    if (!_config.readVersion) _config.readVersion = [] { return Updater::version(); };
    if (!_config.refreshIndex) _config.refreshIndex = [] { Api::I().syncAllApps(false); };
}

// Makes `frame` the visible page and drops the one before it. The new page is added first, so the
// stack does not go empty in between.
void AppRoot::mount(QWidget* frame) {
    auto* stack = static_cast<QStackedLayout*>(layout());
    QWidget* old = _frame;
    stack->addWidget(frame);
    stack->setCurrentWidget(frame);
    _frame = frame;
    if (old) {
        stack->removeWidget(old);
        // Deferred because the old page may be the failed panel whose restart button is being
        // clicked further up the call stack.
        old->deleteLater();
    }
}

void AppRoot::showPanel(bool failed) {
    QPointer<AppRoot> self(this);
    mount(new LaunchPanel(failed, [self] {
        if (self) self->start();
    }));
}

// May be called again, as the restart button does. The coroutine runs up to its first suspension
// within this call, and its task is dropped because it handles its own failures.
void AppRoot::start() {
    memtrim::keepLargeBlocksApart();
    showPanel(false);
    _startStore();
}

QCoro::Task<> AppRoot::_startStore() {
    QPointer<AppRoot> self(this);
    // Numbers this run. If start is called again while run 1 waits, _run becomes 2, and run 1
    // later ends without mounting a frame or sending a signal.
    const int run = ++_run;
    try {
        // Awaited apart.
        QCoro::Task<> windowReady = timeLimit(WindowManager::I()->ensureInitialized(),
                                              _config.windowReadyLimit, QStringLiteral("window manager"));
        co_await std::move(windowReady);
        // The widget may have been destroyed during the wait, and the coroutine goes on
        // regardless. No member may be touched after a co_await before this check.
        if (!self) co_return;
        QCoro::Task<> windowPrepared =
            timeLimit(prepareWindowTask(), _config.windowPreparedLimit, QStringLiteral("window"));
        co_await std::move(windowPrepared);
        if (!self) co_return;
        // The window appears only now, with its size and background set, and shows the loading
        // panel during the slower steps. The orientation check follows the show because it needs
        // the native handle.
        readyToShow();
        lockOrientationIfSmall(this);

        QCoro::Task<> apiReady =
            timeLimit(_config.initApi(), _config.apiInitLimit, QStringLiteral("Api.init"));
        co_await std::move(apiReady);
        if (!self) co_return;

        // The inner try keeps a failure or time-out away from the outer catch. A slow read delays
        // the start by versionLimit at most, 3000 ms by default.
        try {
            auto version = timeLimit(_config.readVersion(), _config.versionLimit, QStringLiteral("version"));
            co_await std::move(version);
        } catch (...) {
            // Only warms the version cache; never fails the start.
        }
        if (!self) co_return;

        // The mode is set and resolved before BvApp is built, because its constructor applies the
        // theme.
        ThemeCtl::mode().set(Api::I().prefs().getString(prefkeys::theme, QStringLiteral("system")));
        ThemeCtl::resolve();

        if (run != _run) co_return;
        mount(new BvApp(_config.splash, _config.makeShell));
    } catch (...) {
        // Also reached when building BvApp throws, not just when a step fails.
        const QString text = failureText(std::current_exception());
        std::fputs(QStringLiteral("Startup: %1\n").arg(text).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        // The failure is logged in any case, but an overtaken run must not cover the newer one
        // with its failed panel.
        if (!self || run != _run) co_return;
        showPanel(true);
        Q_EMIT started(false);
        co_return;
    }
    // Bound to qApp rather than to this widget, so the refresh still runs if AppRoot goes away
    // during the delay. A failed start does not schedule it.
    QTimer::singleShot(_config.indexRefreshDelay, qApp, _config.refreshIndex);
    // Sent after the mount, so a listener already finds the BvApp in frame().
    Q_EMIT started(true);
}

// ---- Adaptive --------------------------------------------------------------------------

Adaptive::Adaptive(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    auto* l = new QStackedLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
}

// For example, 1.5 becomes 1.2 and 0.5 becomes 0.9, while 1.0 passes unchanged.
double Adaptive::clampTextScale(double scale) {
    return std::clamp(scale, 0.9, 1.2);
}

// Qt reports no text-size setting of its own; fonts scale with the display instead.
double Adaptive::textScale() {
    return clampTextScale(1.0);
}

// ---- Splash ----------------------------------------------------------------------------

Splash::Splash(SplashTiming timing, QWidget* parent) : QWidget(parent), _timing(timing) {
    setObjectName("splash");
    // Timer and animation are only set up here; the first showEvent starts both. With the default
    // timing the entrance ends at 500 ms and the finished logo stands for 400 ms more before the
    // hand-over.
    _splashTimer.setSingleShot(true);
    _splashTimer.setInterval(_timing.handOver);
    connect(&_splashTimer, &QTimer::timeout, this, &Splash::handOver);
    c.setStartValue(0.0);
    c.setEndValue(1.0);
    c.setDuration(int(_timing.entrance.count()));
    connect(&c, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    _logo = QPixmap::fromImage(logoImage());
}

double Splash::entrance() const {
    return _started ? c.currentValue().toDouble() : 0.0;
}

void Splash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps the entrance and the
    // hand-over from running twice.
    if (_started) return;
    _started = true;
    c.start();
    _splashTimer.start();
}

void Splash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), C::bg);

    QFont name = font();
    name.setPixelSize(26);
    name.setWeight(QFont::Black);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QFont tagline = font();
    tagline.setPixelSize(13);
    tagline.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QFontMetrics nm(name), tm(tagline);
    constexpr int kLogo = 84;
    // Logo, gap, name, gap and tagline. With text heights of 36 and 18 this is 84 + 14 + 36 + 4 +
    // 18 = 156, and in a height of 760 the block rests at 302.
    const int blockHeight = kLogo + 14 + nm.height() + 4 + tm.height();

    const double t = entrance();
    // The block starts 4 % of its own height too low, about 6 pixels for a height of 156, and
    // reaches its resting place at t = 1.
    const double slide = (1.0 - Curves::easeOut().valueForProgress(t)) * 0.04 * blockHeight;
    const double top = (height() - blockHeight) / 2.0 + slide;
    const double cx = width() / 2.0;

    // The saved state limits the fade to the logo block; the footer drawn after restore has full
    // opacity from the first frame.
    p.save();
    p.setOpacity(t);
    const QRectF logoBox(cx - kLogo / 2.0, top, kLogo, kLogo);
    if (!_logo.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(logoBox, 24, 24);
        p.setClipPath(clip);
        p.drawPixmap(logoBox, _logo, QRectF(_logo.rect()));
        // Ends the rounded clip, which would otherwise cut away the two text lines below the logo.
        p.setClipping(false);
    }
    double y = top + kLogo + 14;
    p.setFont(name);
    p.setPen(C::ink);
    p.drawText(QRectF(0, y, width(), nm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Brivane"));
    y += nm.height() + 4;
    p.setFont(tagline);
    p.setPen(C::ink3);
    p.drawText(QRectF(0, y, width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("人人可用的开源应用商店"));
    p.restore();

    QFont foot = font();
    foot.setPixelSize(12);
    foot.setWeight(QFont::ExtraBold);
    foot.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QFontMetrics fm(foot);
    p.setFont(foot);
    p.setPen(C::ink3);
    p.drawText(QRectF(0, height() - 36 - fm.height(), width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Brivane开源集"));
}

// ---- BvApp -----------------------------------------------------------------------------

BvApp::BvApp(SplashTiming timing, std::function<QWidget*()> makeShell, QWidget* parent)
    : QWidget(parent), _navigator(new Navigator(this)), _timing(timing), _makeShell(std::move(makeShell)) {
    setObjectName("bvApp");
    setWindowTitle(QStringLiteral("Brivane开源集"));
    auto* l = new QStackedLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_navigator);
    _navigator->setObjectName("rootNavigator");
    // The mode is announced before the palette is resolved: apply on the next turn.
    connect(&ThemeCtl::mode(), &ObservableBase::changed, this, [] { scheduleThemeApply(); });
    connect(&SystemTheme::current(), &SystemTheme::changed, this, &BvApp::onPlatformBrightness);
    rebuild();

    auto* splash = new Splash(_timing);
    // Connected before the push, since the splash's timer starts as soon as it is shown.
    connect(splash, &Splash::handOver, this, &BvApp::showShell);
    _navigator->push(new Adaptive(splash), noTransition());
}

// Every screen reads C at paint time: the theme and a repaint of all widgets apply it.
void BvApp::rebuild() {
    applyTheme();
}

void BvApp::onPlatformBrightness() {
    // A mode the user fixed does not follow the platform.
    if (ThemeCtl::mode().value() != QLatin1String("system")) return;
    // Read before resolve() works out the value anew; if both agree, the repaint of all widgets is
    // spared.
    const bool before = ThemeCtl::dark();
    if (ThemeCtl::resolve() == before) return;
    rebuild();
}

void BvApp::showShell() {
    // The shell is built only at the hand-over. A makeShell function must return a new widget,
    // which Adaptive takes into its layout.
    QWidget* shell = _makeShell ? _makeShell() : new Shell;
    _navigator->pushReplacement(new Adaptive(shell), fadeTransition(int(_timing.fade.count())));
}
