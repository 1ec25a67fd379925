#include "ui/overlays.h"

#include "core/api.h"
#include "core/curves.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/theme_apply.h"
#include "ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

double gTimeScale = 1.0;

// Where overlays of the whole application go: the root navigator, else the window.
QWidget* overlayHost(QWidget* context) {
    if (!context) return nullptr;
    if (Navigator* root = Navigator::rootOf(context)) return root;
    return context->window();
}

// Keeps a child overlay placed when its host is resized.
class HostFollower : public QObject {
public:
    HostFollower(QWidget* host, QWidget* overlay, std::function<void()> place)
        : QObject(overlay), _place(std::move(place)) {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) _place();
        return false;
    }

private:
    std::function<void()> _place;
};

void attachOverlay(QWidget* host, QWidget* overlay, bool fill) {
    if (auto* nav = qobject_cast<Navigator*>(host)) {
        nav->addOverlay(overlay, fill ? Navigator::OverlayFit::Fill : Navigator::OverlayFit::Keep);
        return;
    }
    overlay->setParent(host);
    if (fill) {
        overlay->setGeometry(host->rect());
        new HostFollower(host, overlay, [host, overlay] { overlay->setGeometry(host->rect()); });
    }
    overlay->show();
    overlay->raise();
}

// ------------------------------------------------------------------------ toast bar

constexpr int kToastSide = 40;
constexpr int kToastBottom = 90;
constexpr double kToastRadius = 14;
constexpr double kToastPx = 14;
constexpr int kToastPadX = 16;
constexpr int kToastPadY = 14;

class ToastBar : public QWidget {
public:
    ToastBar(QWidget* host, QString text) : _host(host), _text(std::move(text)) {
        setObjectName(QStringLiteral("toastBar"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFont(ui::font(kToastPx, 800));
        attachOverlay(host, this, false);
        place();
        new HostFollower(host, this, [this] { place(); });
        _anim.setEasingCurve(QEasingCurve::Linear);
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _opacity = v.toDouble();
            update();
        });
    }

    QString text() const { return _text; }

    void fadeTo(double target, int ms, std::function<void()> done) {
        _anim.stop();
        QObject::disconnect(_doneConnection);
        _anim.setStartValue(_opacity);
        _anim.setEndValue(target);
        _anim.setDuration(std::max(1, ms));
        _doneConnection = QObject::connect(&_anim, &QVariantAnimation::finished, this, std::move(done));
        _anim.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(Curves::easeOut().valueForProgress(std::clamp(_opacity, 0.0, 1.0)));
        p.fillPath(ui::roundedPath(QRectF(rect()), kToastRadius), C::ink);
        // On the dark theme's light ink bar, white would not read.
        p.setPen(C::fgOn(C::ink));
        p.setFont(font());
        p.drawText(rect().adjusted(kToastPadX, kToastPadY, -kToastPadX, -kToastPadY),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _text);
    }

private:
    void place() {
        if (!_host) return;
        const int w = std::max(60, _host->width() - 2 * kToastSide);
        const QRect textRect = QFontMetrics(font()).boundingRect(QRect(0, 0, w - 2 * kToastPadX, 10000),
                                                                 Qt::TextWordWrap, _text);
        const int h = textRect.height() + 2 * kToastPadY;
        setGeometry(kToastSide, std::max(0, _host->height() - kToastBottom - h), w, h);
        raise();
    }

    QPointer<QWidget> _host;
    QString _text;
    double _opacity = 0;
    QVariantAnimation _anim;
    QMetaObject::Connection _doneConnection;
};

}  // namespace

namespace overlays {

void setTimeScale(double scale) {
    gTimeScale = std::max(0.0, scale);
}

double timeScale() {
    return gTimeScale;
}

int scaled(int ms) {
    return std::max(0, int(std::lround(ms * gTimeScale)));
}

}  // namespace overlays

// ------------------------------------------------------------------------ ToastQueue

