/*
 * Turns upward wheel travel at the top of the content into a pull that, once long enough, runs the
 * caller's refresh. Wheel events add to _pull and restart the idle timer; at the threshold
 * refresh() takes over, while a timeout or a downward turn drops the pull through release().
 * placeIndicator() works out the indicator's position and visibility from _pull and _refreshing,
 * so it has to run after either changes. During a refresh the looping animation turns the arc.
 */
#include "ui/pull_refresh.h"

#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/scroll_overlay.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kSize = 40;
constexpr int kRestTop = 16;
constexpr int kIdleMs = 260;
constexpr int kSpinMs = 900;

class Indicator : public QWidget {
public:
    Indicator(QColor color, QWidget* parent) : QWidget(parent), _color(std::move(color)) {
        setObjectName(QStringLiteral("refreshIndicator"));
        setFixedSize(kSize, kSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(double sweep, double turn) {
        _sweep = sweep;
        _turn = turn;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(C::line, 2));
        p.setBrush(C::paper);
        p.drawEllipse(r);
        QPen arc(_color, 3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // drawArc() counts sixteenths of a degree, anticlockwise from three o'clock, so 90 starts
        // at the top and the negative span runs clockwise. A turn of 0.25 starts at three o'clock;
        // the spinning sweep of 0.8 covers 240 degrees.
        p.drawArc(r.adjusted(8, 8, -8, -8), int((90 - 360 * _turn) * 16), int(-_sweep * 300 * 16));
    }

private:
    QColor _color;
    double _sweep = 0;
    double _turn = 0;
};

}  // namespace

RefreshScroll::RefreshScroll(Refresh onRefresh, QColor color, QWidget* parent)
    : QScrollArea(parent), _onRefresh(std::move(onRefresh)) {
    // Held as a plain QWidget because Indicator is local to this file; the static_casts elsewhere
    // rely on it being this object.
    _indicator = new Indicator(std::move(color), this);
    _indicator->hide();
    _idle.setSingleShot(true);
    _idle.setInterval(kIdleMs);
    connect(&_idle, &QTimer::timeout, this, [this] { release(); });
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(kSpinMs);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { static_cast<Indicator*>(_indicator)->set(0.8, v.toDouble()); });
}

QVBoxLayout* RefreshScroll::makeColumn() {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setWidget(body);
    // setWidget turns the content's background on; the page paints its own.
    viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return column;
}

QCoro::Task<> RefreshScroll::refresh() {
    if (_refreshing || !_onRefresh) co_return;
    // The widget may be destroyed while the refresh is awaited, so this is checked before a member
    // is touched again.
    QPointer<RefreshScroll> self(this);
    // Set before the callback runs, so a call made meanwhile returns at the first line.
    _refreshing = true;
    _pull = 0;
    _idle.stop();
    placeIndicator();
    // A spinning loop of no length would never yield; with time stopped it stands still.
    if (timescale::ms(kSpinMs) > 0) _spin.start();
    // Awaited apart.
    QCoro::Task<> run = _onRefresh();
    co_await std::move(run);
    if (!self) co_return;
    _spin.stop();
    _refreshing = false;
    placeIndicator();
}

void RefreshScroll::scrollContentsBy(int dx, int dy) {
    ui::scrollUnderOverlays(this, dx, dy, [&] { QScrollArea::scrollContentsBy(dx, dy); });
}

void RefreshScroll::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    const int dy = event->angleDelta().y();
    if (dy > 0 && bar->value() <= bar->minimum() && !_refreshing) {
        event->accept();
        _pull += dy;
        // Restarted by every step of the pull, so only a pause of kIdleMs drops it. A common mouse
        // wheel reports 120 a notch, which makes three notches reach 360.
        _idle.start();
        if (_pull >= kPullToRefresh)
            refresh();
        else
            placeIndicator();
        return;
    }
    // Turning back gives up the pull, and the same event still scrolls the content.
    if (dy < 0 && _pull > 0) release();
    QScrollArea::wheelEvent(event);
}

void RefreshScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void RefreshScroll::release() {
    _pull = 0;
    placeIndicator();
}

void RefreshScroll::placeIndicator() {
    auto* indicator = static_cast<Indicator*>(_indicator);
    const double share = std::clamp(_pull / kPullToRefresh, 0.0, 1.0);
    if (!_refreshing && share <= 0) {
        indicator->hide();
        return;
    }
    // The indicator slides in from just above the view: a pull of 180 is a share of 0.5 and gives
    // -40 + 0.5 * 56 = -12. A full share gives 16, the resting place, so it does not jump when the
    // refresh starts.
    const int top = _refreshing ? kRestTop : int(-kSize + share * (kSize + kRestTop));
    indicator->move((width() - kSize) / 2, top);
    if (!_refreshing) indicator->set(share, 0);
    indicator->show();
    indicator->raise();
}
