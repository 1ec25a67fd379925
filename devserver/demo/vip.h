#pragma once

#include "demo/demo.h"

#include <QDate>
#include <QMap>
#include <QString>

// Membership of the demo backend: the store's offer and who is a member until when.
namespace dev {

struct VipDemo {
    bool enabled = true;
    QString mode = QStringLiteral("vip");  // "off", "vip" or "donate"
    QMap<qint64, QDate> until;             // user id -> last day of membership
};

// The membership state of a demo server (under its lock).
VipDemo& vipOf(DemoState& state);

}  // namespace dev
