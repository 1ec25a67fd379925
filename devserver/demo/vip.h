#pragma once

#include "demo/demo.h"

#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QString>

// Membership of the demo backend: the store's offer and who is a member until when.
namespace dev {

struct VipDemo {
    bool enabled = true;
    QString mode = QStringLiteral("vip");  // "off", "vip" or "donate"
    QMap<qint64, QDate> until;             // user id -> last day of membership
    // The plans' prices in yuan and the free netdisk links a day of a non-member.
    double priceMonth = 12;
    double priceQuarter = 30;
    double priceYear = 98;
    int freeFast = 2;
};

// The membership state of a demo server (under its lock).
VipDemo& vipOf(DemoState& state);
// The VipStatusRecord of one user: a lapsed membership keeps its end date.
QJsonObject vipStatus(const VipDemo& vip, qint64 userId);

}  // namespace dev
