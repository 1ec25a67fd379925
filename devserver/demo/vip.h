#pragma once

#include "demo/demo.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// Membership of the demo backend: the store's offer, who is a member until when, and the
// orders of memberships and donations, paid on a local stand-in of the cashier. The payment
// channels, the donation treats and the ledger of orders are the back office's.
namespace dev {

struct DemoOrder {
    QString number;
    qint64 userId = 0;
    enum class Kind { Vip, Support } kind = Kind::Vip;
    QString what;  // plan key or treat key
    QString name;  // plan or treat name
    QString channel;
    double amount = 0;
    QString message;
    bool paid = false;
    QDateTime created;
    QDateTime paidAt;
};

struct VipDemo {
    // "off", "vip" or "donate"; BV_DEMO_VIP_MODE sets it at start.
    QString mode = modeFromEnvironment();
    bool enabled = mode != u"off";
    QMap<qint64, QDate> until;  // user id -> last day of membership
    // The plans' prices in yuan and the free netdisk links a day of a non-member.
    double priceMonth = 12;
    double priceQuarter = 30;
    double priceYear = 98;
    int freeFast = 2;
    QMap<QString, DemoOrder> orders;

    static QString modeFromEnvironment();
};

// The membership state of a demo server (under its lock).
VipDemo& vipOf(DemoState& state);
// The VipStatusRecord of one user: a lapsed membership keeps its end date.
QJsonObject vipStatus(const VipDemo& vip, qint64 userId);

// What the cashier does once the payer has paid: marks the order paid and, for a membership
// order, adds the plan's time to the membership. False for an unknown number; paying twice
// adds nothing.
bool payOrder(DemoState& state, const QString& number);

}  // namespace dev
