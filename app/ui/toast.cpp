/*
 * Shows short messages one at a time in a bar that fades in, stays and fades out over a window.
 * ToastQueue drives it through its phases: next() takes an item and builds a ToastBar, the end of
 * the entrance starts the timer, and hideCurrent() fades the bar out and calls next() again. Both
 * ways a toast can end, the faded bar and the bar destroyed with its window, return the phase to
 * Idle before the next one starts.
 */
#include "ui/toast.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/overlay_host.h"
#include "ui/ui.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kToastSide = 40;
constexpr int kToastBottom = 90;
constexpr double kToastRadius = 14;
constexpr double kToastPx = 14;
constexpr int kToastPadX = 16;
constexpr int kToastPadY = 14;

// The painted bar. It animates only a linear 0 to 1 value; the easing is applied when painting.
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
        // Drops the previous fade's callback, so a bar cut short while entering does not also run
        // its entrance callback when the exit ends. The new fade starts from the current opacity,
        // without a jump.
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
        // As wide as its text, up to the sides: a bar across the whole pane would cover
        // the labels of what is under it.
        const int widest = std::max(60, _host->width() - 2 * kToastSide);
        const QFontMetrics metrics(font());
        const int w = std::min(widest, metrics.horizontalAdvance(_text) + 2 * kToastPadX + 2);
        // Measured at the final width, with ample height so the text can wrap. In a 400 x 600
        // host, a text 200 wide and 20 high gives a bar of 234 x 48 at x 83, y 462.
        const QRect textRect =
            metrics.boundingRect(QRect(0, 0, w - 2 * kToastPadX, 10000), Qt::TextWordWrap, _text);
        const int h = textRect.height() + 2 * kToastPadY;
        setGeometry((_host->width() - w) / 2, std::max(0, _host->height() - kToastBottom - h), w, h);
        raise();
    }

    QPointer<QWidget> _host;
    QString _text;
    double _opacity = 0;
    QVariantAnimation _anim;
    QMetaObject::Connection _doneConnection;
};

}  // namespace

ToastQueue& ToastQueue::I() {
    // The application object owns the queue; the guarded pointer turns null if that owner deletes
    // it.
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
        // Cleared first, so the destroyed() signal that follows deleteLater() is not taken for the
        // loss of a current bar.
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
        bar->fadeTo(0, timescale::ms(kExitMs), done);
    else
        done();
}

void ToastQueue::next() {
    // Items without a host are skipped until one is shown. The phase is tested again each round
    // because a slot on finished() may already have started a toast through show().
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
        bar->fadeTo(1, timescale::ms(kEnterMs), [this] {
            if (_phase != Phase::Entering) return;
            setPhase(Phase::Shown);
            _timer.start(timescale::ms(kShowMs));
        });
    }
}

void ToastQueue::barLost(const QObject* bar) {
    // The pointer is only compared, never dereferenced, as the bar is already being destroyed.
    // This also covers a bar lost while leaving, whose fade callback will not run.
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