ToastQueue& ToastQueue::I() {
    static QPointer<ToastQueue> instance;
    if (!instance) instance = new ToastQueue(QCoreApplication::instance());
    return *instance;
}

ToastQueue::ToastQueue(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ToastQueue::hideCurrent);
}

QStringList ToastQueue::waiting() const {
    QStringList out;
    for (const Item& item : _queue) out << item.text;
    return out;
}

QWidget* ToastQueue::bar() const {
    return _bar;
}

void ToastQueue::show(QWidget* context, QString text) {
    hideCurrent();
    _queue.append({std::move(text), context});
    if (_phase == Phase::Idle) next();
}

void ToastQueue::setPhase(Phase phase) {
    _phase = phase;
}

void ToastQueue::hideCurrent() {
    if (_phase != Phase::Entering && _phase != Phase::Shown) return;
    _timer.stop();
    setPhase(Phase::Leaving);
    auto done = [this] {
        _liveBar = nullptr;
        if (_bar) {
            _bar->hide();
            _bar->deleteLater();
        }
        _bar = nullptr;
        const QString text = _current;
        _current.clear();
        setPhase(Phase::Idle);
        Q_EMIT finished(text);
        next();
    };
    if (auto* bar = static_cast<ToastBar*>(_bar.data()))
        bar->fadeTo(0, overlays::scaled(kExitMs), done);
    else
        done();
}

void ToastQueue::next() {
    while (_phase == Phase::Idle && !_queue.isEmpty()) {
        const Item item = _queue.takeFirst();
        QWidget* host = overlayHost(item.context);
        if (!host) host = overlayHost(QApplication::activeWindow());
        if (!host) continue;  // nowhere to show it
        _current = item.text;
        setPhase(Phase::Entering);
        auto* bar = new ToastBar(host, item.text);
        _bar = bar;
        _liveBar = bar;
        // A bar that goes with its window must not hold up the queue.
        connect(bar, &QObject::destroyed, this, [this, bar] { barLost(bar); });
        Q_EMIT started(item.text);
        bar->fadeTo(1, overlays::scaled(kEnterMs), [this] {
            if (_phase != Phase::Entering) return;
            setPhase(Phase::Shown);
            _timer.start(overlays::scaled(kShowMs));
        });
    }
}

void ToastQueue::barLost(const QObject* bar) {
    if (bar != _liveBar) return;
    _liveBar = nullptr;
    _timer.stop();
    const QString text = _current;
    _current.clear();
    setPhase(Phase::Idle);
    Q_EMIT finished(text);
    next();
}

void toast(QWidget* context, QString text) {
    ToastQueue::I().show(context, std::move(text));
}

// ------------------------------------------------------------------------- showSheet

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
            ui::paintFramed(p, r, kDialogRadius, kBorder, C::bg, C::line);
            return;
        }
        // Top corners rounded; the outline runs along the top and the sides only.
        auto topRounded = [](const QRectF& box, double radius) {
            QPainterPath path;
            path.moveTo(box.left(), box.bottom());
            path.lineTo(box.left(), box.top() + radius);
            path.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
            path.lineTo(box.right() - radius, box.top());
            path.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
            path.lineTo(box.right(), box.bottom());
            path.closeSubpath();
            return path;
        };
        const QPainterPath outer = topRounded(r, kSheetRadius);
        const QPainterPath inner =
            topRounded(r.adjusted(kBorder, kBorder, -kBorder, 0), kSheetRadius - kBorder);
        p.fillPath(outer.subtracted(inner), C::line);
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
        const int width = std::min(options.compact ? kDialogCompactWidth : kDialogWidth, w - 2 * kDialogFree);
        const int height = std::min(int(std::floor(kDialogMaxHeight * h)), h - 2 * kDialogFree);
        return {kind, std::max(0, width), std::max(0, height)};
    }
    const double limit = options.compact ? kSheetCompactMaxHeight : kSheetMaxHeight;
    return {kind, std::min(w, kSheetMaxWidth), int(std::floor(limit * h))};
}

}  // namespace

