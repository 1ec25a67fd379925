#pragma once

#include "ui/navigator.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

struct SheetOptions {
    bool compact = false;        // a smaller container
    bool managesScroll = false;  // the content scrolls by itself (dialog form only)
    bool bottomSheet = false;    // a bottom sheet on wide panes too
    int maxWidth = 0;            // of a bottom sheet; 0: the toolkit's limit
    int dialogWidth = 0;         // of a dialog; 0: the toolkit's width for the form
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
    // The most height the content gets before it scrolls, at the page's size now.
    int contentLimit() const;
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
    void settleBack();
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
