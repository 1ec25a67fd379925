#include "platform/window_manager.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

namespace {

bool holds(const QRect& r, QPoint p) {
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

// Integer centring that rounds towards the top-left, also when the window is larger
// than the area.
int centreOn(int start, int span, int size) {
    const int free = span - size;
    return start + (free >= 0 ? free / 2 : -((-free + 1) / 2));
}

std::unique_ptr<WindowManager>& instance() {
    static std::unique_ptr<WindowManager> manager;
    return manager;
}

}  // namespace

QPoint centredWindowPosition(QSize size, QPoint cursor, const QList<DisplayInfo>& displays, int primary) {
    if (displays.isEmpty()) return {0, 0};
    const DisplayInfo* chosen = nullptr;
    for (const auto& d : displays) {
        if (holds(d.geometry, cursor)) {
            chosen = &d;
            break;
        }
    }
    if (!chosen) chosen = &displays.at(primary >= 0 && primary < displays.size() ? primary : 0);
    const QRect& area = chosen->workArea;
    return {centreOn(area.x(), area.width(), size.width()), centreOn(area.y(), area.height(), size.height())};
}

QList<DisplayInfo> currentDisplays(int* primary) {
    QList<DisplayInfo> out;
    const auto screens = QGuiApplication::screens();
    const QScreen* main = QGuiApplication::primaryScreen();
    *primary = -1;
    for (int i = 0; i < screens.size(); ++i) {
        out.append({screens[i]->geometry(), screens[i]->availableGeometry()});
        if (screens[i] == main) *primary = i;
    }
    return out;
}

WindowManager* WindowManager::I() {
    auto& m = instance();
    // Until the entry point installs the host's window, act on nothing.
    if (!m) m = std::make_unique<QtWindowManager>(nullptr);
    return m.get();
}

void WindowManager::install(WindowManager* manager) {
    instance().reset(manager);
}

bool WindowManager::interceptClose() {
    if (!isPreventClose()) return false;
    Q_EMIT closeRequested();
    return true;
}

void WindowManager::centre(QSize size) {
    int primary = -1;
    const auto displays = currentDisplays(&primary);
    setPosition(centredWindowPosition(size, QCursor::pos(), displays, primary));
}

QtWindowManager::QtWindowManager(QWidget* window, std::function<void()> destroyer, QObject* parent)
    : WindowManager(parent), _window(window), _destroyer(std::move(destroyer)) {
    if (_window) _window->installEventFilter(this);
}

QtWindowManager::~QtWindowManager() {
    if (_window) _window->removeEventFilter(this);
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    co_return;
}

void QtWindowManager::setState(Qt::WindowStates add, Qt::WindowStates remove) {
    if (!_window) return;
    const Qt::WindowStates now = _window->windowState();
    const Qt::WindowStates next = (now & ~remove) | add;
    if (next != now) _window->setWindowState(next);
}

bool QtWindowManager::isFullScreen() const {
    return _window && _window->isFullScreen();
}

void QtWindowManager::setFullScreen(bool on) {
    if (on)
        setState(Qt::WindowFullScreen, {});
    else
        setState({}, Qt::WindowFullScreen);
}

bool QtWindowManager::isMaximized() const {
    return _window && _window->isMaximized();
}

void QtWindowManager::maximize() {
    setState(Qt::WindowMaximized, Qt::WindowMinimized);
}

void QtWindowManager::unmaximize() {
    setState({}, Qt::WindowMaximized);
}

bool QtWindowManager::isMinimized() const {
    return _window && _window->isMinimized();
}

void QtWindowManager::minimize() {
    setState(Qt::WindowMinimized, {});
}

void QtWindowManager::restore() {
    setState({}, Qt::WindowMinimized);
}

bool QtWindowManager::isVisible() const {
    return _window && _window->isVisible();
}

void QtWindowManager::setSize(QSize size) {
    if (_window) _window->resize(size);
}

void QtWindowManager::setPosition(QPoint topLeft) {
    if (_window) _window->move(topLeft);
}

void QtWindowManager::setMinimumSize(QSize size) {
    if (_window) _window->setMinimumSize(size);
}

void QtWindowManager::setBackgroundColor(QColor color) {
    if (!_window) return;
    QPalette p = _window->palette();
    p.setColor(QPalette::Window, color);
    _window->setPalette(p);
    _window->setAutoFillBackground(true);
}

void QtWindowManager::setTitle(QString title) {
    if (_window) _window->setWindowTitle(title);
}

void QtWindowManager::setTitleBarHidden(bool hidden) {
    if (!_window) return;
    Qt::WindowFlags flags = _window->windowFlags() | Qt::Window | Qt::WindowMinMaxButtonsHint |
                            Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    flags.setFlag(Qt::FramelessWindowHint, hidden);
    if (flags == _window->windowFlags()) return;
    // Changing the flags of a shown window hides it; show it again as it was.
    const bool wasVisible = _window->isVisible();
    _window->setWindowFlags(flags);
    if (wasVisible) _window->show();
}

void QtWindowManager::show() {
    if (_window) _window->show();
}

void QtWindowManager::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

void QtWindowManager::startDragging() {
    if (!_window) return;
    if (QWindow* w = _window->windowHandle()) w->startSystemMove();
}

void QtWindowManager::close() {
    if (_window) _window->close();
}

void QtWindowManager::destroy() {
    if (!_window) return;
    _destroying = true;
    if (_destroyer) {
        _destroyer();
        return;
    }
    QWidget* w = _window;
    w->close();
    w->deleteLater();
}

void QtWindowManager::setPreventClose(bool prevent) {
    _preventClose = prevent;
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Close && _preventClose && !_destroying) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}