SheetGeometry sheetGeometry(QSize pane, SheetOptions options) {
    return limitsFor(pane.width() >= kWideMin ? SheetKind::Dialog : SheetKind::BottomSheet, pane, options);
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
        column->addSpacing(12);
    }
}

void SheetPage::setContent(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(_panel->layout());
    QWidget* shown = content;
    if (_kind == SheetKind::Dialog && !_options.compact && !_options.managesScroll) {
        // Long forms scroll inside the dialog.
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
    _content = content;
    column->addWidget(shown, _kind == SheetKind::BottomSheet && _options.compact ? 0 : 1);
    content->installEventFilter(this);
    layoutPanel();
}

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

void SheetPage::layoutPanel() {
    const QRect r = panelRect();
    _panel->setGeometry(r.translated(0, qRound(_drag)));
    update();
}

void SheetPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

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

void SheetPage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    if (!_panel->geometry().contains(pos.toPoint())) {
        _barrierPress = true;
        return;
    }
    if (_kind == SheetKind::BottomSheet) {
        if (_settle) _settle->stop();
        _dragging = true;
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

void SheetPage::dragBy(double dy) {
    _drag = std::clamp(dy, 0.0, double(panelRect().height()));
    layoutPanel();
}

void SheetPage::endDrag(double velocity) {
    const double extent = std::max(1, panelRect().height());
    if (_drag > 0 && (velocity > kFlingVelocity || _drag / extent > 0.5)) {
        dismissByDrag();
        return;
    }
    if (_drag <= 0) return;
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(_drag);
    anim->setEndValue(0.0);
    anim->setDuration(std::max(1, overlays::scaled(kSheetExitMs)));
    anim->setEasingCurve(Curves::easeOutCubic());
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _drag = v.toDouble();
        layoutPanel();
    });
    _settle = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> SheetPage::dismissByDrag() {
    QPointer<SheetPage> self(this);
    const bool allowed = co_await allowPop();
    if (!self) co_return;
    if (allowed) {
        if (Navigator* nav = Navigator::of(this)) nav->remove(this);
        co_return;
    }
    endDrag(0);
    if (_drag > 0) {
        // Refused: spring back.
        const double extent = _drag;
        _drag = std::min(extent, double(panelRect().height()) * 0.49);
        endDrag(0);
    }
}

QCoro::Task<bool> SheetPage::allowPop() {
    QPointer<QWidget> content(_content);
    if (auto* guard = dynamic_cast<PopGuard*>(content.data())) {
        const bool allowed = co_await guard->allowPop();
        co_return allowed;
    }
    co_return true;
}

SheetPage* sheetOf(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* page = qobject_cast<SheetPage*>(w)) return page;
    return nullptr;
}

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
    page->resize(nav->size());
    QWidget* content = builder(page->panel());
    if (!content) content = new QWidget;
    page->setContent(content);
    auto pushed = nav->push(page, sheetTransition(page));
    // Keys go to the panel, not to the page under the barrier.
    QWidget* focus = page;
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

// ---------------------------------------------------------------------- saveFeedback

namespace {

constexpr int kFeedbackMs = 2000;
constexpr double kFeedbackAlignY = -0.65;
constexpr int kFeedbackSide = 24;
constexpr QRgb kOkColor = 0xFF00BFA6;
constexpr QRgb kFailColor = 0xFFFF6B5B;
constexpr int kFeedbackIcon = 22;

QPointer<QWidget> gFeedback;

// A check in a filled circle, or an error outline.
class StatusGlyph : public QWidget {
public:
    explicit StatusGlyph(bool failed) : _failed(failed) { setFixedSize(kFeedbackIcon, kFeedbackIcon); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = width() / 24.0;
        p.scale(s, s);
        if (!_failed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kOkColor));
            p.drawEllipse(QRectF(2, 2, 20, 20));
            QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.3), QPointF(16.6, 9.2)}));
            return;
        }
        const QColor c = QColor::fromRgba(kFailColor);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 16.4), 1.25, 1.25);
    }

