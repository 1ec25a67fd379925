/*
 * Shows content over a barrier, as a centred dialog on wide panes or a sheet at the bottom.
 * showSheet picks the form, sizes a SheetPage to the navigator, lets the builder make the content,
 * pushes the page and waits for the result. The page lays out its panel again when it is resized
 * or the content asks for layout. Its mouse handlers turn a tap outside the panel into a pop
 * request and, on a bottom sheet, a downward drag into dismissal or a spring back. Layout, the
 * settle animation and the exit transition share the offset in _drag.
 */
#include "ui/sheet.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/ui.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWideMin = 900;
constexpr int kDialogCompactWidth = 520;
constexpr int kDialogWidth = 760;
constexpr int kDialogFree = 32;
constexpr double kDialogMaxHeight = 0.78;
constexpr double kDialogRadius = 22;
constexpr int kDialogPadding = 18;
constexpr QRgb kDialogShadow = 0x3315171C;
constexpr QRgb kBarrier = 0x66000000;
constexpr double kSheetMaxHeight = 0.8;
constexpr int kSheetMaxWidth = 640;  // the toolkit's bottom sheets grow no wider
constexpr double kSheetCompactMaxHeight = 0.42;
constexpr double kSheetRadius = 24;
constexpr int kBorder = 2;
constexpr int kDialogEnterMs = 150;
constexpr int kSheetEnterMs = 250;
constexpr int kSheetExitMs = 200;
constexpr double kFlingVelocity = 700;  // logical pixels per second

// The height w wants at this width. A negative heightForWidth falls back to the size hint, and the
// minimums win over both. Null gives 0, so panelRect works before setContent has run.
int naturalHeight(QWidget* w, int width) {
    if (!w) return 0;
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    if (h < 0) h = w->sizeHint().height();
    return std::max({h, w->minimumSizeHint().height(), w->minimumHeight()});
}

// The visible container of a dialog or a bottom sheet.
class SheetPanel : public QWidget {
public:
    explicit SheetPanel(SheetKind kind) : _kind(kind) {
        setObjectName(QStringLiteral("sheetPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        if (_kind == SheetKind::Dialog) {
            ui::paintFramed(p, r, kDialogRadius, kBorder, C::bg, C::edge);
            return;
        }
        // Top corners rounded; the outline runs along the top and the sides only.
        const QPainterPath outer = ui::topRounded(r, kSheetRadius);
        const QPainterPath inner =
            ui::topRounded(r.adjusted(kBorder, kBorder, -kBorder, 0), kSheetRadius - kBorder);
        p.fillPath(outer.subtracted(inner), C::edge);
        p.fillPath(inner, C::bg);
    }

private:
    SheetKind _kind;
};

// The drag handle of a bottom sheet.
class DragHandle : public QWidget {
public:
    DragHandle() {
        setObjectName(QStringLiteral("sheetHandle"));
        setFixedSize(44, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::roundedPath(QRectF(rect()), 9), C::ink3);
    }
};

Transition sheetTransition(SheetPage* page) {
    Transition t;
    t.opaque = false;
    t.barrier = QColor::fromRgba(kBarrier);
    // The page covers the barrier; it handles taps outside its panel itself.
    t.barrierDismissible = false;
    t.style = QStringLiteral("sheet");
    QPointer<SheetPage> guard(page);
    if (page->kind() == SheetKind::Dialog) {
        t.forwardMs = kDialogEnterMs;
        t.reverseMs = kDialogEnterMs;
        t.enter = [](double v, bool) {
            PageFrame f;
            f.opacity = Curves::easeOut().valueForProgress(std::clamp(v, 0.0, 1.0));
            return f;
        };
    } else {
        t.forwardMs = kSheetEnterMs;
        t.reverseMs = kSheetExitMs;
        t.enter = [guard](double v, bool) {
            PageFrame f;
            if (!guard || guard->height() <= 0) return f;
            const double e = Curves::decelerate().valueForProgress(std::clamp(v, 0.0, 1.0));
            // Slides from below; a sheet dragged down leaves from where it was let go.
            const double travel = std::max(0.0, guard->panelRect().height() - guard->dragOffset());
            // The offset is a share of the page's height. A 400 high panel let go at 100 is
            // already 100 down, so 300 more takes it out of view: 300 / 800 = 0.375 on an 800 high
            // page.
            f.offset.setY((1 - e) * travel / guard->height());
            return f;
        };
    }
    return t;
}

}  // namespace

