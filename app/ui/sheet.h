#pragma once

#include "ui/navigator.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// Shared ways of putting something above the current screen: toasts, sheets and dialogs,
// the save feedback card, the reduced copy menu and the appearance sheet.
namespace overlays {

// Scales every overlay duration (tests; 1 is normal).
void setTimeScale(double scale);
double timeScale();
int scaled(int ms);

}  // namespace overlays

// ------------------------------------------------------------------------------ toast

// The one messenger of floating message bars for the whole application: bars are shown
// one at a time in call order; a new toast cuts the bar on screen short, and toasts that
// arrive while a bar is leaving wait their turn.
class ToastQueue : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Entering, Shown, Leaving };
    static constexpr int kEnterMs = 250;
    static constexpr int kShowMs = 1800;
    static constexpr int kExitMs = 200;

    static ToastQueue& I();

    // Hides the bar on screen, then queues `text` for the window of `context`.
    void show(QWidget* context, QString text);

    Phase phase() const { return _phase; }
    QString current() const { return _current; }
    QStringList waiting() const;
    QWidget* bar() const;

Q_SIGNALS:
    void started(QString text);   // a bar begins to enter
    void finished(QString text);  // a bar has left the screen

private:
    struct Item {
        QString text;
        QPointer<QWidget> context;
    };
    explicit ToastQueue(QObject* parent);
    void hideCurrent();
    void next();
    void setPhase(Phase phase);
    void barLost(const QObject* bar);

    QList<Item> _queue;
    Phase _phase = Phase::Idle;
    QString _current;
    QPointer<QWidget> _bar;
    const QObject* _liveBar = nullptr;  // the bar of the current toast, for its destroyed()
    QTimer _timer;
};

// Shows `text` in the floating message bar. Does not wait.
void toast(QWidget* context, QString text);

// ------------------------------------------------------------------------ showSheet

struct SheetOptions {
    bool compact = false;        // a smaller container; content not wrapped for scrolling
    bool managesScroll = false;  // the content scrolls by itself (dialog form only)
};

enum class SheetKind { Dialog, BottomSheet };

struct SheetGeometry {
    SheetKind kind;
    int width;      // of the container
    int maxHeight;  // of the container
};

// Dialog on a pane at least 900 wide, else a bottom sheet; the container's size limits.
SheetGeometry sheetGeometry(QSize pane, SheetOptions options);

// The builder gets the panel (its own context: Navigator::of(panel) is the navigator the
// sheet lives in) and returns the content. Completes with the value the panel is closed
// with (closeSheet or the navigator's pop), or an invalid value when dismissed. A content
// that implements PopGuard is asked before a barrier tap, a drag or Back closes it.
using SheetBuilder = std::function<QWidget*(QWidget* panel)>;
QCoro::Task<QVariant> showSheet(QWidget* context, SheetBuilder builder, SheetOptions options = {});

// Closes the sheet that contains `inside` with `result`, wherever it is in its stack.
bool closeSheet(QWidget* inside, QVariant result = {});

// The sheet page of a widget inside a sheet (tests and callers that need its geometry).
class SheetPage;
SheetPage* sheetOf(QWidget* inside);

class SheetPage : public QWidget, public PopGuard {
    Q_OBJECT
public:
    SheetPage(SheetKind kind, SheetOptions options, QWidget* parent = nullptr);

    SheetKind kind() const { return _kind; }
    QWidget* panel() const { return _panel; }
    QWidget* content() const { return _content; }
    void setContent(QWidget* content);
    // The container's rectangle inside the page (at rest, without the drag).
    QRect panelRect() const;
    double dragOffset() const { return _drag; }

    QCoro::Task<bool> allowPop() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend QCoro::Task<QVariant> showSheet(QWidget*, SheetBuilder, SheetOptions);
    void layoutPanel();
    void dragBy(double dy);
    void endDrag(double velocity);
    QCoro::Task<> dismissByDrag();

    SheetKind _kind;
    SheetOptions _options;
    QWidget* _panel = nullptr;
    QWidget* _content = nullptr;
    QWidget* _handle = nullptr;
    double _drag = 0;
    bool _barrierPress = false;
    bool _dragging = false;
    double _dragStartY = 0;
    double _lastY = 0;
    qint64 _lastMs = 0;
    double _velocity = 0;
    QPointer<QVariantAnimation> _settle;
};

// ---------------------------------------------------------------------- saveFeedback

// A small card in the topmost overlay that confirms or reports a save; it never takes
// input and goes away after 2 s (or at once when a newer card arrives).
void saveFeedback(QWidget* context, QString text, bool failed = false);
// The card on screen, if any.
QWidget* currentFeedbackCard();

// ------------------------------------------------------------------------ copy menus

// One default item of a text's context menu.
struct MenuItem {
    enum Kind { Copy, SelectAll, Cut, Paste, Delete, Undo, Redo, LookUp, SearchWeb, Share, Custom };
    Kind kind;
    std::function<void()> action;
};

// The kind of a standard Qt context-menu action (by its object name).
MenuItem::Kind menuItemKind(const QAction* action);

// The toolbar with only "复制" and "全选" from `items`, in their order; null when none is
// left (then no menu is shown). Placed in `host` above `primary`, or below `secondary`.
QWidget* copyMenu(QWidget* host, QPoint primary, std::optional<QPoint> secondary, QList<MenuItem> items);

// Gives a read-only or selectable text (QLabel, QLineEdit, QTextEdit, QPlainTextEdit,
// QTextBrowser) the reduced copy menu.
void bvTextMenu(QWidget* text);
// The same for every selectable text inside `area`.
void bvAreaMenu(QWidget* area);

// --------------------------------------------------------------------------- theme

// The appearance sheet. Completes when it has closed.
QCoro::Task<void> pickTheme(QWidget* context);
// Sets, stores and applies a theme mode; a failure to store ends it after the mode changed.
QCoro::Task<void> setThemeMode(QString mode);

// A small preview of a theme mode ("system", "light" or "dark").
class ThemeSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatch(QString mode, QWidget* parent = nullptr);
    // The stripes from left to right as (stripe fill, pill fill).
    static QList<QPair<QRgb, QRgb>> stripes(const QString& mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _mode;
};
