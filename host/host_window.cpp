/*
 * Sets up the main window's place, size and title bar and keeps one embedded widget stretched over
 * it. Closing is not done here: closeEvent() refuses it and leaves the decision to the handler.
 * The title bar is coloured in the constructor and again on palette, theme or Windows colour
 * changes.
 */
#include "host_window.h"

#include "dpi.h"
#include "system_theme.h"

#include <QCloseEvent>
#include <QEvent>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellscalingapi.h>
#endif

namespace {
constexpr QPoint kOrigin(30, 30);
constexpr QSize kSize(1180, 760);
}  // namespace

HostWindow::HostWindow() {
    setWindowTitle(QStringLiteral("Brivane开源集"));
    move(kOrigin);
    resize(kSize);
#ifdef Q_OS_WIN
    // Qt scales logical pixels itself with rounding; the native window is placed by the
    // truncating rule, on the monitor nearest to the unscaled origin.
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    UINT dpiX = 96, dpiY = 96;
    const HMONITOR monitor = MonitorFromPoint(POINT{kOrigin.x(), kOrigin.y()}, MONITOR_DEFAULTTONEAREST);
    // 96 gives a factor of 1, so the window keeps its logical size when the monitor's DPI is
    // unknown.
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) dpiX = 96;
    const QRect r = scaledWindowRect(kOrigin, kSize, int(dpiX));
    // At 144 DPI this is 45, 45, 1770 x 1140.
    SetWindowPos(hwnd, nullptr, r.x(), r.y(), r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
#endif
    applySystemTheme(this);
}

void HostWindow::embedContent(QWidget* child) {
    content_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    // setParent() hides a widget, so it must be shown again.
    child->show();
    setFocusProxy(child);
    child->setFocus();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // A close event starts out accepted; left so, Qt would hide the window after the handler
    // returned.
    event->ignore();
    if (closeHandler_) closeHandler_();
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resize events can come before embedContent() has set a child.
    if (content_) content_->setGeometry(rect());
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
            applySystemTheme(this);
            break;
        default:
            break;
    }
}

#ifdef Q_OS_WIN
bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        applySystemTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}
#endif