namespace {

// The container's limits for a form, whatever the pane's width is now.
SheetGeometry limitsFor(SheetKind kind, QSize pane, SheetOptions options) {
    const int w = pane.width();
    const int h = pane.height();
    if (kind == SheetKind::Dialog) {
        const int wanted = options.dialogWidth > 0 ? options.dialogWidth
                           : options.compact       ? kDialogCompactWidth
                                                   : kDialogWidth;
        // A 600 by 905 pane gives min(760, 600 - 64) = 536 wide and floor(705.9) = 705 high. On
        // panes under 64 wide the difference is negative, so the result is held at 0.
        const int width = std::min(wanted, w - 2 * kDialogFree);
        const int height = int(std::floor(kDialogMaxHeight * h));
        return {kind, std::max(0, width), std::max(0, height)};
    }
    const double limit = options.compact ? kSheetCompactMaxHeight : kSheetMaxHeight;
    // maxWidth can only narrow the sheet: 400 stays 400, 900 becomes 640.
    const int widest = options.maxWidth > 0 ? std::min(options.maxWidth, kSheetMaxWidth) : kSheetMaxWidth;
    return {kind, std::min(w, widest), int(std::floor(limit * h))};
}

}  // namespace

SheetGeometry sheetGeometry(QSize pane, SheetOptions options) {
    const bool dialog = pane.width() >= kWideMin && !options.bottomSheet;
    return limitsFor(dialog ? SheetKind::Dialog : SheetKind::BottomSheet, pane, options);
}

SheetPage::SheetPage(SheetKind kind, SheetOptions options, QWidget* parent)
    : QWidget(parent), _kind(kind), _options(options) {
    setObjectName(QStringLiteral("sheetPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    _panel = new SheetPanel(kind);
    _panel->setParent(this);
    auto* column = new QVBoxLayout(_panel);
    column->setSpacing(0);
    if (kind == SheetKind::Dialog) {
        const int m = kDialogPadding + kBorder;
        column->setContentsMargins(m, m, m, m);
    } else {
        column->setContentsMargins(16 + kBorder, 10 + kBorder, 16 + kBorder, 16);
        _handle = new DragHandle;
        column->addWidget(_handle, 0, Qt::AlignHCenter);
        // These 12 pixels are counted again in panelRect and contentLimit; all three must change
        // together.
        column->addSpacing(12);
    }
}

// Puts the content into the panel, wrapped in a scroll area unless it scrolls by itself. Meant to
// run once per page, since nothing here takes earlier content out of the column.
void SheetPage::setContent(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(_panel->layout());
    QWidget* shown = content;
    if (!_options.managesScroll) {
        // Content taller than the sheet's limit scrolls inside it, compact sheets too: its
        // rows keep their own height instead of being pressed together.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        scroll->setWidget(content);
        // setWidget turns the content's background on; the dialog paints its own.
        content->setAutoFillBackground(false);
        shown = scroll;
    }
    // The content itself is kept, not the scroll area: its full height sets the panel's size, and
    // its PopGuard, if it has one, is asked before closing.
    _content = content;
    column->addWidget(shown, 1);
    content->installEventFilter(this);
    layoutPanel();
}

// Content height plus margins and handle, capped by the limit. For a bottom sheet on a 400 by 1000
// page the inner width is 400 - 36 = 364; content 300 high needs 12 + 16 + 17 + 300 = 345, so y is
// 655. Content 900 high would need 945 and the panel stops at 800.
QRect SheetPage::panelRect() const {
    // The form chosen at opening stays when the pane is resized.
    const SheetGeometry geo = limitsFor(_kind, size(), _options);
    const QMargins m = _panel->layout()->contentsMargins();
    const int innerW = geo.width - m.left() - m.right();
    int natural = m.top() + m.bottom() + naturalHeight(_content, innerW);
    if (_handle) natural += _handle->height() + 12;
    const int h = std::min(geo.maxHeight, natural);
    if (geo.kind == SheetKind::Dialog) return {(width() - geo.width) / 2, (height() - h) / 2, geo.width, h};
    return {(width() - geo.width) / 2, height() - h, geo.width, h};
}

int SheetPage::contentLimit() const {
    const SheetGeometry geo = limitsFor(_kind, size(), _options);
    const QMargins m = _panel->layout()->contentsMargins();
    return geo.maxHeight - m.top() - m.bottom() - (_handle ? _handle->height() + 12 : 0);
}

void SheetPage::layoutPanel() {
    const QRect r = panelRect();
    _panel->setGeometry(r.translated(0, qRound(_drag)));
    // The dialog's shadow is painted by the page around the panel, so the page repaints when the
    // panel moves.
    update();
}

void SheetPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

// The filter sees the request before the content does. Queuing the layout lets the content handle
// it first, so the panel is measured afterwards.
bool SheetPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &SheetPage::layoutPanel, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void SheetPage::paintEvent(QPaintEvent*) {
    if (_kind != SheetKind::Dialog) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintSoftShadow(p, QRectF(_panel->geometry()), kDialogRadius, QColor::fromRgba(kDialogShadow),
                        QPointF(0, 12), 28);
}

// Presses that the panel and its content leave unhandled also arrive here, in page coordinates. A
// press outside the panel only arms _barrierPress; the pop waits for a release that is outside
// too.
void SheetPage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    if (!_panel->geometry().contains(pos.toPoint())) {
        _barrierPress = true;
        return;
    }
    if (_kind == SheetKind::BottomSheet) {
        // A running settle would go on writing _drag against the pointer.
        if (_settle) _settle->stop();
        _dragging = true;
        // Keeps the grab point when a settling sheet is caught: with _drag at 60, a press at 500
        // stores 440, and a move to 510 gives a drag of 70.
        _dragStartY = pos.y() - _drag;
        _lastY = pos.y();
        _lastMs = QDateTime::currentMSecsSinceEpoch();
        _velocity = 0;
    }
}

void SheetPage::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!_dragging) return;
    const double y = event->position().y();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Speed over the latest step: 14 pixels in 16 ms is 875 per second. Events within the same
    // millisecond keep the former value, which avoids a division by zero.
    if (now > _lastMs) _velocity = (y - _lastY) * 1000.0 / double(now - _lastMs);
    _lastY = y;
    _lastMs = now;
    dragBy(y - _dragStartY);
}