private:
    bool _failed;
};

class FeedbackCard : public QWidget {
public:
    FeedbackCard(QString text, bool failed) {
        setObjectName(QStringLiteral("saveFeedback"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(8);
        lay->addWidget(new StatusGlyph(failed), 0, Qt::AlignVCenter);
        _label = new ElidedLabel(std::move(text));
        _label->setMaxLines(3);
        _label->setFontPx(14, 900);
        _label->setColor(&C::ink);
        lay->addWidget(_label, 1, Qt::AlignVCenter);
        _body = new Brutal(
            {.child = row, .radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(16, 12, 16, 12)},
            this);
        _body->setObjectName(QStringLiteral("saveFeedbackBody"));
    }

    QString text() const { return _label->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int maxW = std::max(40, width() - 2 * kFeedbackSide);
        const int w = std::min(_body->sizeHint().width(), maxW);
        int h = _body->hasHeightForWidth() ? _body->heightForWidth(w) : -1;
        if (h < 0) h = _body->sizeHint().height();
        const int y = int(std::lround((height() - h) / 2.0 * (1 + kFeedbackAlignY)));
        _body->setGeometry((width() - w) / 2, y, w, h);
    }

private:
    ElidedLabel* _label = nullptr;
    Brutal* _body = nullptr;
};

}  // namespace

QWidget* currentFeedbackCard() {
    return gFeedback;
}

void saveFeedback(QWidget* context, QString text, bool failed) {
    if (gFeedback) {
        gFeedback->hide();
        gFeedback->deleteLater();
        gFeedback = nullptr;
    }
    QWidget* host = overlayHost(context);
    if (!host) host = overlayHost(QApplication::activeWindow());
    if (!host) return;
    auto* card = new FeedbackCard(std::move(text), failed);
    attachOverlay(host, card, true);
    gFeedback = card;
    QPointer<QWidget> mine(card);
    QTimer::singleShot(overlays::scaled(kFeedbackMs), card, [mine] {
        // A newer card is never removed by an older card's timer.
        if (!mine || gFeedback != mine) return;
        mine->hide();
        mine->deleteLater();
        gFeedback = nullptr;
    });
}

// ------------------------------------------------------------------------ copy menus

namespace {

constexpr QRgb kCopyBlue = 0xFF0B6BD8;
constexpr int kMenuIcon = 17;

// Copy: two overlapping sheets; select all: a dashed frame around a filled square.
class MenuGlyph : public QWidget {
public:
    MenuGlyph(MenuItem::Kind kind, ColorRef color) : _kind(kind), _color(std::move(color)) {
        setFixedSize(kMenuIcon, kMenuIcon);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = width() / 24.0;
        p.scale(s, s);
        const QColor c = _color.get(C::ink);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (_kind == MenuItem::Copy) {
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(16, 4.5), QPointF(6, 4.5), QPointF(4.5, 6), QPointF(4.5, 17)}));
            return;
        }
        QPen dashed(c, 2, Qt::DashLine, Qt::FlatCap);
        dashed.setDashPattern({1.2, 1.3});
        p.setPen(dashed);
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(8, 8, 8, 8), 1, 1);
    }

private:
    MenuItem::Kind _kind;
    ColorRef _color;
};

class MenuButton : public QWidget {
public:
    MenuButton(MenuItem::Kind kind, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        const bool copy = kind == MenuItem::Copy;
        setObjectName(copy ? QStringLiteral("menuCopy") : QStringLiteral("menuSelectAll"));
        const ColorRef color = copy ? ColorRef::rgba(kCopyBlue) : ColorRef(&C::ink);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(5);
        row->addWidget(new MenuGlyph(kind, color), 0, Qt::AlignVCenter);
        auto* label = new ElidedLabel(copy ? QStringLiteral("复制") : QStringLiteral("全选"));
        label->setMaxLines(1);
        label->setFontPx(14, 900);
        label->setColor(color);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 0, Qt::AlignVCenter);
        _text = label->text();
        setCursor(Qt::PointingHandCursor);
    }
    QString text() const { return _text; }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _text;
};

