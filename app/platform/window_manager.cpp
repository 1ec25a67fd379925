/*
 * Controls the main window through one shared WindowManager. QtWindowManager passes calls on to
 * its QWidget, and those that act on the window do nothing without one. Events take another path:
 * eventFilter turns a close into closeRequested while closing is prevented, and in frameless mode
 * it passes the native window's mouse events to edgeResize, which replaces the missing border.
 * Placement and edge arithmetic sits in free functions that work on plain values.
 */
#include "platform/window_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>

namespace {

// Right and bottom are exclusive, so adjacent displays share no pixel: if one covers x 0..1919 and
// the next starts at 1920, x = 1920 belongs to the second.
bool holds(const QRect& r, QPoint p) {
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

// Integer centring that rounds towards the top-left, also when the window is larger
// than the area.
int centreOn(int start, int span, int size) {
    // Plain division would turn -3 / 2 into -1. A size of 1003 on a span of 1000 gives free = -3
    // and an offset of -((3 + 1) / 2) = -2; a size of 997 gives 3 / 2 = 1.
    const int free = span - size;
    return start + (free >= 0 ? free / 2 : -((-free + 1) / 2));
}

constexpr int kResizeMargin = 6;

// Owns the shared manager. The local static is built on first use, independent of static
// initialisation order.
std::unique_ptr<WindowManager>& instance() {
    static std::unique_ptr<WindowManager> manager;
    return manager;
}

}  // namespace

// Takes the display under the cursor, else the primary one, else the first. The cursor is matched
// against the full geometry, as it may rest on a taskbar, but the window is centred in the work
// area.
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

// Two edges together mean a corner: in an 800 × 600 window with margin 6, (797, 2) gives right and
// top, since 797 >= 794 and 2 < 6. Points outside the window give none.
Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int margin) {
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return edges;
    if (pos.x() < margin) edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - margin) edges |= Qt::RightEdge;
    if (pos.y() < margin) edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - margin) edges |= Qt::BottomEdge;
    return edges;
}

// primary must not be null. It receives an index into the returned list, or -1, which
// centredWindowPosition replaces by the first display.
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

// Takes ownership and deletes the previous manager, so a pointer from I() must not be kept across
// this call. After nullptr, the next I() creates a manager without a window.
void WindowManager::install(WindowManager* manager) {
    instance().reset(manager);
}

// True means the close was held back and closeRequested was sent; false leaves the close to the
// caller.
bool WindowManager::interceptClose() {
    if (!isPreventClose()) return false;
    Q_EMIT closeRequested();
    return true;
}

// Uses the given size rather than the window's current one.
void WindowManager::centre(QSize size) {
    int primary = -1;
    const auto displays = currentDisplays(&primary);
    setPosition(centredWindowPosition(size, QCursor::pos(), displays, primary));
}

QtWindowManager::QtWindowManager(QWidget* window, std::function<void()> destroyer, QObject* parent)
    : WindowManager(parent), _window(window), _destroyer(std::move(destroyer)) {
    if (_window) _window->installEventFilter(this);
}

// The override cursor is application-wide and would outlast this object if it were not restored
// here.
QtWindowManager::~QtWindowManager() {
    if (_window) _window->removeEventFilter(this);
    if (_frameless) qApp->removeEventFilter(this);
    showEdgeCursor({});
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    co_return;
}

// Changes just the named bits, so other states survive; a bit in both sets ends up set.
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

// Clearing the minimized bit as well brings a minimized window back on screen.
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

// A window that was maximized before it was minimized comes back maximized, as that bit is kept.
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
    // setFlag also clears the bit, so this one path both hides and restores the title bar.
    flags.setFlag(Qt::FramelessWindowHint, hidden);
    if (flags == _window->windowFlags()) return;
    // Changing the flags of a shown window hides it; show it again as it was.
    const bool wasVisible = _window->isVisible();
    _window->setWindowFlags(flags);
    if (wasVisible) _window->show();
    if (hidden != _frameless) {
        _frameless = hidden;
        // The window's own mouse events arrive here before any child sees them.
        if (hidden)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
}

// Override cursors form a stack. _cursorEdges records whether one of ours is on it, so the old one
// is popped before another is pushed.
void QtWindowManager::showEdgeCursor(Qt::Edges edges) {
    if (edges == _cursorEdges) return;
    if (_cursorEdges) QGuiApplication::restoreOverrideCursor();
    _cursorEdges = edges;
    if (!edges) return;
    Qt::CursorShape shape = Qt::SizeAllCursor;
    const bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (h && !v) shape = Qt::SizeHorCursor;
    if (v && !h) shape = Qt::SizeVerCursor;
    // Opposite corners share a diagonal: top left and bottom right use one shape, the other two
    // corners the mirrored one.
    if (h && v)
        shape = (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                    ? Qt::SizeFDiagCursor
                    : Qt::SizeBDiagCursor;
    QGuiApplication::setOverrideCursor(shape);
}

// Expects a mouse event, which eventFilter checks before calling. True means the event is used up.
bool QtWindowManager::edgeResize(QEvent* event) {
    QWindow* handle = _window ? _window->windowHandle() : nullptr;
    if (!handle) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    // A maximized or full-screen window has no edges to drag, so its border pixels stay ordinary
    // content.
    const bool resizable = !_window->isMaximized() && !_window->isFullScreen();
    const Qt::Edges edges =
        resizable ? resizeEdgesAt(me->position().toPoint(), handle->size(), kResizeMargin) : Qt::Edges();
    if (event->type() == QEvent::MouseMove) {
        // With a button held, a drag is under way and the cursor is left as it is. The move still
        // reaches the widgets.
        if (me->buttons() == Qt::NoButton) showEdgeCursor(edges);
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
        // Our cursor goes before the system takes over the mouse. If the resize cannot start, the
        // false result lets the press through.
        showEdgeCursor({});
        return handle->startSystemResize(edges);
    }
    return false;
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
    // Must be set before closing, or eventFilter would hold this close back too while closing is
    // prevented.
    _destroying = true;
    if (_destroyer) {
        _destroyer();
        return;
    }
    QWidget* w = _window;
    w->close();
    // Deletion waits for the event loop, so a handler of the window that led here can still
    // return.
    w->deleteLater();
}

void QtWindowManager::setPreventClose(bool prevent) {
    _preventClose = prevent;
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (_frameless && _window && watched == _window->windowHandle()) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseMove || t == QEvent::MouseButtonPress) && edgeResize(event)) return true;
        if (t == QEvent::Leave) showEdgeCursor({});
    }
    // Both steps count: ignore() tells QWidget::close() to keep the window open, and returning
    // true stops delivery, so the widget's own closeEvent does not run.
    if (watched == _window && event->type() == QEvent::Close && _preventClose && !_destroying) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}