void SheetPage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (_barrierPress) {
        _barrierPress = false;
        if (!_panel->geometry().contains(event->position().toPoint()))
            if (Navigator* nav = Navigator::of(this)) nav->maybePop();
        return;
    }
    if (_dragging) {
        _dragging = false;
        endDrag(_velocity);
    }
}

// Clamped so that an upward drag cannot lift the sheet off the bottom, nor a downward one push it
// further than its own height.
void SheetPage::dragBy(double dy) {
    _drag = std::clamp(dy, 0.0, double(panelRect().height()));
    layoutPanel();
}

void SheetPage::endDrag(double velocity) {
    const double extent = std::max(1, panelRect().height());
    // On a 400 high panel a slow drag of 200 springs back and one of 201 dismisses. A fast enough
    // fling dismisses from any distance above 0.
    if (_drag > 0 && (velocity > kFlingVelocity || _drag / extent > 0.5)) {
        // The task is not awaited: QCoro tasks start at once and run on by themselves. _drag is
        // left as it is, so the sheet leaves from where it was let go.
        dismissByDrag();
        return;
    }
    settleBack();
}

void SheetPage::settleBack() {
    if (_drag <= 0) return;
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(_drag);
    anim->setEndValue(0.0);
    anim->setDuration(std::max(1, timescale::ms(kSheetExitMs)));
    anim->setEasingCurve(Curves::easeOutCubic());
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _drag = v.toDouble();
        layoutPanel();
    });
    // Held so that the next press can stop it; turns null once the animation deletes itself.
    _settle = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> SheetPage::dismissByDrag() {
    QPointer<SheetPage> self(this);
    const bool allowed = co_await allowPop();
    // The page may have been destroyed while the guard was deciding.
    if (!self) co_return;
    if (allowed) {
        if (Navigator* nav = Navigator::of(this)) nav->remove(this);
        co_return;
    }
    // Refused: spring back, without asking again.
    settleBack();
}

QCoro::Task<bool> SheetPage::allowPop() {
    QPointer<QWidget> content(_content);
    // Content without a PopGuard lets the sheet close, and so does missing content, since the cast
    // of null is null.
    if (auto* guard = dynamic_cast<PopGuard*>(content.data())) {
        const bool allowed = co_await guard->allowPop();
        co_return allowed;
    }
    co_return true;
}

// Starts at the widget itself and goes outward, so with nested sheets the innermost one is found.
SheetPage* sheetOf(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* page = qobject_cast<SheetPage*>(w)) return page;
    return nullptr;
}

// Unlike a drag, this does not call allowPop first. Gives false when the widget is in no sheet or
// the sheet has no navigator.
bool closeSheet(QWidget* inside, QVariant result) {
    SheetPage* page = sheetOf(inside);
    if (!page) return false;
    Navigator* nav = Navigator::of(page);
    return nav && nav->remove(page, std::move(result));
}

QCoro::Task<QVariant> showSheet(QWidget* context, SheetBuilder builder, SheetOptions options) {
    Navigator* nav = Navigator::of(context);
    if (!nav || !builder) co_return QVariant();
    const SheetGeometry geo = sheetGeometry(nav->size(), options);
    auto* page = new SheetPage(geo.kind, options);
    // Parented first, so the builder's panel already finds its navigator.
    page->setParent(nav);
    page->hide();
    // Sized before the builder runs, so panelRect and contentLimit already work with the real
    // pane.
    page->resize(nav->size());
    QWidget* content = builder(page->panel());
    if (!content) content = new QWidget;
    page->setContent(content);
    // Pushed here but awaited at the end: the focus has to be set while the sheet is open, before
    // this coroutine suspends for the result.
    auto pushed = nav->push(page, sheetTransition(page));
    // Keys go to the panel, not to the page under the barrier.
    QWidget* focus = page;
    // The first enabled, tab-focusable descendant that is not hidden within the page takes the
    // focus, in the order findChildren returns them; with none, the page itself takes it.
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            focus = w;
            break;
        }
    }
    focus->setFocus(Qt::PopupFocusReason);
    const QVariant result = co_await std::move(pushed);
    co_return result;
}