class CopyToolbar : public QWidget {
public:
    CopyToolbar() {
        setObjectName(QStringLiteral("copyMenuBar"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(5 + kBorder, kBorder, 5 + kBorder, kBorder);
        row->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 16, kBorder, C::paper, C::line);
    }
};

// Fills the window: a tap outside the toolbar or Escape closes the menu.
class CopyMenuLayer : public QWidget {
public:
    explicit CopyMenuLayer(QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("copyMenu"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(host->rect());
        new HostFollower(host, this, [this] { close(); });
        _bar = new CopyToolbar;
        _bar->setParent(this);
    }

    CopyToolbar* bar() const { return _bar; }

    void place(QPoint primary, std::optional<QPoint> secondary) {
        _bar->adjustSize();
        const QSize s = _bar->size();
        constexpr int kGap = 8;
        int x = std::clamp(primary.x() - s.width() / 2, kGap, std::max(kGap, width() - s.width() - kGap));
        int y = primary.y() - kGap - s.height();
        if (y < kGap) y = secondary.value_or(primary).y() + kGap;
        y = std::clamp(y, 0, std::max(0, height() - s.height()));
        _bar->move(x, y);
        _shadowRect = QRectF(_bar->geometry());
        update();
    }

    void close() {
        hide();
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor shadow = C::ink;
        shadow.setAlpha(40);
        ui::paintSoftShadow(p, _shadowRect, 16, shadow, QPointF(0, 3), 10);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        close();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    CopyToolbar* _bar = nullptr;
    QRectF _shadowRect;
};

QList<MenuItem> itemsFromMenu(QMenu* menu) {
    QList<MenuItem> items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible()) continue;
        QPointer<QAction> a(action);
        items.append({menuItemKind(action), [a] {
                          if (a) a->trigger();
                      }});
    }
    return items;
}

QList<MenuItem> labelItems(QLabel* label) {
    QList<MenuItem> items;
    QPointer<QLabel> l(label);
    if (label->hasSelectedText())
        items.append({MenuItem::Copy, [l] {
                          if (l) QGuiApplication::clipboard()->setText(l->selectedText());
                      }});
    items.append({MenuItem::SelectAll, [l] {
                      if (!l) return;
                      QString plain = l->text();
                      if (l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(plain))) {
                          QTextDocument doc;
                          doc.setHtml(plain);
                          plain = doc.toPlainText();
                      }
                      l->setSelection(0, int(plain.size()));
                  }});
    return items;
}

QList<MenuItem> lineEditItems(QLineEdit* edit) {
    QList<MenuItem> items;
    QPointer<QLineEdit> e(edit);
    if (edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal)
        items.append({MenuItem::Copy, [e] {
                          if (e) e->copy();
                      }});
    if (!edit->text().isEmpty() && edit->selectedText() != edit->text())
        items.append({MenuItem::SelectAll, [e] {
                          if (e) e->selectAll();
                      }});
    return items;
}

// `pos` as the menu request gives it: in viewport coordinates for scroll views.
void openTextMenu(QWidget* text, QPoint pos) {
    QWidget* host = text->window();
    if (!host) return;
    QWidget* origin = text;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(text)) origin = area->viewport();
    const QPoint anchor = origin->mapTo(host, pos);
    QMenu* standard = nullptr;
    QList<MenuItem> items;
    if (auto* edit = qobject_cast<QLineEdit*>(text)) {
        // QLineEdit's own menu carries no item kinds; its two items are built here.
        items = lineEditItems(edit);
    } else if (auto* rich = qobject_cast<QTextEdit*>(text)) {
        standard = rich->createStandardContextMenu(pos);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
        standard = plain->createStandardContextMenu(pos);
    } else if (auto* label = qobject_cast<QLabel*>(text)) {
        items = labelItems(label);
    }
    if (standard) items = itemsFromMenu(standard);
    QWidget* menu = copyMenu(host, anchor, std::nullopt, items);
    if (standard) {
        // The kept items trigger the standard actions, so the menu lives as long as the toolbar.
        if (menu)
            standard->setParent(menu, standard->windowFlags());
        else
            standard->deleteLater();
    }
}

}  // namespace

