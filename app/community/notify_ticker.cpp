/*
 * Keeps one process-wide record of the poll timer and its two listeners, so a restart can drop the
 * old ones before it makes new ones. The timer and the pulse signal ask for a plain refresh, while
 * the start itself and a change of user pass true.
 */
#include "community/notify_ticker.h"

#include "community/notifier.h"
#include "core/api.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

struct Ticker {
    QPointer<QTimer> timer;
    QMetaObject::Connection pulse;
    QMetaObject::Connection me;
    int period = NotifyTicker::kPeriodMs;
};

Ticker& ticker() {
    static Ticker t;
    return t;
}

}  // namespace

void NotifyTicker::start() {
    Ticker& t = ticker();
    // The pointer is null before the first start, and deleting null does nothing.
    delete t.timer;
    QObject::disconnect(t.pulse);
    QObject::disconnect(t.me);

    Notifier::refresh(true);
    t.timer = new QTimer(QCoreApplication::instance());
    t.timer->setInterval(t.period);
    QObject::connect(t.timer, &QTimer::timeout, [] { Notifier::refresh(); });
    t.timer->start();
    Api& api = Api::I();
    t.pulse = QObject::connect(&api.pulse, &ObservableBase::changed, [] { Notifier::refresh(); });
    t.me = QObject::connect(&api.me, &ObservableBase::changed, [] { Notifier::refresh(true); });
}

QTimer* NotifyTicker::timer() {
    return ticker().timer;
}

void NotifyTicker::setPeriodForTests(int ms) {
    ticker().period = ms;
}
