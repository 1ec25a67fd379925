#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

// Asks the backend whether the last membership order is paid, every few seconds, until it
// is or the tries run out. One check at a time, and every answer counts only for the order
// it was asked about: a late answer for a replaced order, or a second "paid", does nothing.
// The backend alone decides that an order is paid.
class VipOrderPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;
    static constexpr int kResumePollMs = 2000;
    static constexpr int kMaxTries = 100;

    explicit VipOrderPoll(QObject* parent = nullptr);

    // Forgets any earlier order and polls `orderNo` every 3 s, the first check 3 s from now.
    void start(QString orderNo);
    // Back in the foreground: checks at once, then every 2 s, with a fresh count of tries.
    void resume();
    // One check of the pending order, unless one is already on its way.
    void check();

    std::optional<QString> pending() const { return _pending; }
    int tries() const { return _tries; }
    bool polling() const { return _timer.isActive(); }
    // The unscaled period of the running timer (0 when stopped).
    int period() const { return polling() ? _period : 0; }
    bool checking() const { return _inFlight.has_value(); }

Q_SIGNALS:
    // The order was found paid and Vip::status holds the new membership.
    void paid();
    // More than kMaxTries checks in a row found it unpaid; the order stays pending.
    void gaveUp();

private:
    void run(int periodMs);
    QCoro::Task<> _check(QString orderNo);
    QCoro::Task<> settle(QJsonObject answer);

    std::optional<QString> _pending;
    std::optional<QString> _inFlight;
    int _tries = 0;
    int _period = 0;
    QTimer _timer;
};