MenuItem::Kind menuItemKind(const QAction* action) {
    const QString name = action ? action->objectName() : QString();
    if (name == QLatin1String("edit-copy")) return MenuItem::Copy;
    if (name == QLatin1String("select-all")) return MenuItem::SelectAll;
    if (name == QLatin1String("edit-cut")) return MenuItem::Cut;
    if (name == QLatin1String("edit-paste")) return MenuItem::Paste;
    if (name == QLatin1String("edit-delete")) return MenuItem::Delete;
    if (name == QLatin1String("edit-undo")) return MenuItem::Undo;
    if (name == QLatin1String("edit-redo")) return MenuItem::Redo;
    return MenuItem::Custom;
}

QWidget* copyMenu(QWidget* host, QPoint primary, std::optional<QPoint> secondary, QList<MenuItem> items) {
    QList<MenuItem> kept;
    for (const MenuItem& item : items)
        if (item.kind == MenuItem::Copy || item.kind == MenuItem::SelectAll) kept.append(item);
    if (kept.isEmpty() || !host) return nullptr;
    auto* layer = new CopyMenuLayer(host);
    QPointer<CopyMenuLayer> guard(layer);
    auto* row = static_cast<QHBoxLayout*>(layer->bar()->layout());
    for (const MenuItem& item : kept) {
        const auto action = item.action;
        row->addWidget(new MenuButton(item.kind, [guard, action] {
            if (action) action();
            if (guard) guard->close();
        }));
    }
    layer->show();
    layer->raise();
    layer->place(primary, secondary);
    layer->setFocus(Qt::PopupFocusReason);
    return layer;
}

void bvTextMenu(QWidget* text) {
    if (!text) return;
    text->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QWidget> t(text);
    QObject::connect(text, &QWidget::customContextMenuRequested, text, [t](const QPoint& pos) {
        if (t) openTextMenu(t, pos);
    });
}

void bvAreaMenu(QWidget* area) {
    if (!area) return;
    for (QLabel* label : area->findChildren<QLabel*>())
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) bvTextMenu(label);
    for (QTextEdit* edit : area->findChildren<QTextEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
    for (QPlainTextEdit* edit : area->findChildren<QPlainTextEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
    for (QLineEdit* edit : area->findChildren<QLineEdit*>())
        if (edit->isReadOnly()) bvTextMenu(edit);
}

// ---------------------------------------------------------------------------- theme

namespace {

constexpr QRgb kLightStripe = 0xFFF4F1E8;
constexpr QRgb kLightPill = 0xFF15171C;
constexpr QRgb kDarkStripe = 0xFF111318;
constexpr QRgb kDarkPill = 0xFFF2EFE6;
constexpr QRgb kAccentPill = 0xFF0B6BD8;
constexpr QRgb kAccentOnDark = 0xFF1C1F27;
constexpr QRgb kAccentOnLight = 0xFFFFFDF7;

const QList<QPair<QString, QString>>& themeChoices() {
    static const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("system"), QStringLiteral("跟随系统")},
        {QStringLiteral("light"), QStringLiteral("浅色")},
        {QStringLiteral("dark"), QStringLiteral("深色")},
    };
    return choices;
}

// The tile does not wait for the change; a failure to store the mode changes nothing more.
QCoro::Task<> chooseTheme(QString mode) {
    try {
        // Made outside the co_await: g++ 12 destroys its by-value arguments twice.
        QCoro::Task<> change = setThemeMode(mode);
        co_await std::move(change);
    } catch (const std::exception&) {
    }
}

