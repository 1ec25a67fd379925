#include "account/support_items.h"

#include "core/json.h"

#include <cmath>
#include <cstdlib>

namespace support {

namespace {

QString keyOf(const QJsonValue& item) {
    return json::str(item.toObject(), QStringLiteral("key"));
}

}  // namespace

QString money(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return QStringLiteral("0");
    if (!value.isDouble()) return json::text(value);
    const double d = value.toDouble();
    if (!std::isfinite(d)) return QStringLiteral("0");
    if (d == std::trunc(d)) return json::text(value);
    // Exact halves of a cent (x.125, x.375, …) round away from zero; printf would round
    // them to even. Every other value rounds its exact binary value, as printf does.
    if (std::fmod(std::fabs(d) * 8, 2) == 1) {
        const qlonglong cents = std::llround(d * 100);
        const qlonglong whole = std::abs(cents) / 100;
        return QStringLiteral("%1%2.%3")
            .arg(cents < 0 ? QStringLiteral("-") : QString())
            .arg(whole)
            .arg(std::abs(cents) % 100, 2, 10, QLatin1Char('0'));
    }
    return QString::number(d, 'f', 2);
}

QJsonArray items(const QJsonObject& answer) {
    return json::maps(answer, QStringLiteral("items"));
}

QString firstChoice(const QJsonArray& items) {
    if (items.isEmpty()) return {};
    return keyOf(items.size() >= 4 ? items.at(3) : items.first());
}

QJsonObject itemOf(const QJsonArray& items, const QString& key) {
    for (const QJsonValue& v : items)
        if (keyOf(v) == key) return v.toObject();
    return {};
}

QString priceText(const QJsonObject& item) {
    return QStringLiteral("¥") + money(item.value(QLatin1String("price")));
}

QString orderLabel(const QJsonObject& item, bool busy) {
    if (busy) return QStringLiteral("正在下单…");
    return QStringLiteral("请") + json::str(item, QStringLiteral("name")) + QStringLiteral(" · ") +
           priceText(item);
}

}  // namespace support
