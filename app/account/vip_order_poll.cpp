#include "account/vip_order_poll.h"

#include "account/vip.h"
#include "core/api.h"
#include "core/json.h"
#include "core/time_scale.h"

#include <QPointer>

VipOrderPoll::VipOrderPoll(QObject* parent) : QObject(parent) {
    connect(&_timer, &QTimer::timeout, this, &VipOrderPoll::check);
}

void VipOrderPoll::start(QString orderNo) {
    _pending = std::move(orderNo);
    _tries = 0;
    run(kPollMs);
}

void VipOrderPoll::resume() {
    if (!_pending) return;
    _tries = 0;
    _timer.stop();
    check();
    run(kResumePollMs);
}

void VipOrderPoll::run(int periodMs) {
    _period = periodMs;
    _timer.start(timescale::ms(periodMs));
}

void VipOrderPoll::check() {
    if (!_pending || _inFlight == _pending) return;
    auto task = _check(*_pending);
    Q_UNUSED(task);
}

QCoro::Task<> VipOrderPoll::_check(QString orderNo) {
    QPointer self(this);
    _inFlight = orderNo;
    ++_tries;
    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request =
            Api::I().get(QStringLiteral("/vip/order/") + Api::seg(orderNo), false);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        // A failed check only counts as a try.
    }
    const QJsonObject record = answer.toObject();
    const bool isPaid = json::str(record, QStringLiteral("status")) == QLatin1String("paid");
    if (!self) {
        // The page has gone, the membership it paid for stays true.
        const QJsonValue vip = record.value(QLatin1String("vip"));
        if (isPaid && vip.isObject()) Vip::status().setAndNotify(vip.toObject());
        co_return;
    }
    if (_inFlight == orderNo) _inFlight.reset();
    if (_pending != orderNo) co_return;
    if (isPaid) {
        _timer.stop();
        _pending.reset();
        // Awaited apart.
        QCoro::Task<> done = settle(record);
        co_await std::move(done);
        co_return;
    }
    if (_tries > kMaxTries && _timer.isActive()) {
        _timer.stop();
        Q_EMIT gaveUp();
    }
}

QCoro::Task<> VipOrderPoll::settle(QJsonObject answer) {
    QPointer self(this);
    const QJsonValue vip = answer.value(QLatin1String("vip"));
    if (vip.isObject()) {
        Vip::status().setAndNotify(vip.toObject());
    } else {
        // Paid, but without the new membership: ask for it before congratulating.
        // Awaited apart.
        QCoro::Task<std::optional<QJsonObject>> refresh = Vip::refresh();
        co_await std::move(refresh);
        if (!self) co_return;
    }
    Q_EMIT paid();
}
