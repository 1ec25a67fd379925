#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// One display as the display manager reports it, in logical pixels.
struct DisplayInfo {
    QRect geometry;
    QRect workArea;
};

// Top-left corner that centres a window of `size` in the work area of the first display
// whose rectangle holds `cursor` (left and top edges inclusive, right and bottom
// exclusive), else of the display at `primary`, else (0, 0) when there is no display.
QPoint centredWindowPosition(QSize size, QPoint cursor, const QList<DisplayInfo>& displays, int primary);

// The displays of the running application, in the display manager's order, and the
// index of the primary one (-1 when there is none).
QList<DisplayInfo> currentDisplays(int* primary);

// The frameless desktop window as the application drives it. The process-wide instance
// acts on the host's main window; tests install one on a plain window or a fake.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static WindowManager* I();
    // Takes ownership; the previous instance is deleted.
    static void install(WindowManager* manager);

    virtual QCoro::Task<> ensureInitialized() = 0;

    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void minimize() = 0;
    // Brings a minimised window back to its previous state.
    virtual void restore() = 0;
    virtual bool isVisible() const = 0;

    virtual void setSize(QSize size) = 0;
    virtual void setPosition(QPoint topLeft) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setBackgroundColor(QColor color) = 0;
    virtual void setTitle(QString title) = 0;
    // Removes the system caption; minimise, maximise and close stay available.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Hands a pointer drag over to the system, which moves the window.
    virtual void startDragging() = 0;

    // Asks the window to close; with closing prevented this becomes `closeRequested`.
    virtual void close() = 0;
    // Destroys the window, bypassing the close prevention.
    virtual void destroy() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    // The host reports a close of its window here; answers true when it was turned into
    // `closeRequested` and the window must stay.
    bool interceptClose();

    // Centres `size` on the display under the cursor, as the start sequence needs it.
    void centre(QSize size);

Q_SIGNALS:
    // A close request while closing is prevented (title bar, system menu, taskbar).
    void closeRequested();
};

// Drives a real top-level QWidget: the host's main window, or a plain window in tests.
class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    // `destroyer` ends the window for good (the host's destroy_window); without one the
    // window is closed past the prevention and deleted.
    explicit QtWindowManager(QWidget* window, std::function<void()> destroyer = {},
                             QObject* parent = nullptr);
    ~QtWindowManager() override;

    QWidget* window() const { return _window; }

    QCoro::Task<> ensureInitialized() override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    bool isMaximized() const override;
    void maximize() override;
    void unmaximize() override;
    bool isMinimized() const override;
    void minimize() override;
    void restore() override;
    bool isVisible() const override;
    void setSize(QSize size) override;
    void setPosition(QPoint topLeft) override;
    void setMinimumSize(QSize size) override;
    void setBackgroundColor(QColor color) override;
    void setTitle(QString title) override;
    void setTitleBarHidden(bool hidden) override;
    void show() override;
    void focus() override;
    void startDragging() override;
    void close() override;
    void destroy() override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return _preventClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setState(Qt::WindowStates add, Qt::WindowStates remove);
    // Without a system frame the window's edges resize it: the cursor shows it near an
    // edge and a press there hands the resize to the system.
    bool edgeResize(QEvent* event);
    void showEdgeCursor(Qt::Edges edges);

    QPointer<QWidget> _window;
    std::function<void()> _destroyer;
    bool _preventClose = false;
    bool _destroying = false;
    bool _frameless = false;
    Qt::Edges _cursorEdges;
};

// The window edges within `margin` of `pos` (window coordinates) in a window of `size`.
Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int margin);