QWidget* themePanel(QWidget* panel) {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new ElidedLabel(QStringLiteral("外观"));
    title->setFontPx(19, 900);
    title->setColor(&C::ink);
    column->addWidget(title);
    column->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString current = ThemeCtl::mode().value();
    QPointer<QWidget> context(panel);
    for (const auto& [key, label] : themeChoices()) {
        const bool active = key == current;
        auto* inner = new QWidget;
        auto* tileColumn = new QVBoxLayout(inner);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(0);
        tileColumn->addWidget(new ThemeSwatch(key), 0, Qt::AlignHCenter);
        tileColumn->addSpacing(8);
        auto* text = new ElidedLabel(label);
        text->setMaxLines(1);
        text->setFontPx(14, 900);
        text->setColor(&C::ink);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        tileColumn->addWidget(text);
        const QString mode = key;
        auto* tile = new Brutal({.child = inner,
                                 .color = active ? ColorRef(&C::blueSoft) : ColorRef(&C::paper),
                                 .radius = 18,
                                 .depth = active ? 3.0 : 0.0,
                                 .border = 2,
                                 .padding = QMarginsF(0, 12, 0, 12),
                                 .onTap =
                                     [context, mode] {
                                         if (context) closeSheet(context);
                                         chooseTheme(mode);
                                     },
                                 .reserve = 3});
        tile->setObjectName(QStringLiteral("themeTile_") + key);
        tile->setProperty("active", active);
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(4, 0, 4, 0);
        cell->addWidget(tile);
        row->addLayout(cell, 1);
    }
    column->addLayout(row);
    return root;
}

}  // namespace

QList<QPair<QRgb, QRgb>> ThemeSwatch::stripes(const QString& mode) {
    QList<QPair<QRgb, QRgb>> out;
    if (mode != QLatin1String("dark")) out.append({kLightStripe, kLightPill});
    if (mode != QLatin1String("light")) out.append({kDarkStripe, kDarkPill});
    if (mode != QLatin1String("system"))
        out.append({mode == QLatin1String("dark") ? kAccentOnDark : kAccentOnLight, kAccentPill});
    return out;
}

ThemeSwatch::ThemeSwatch(QString mode, QWidget* parent) : QWidget(parent), _mode(std::move(mode)) {
    setFixedSize(int(stripes(_mode).size()) * 22 + 2 * kBorder, 40 + 2 * kBorder);
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPainterPath outer = ui::roundedPath(r, 10);
    const QPainterPath inner =
        ui::roundedPath(r.adjusted(kBorder, kBorder, -kBorder, -kBorder), 10 - kBorder);
    p.save();
    p.setClipPath(inner);
    double x = kBorder;
    for (const auto& [stripe, pill] : stripes(_mode)) {
        const QRectF s(x, kBorder, 22, 40);
        p.fillRect(s, QColor::fromRgba(stripe));
        const QRectF pr(s.center().x() - 6, s.center().y() - 2, 12, 4);
        p.fillPath(ui::roundedPath(pr, 9), QColor::fromRgba(pill));
        x += 22;
    }
    p.restore();
    p.fillPath(outer.subtracted(inner), C::line);
}

QCoro::Task<void> pickTheme(QWidget* context) {
    // The builder and the sheet's task are made before the co_await: g++ 12 destroys a
    // by-value argument built inside a co_await expression twice.
    SheetBuilder builder = themePanel;
    QCoro::Task<QVariant> sheet = showSheet(context, std::move(builder));
    co_await std::move(sheet);
}

QCoro::Task<void> setThemeMode(QString mode) {
    ThemeCtl::mode().set(mode);
    if (!Api::I().prefs().setString(prefkeys::theme, mode))
        throw std::runtime_error("the theme preference could not be written");
    ThemeCtl::resolve();
    // Every widget reads C when it paints: re-apply the look and repaint them all.
    applyTheme();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
