#pragma once

#include <QColor>
#include <QList>
#include <QString>

// A netdisk (cloud drive) provider.
struct Disk {
    QString id;
    QString name;
    QString tagline;  // may be ""
    QRgb color = 0;

    bool operator==(const Disk& o) const = default;
};

// The providers the client knows, in the order the detail page offers them.
const QList<Disk>& knownDisks();

// The known provider with exactly this key, else a grey entry named by the key.
Disk diskOf(const QString& id);
