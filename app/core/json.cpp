/*
 * Converts loosely typed JSON values to plain C++ ones without failing: what cannot be converted
 * becomes the caller's default, or an empty object or array. The readers taking an object and a
 * key look the value up and hand it to a single-value converter, where an absent key arrives as
 * Undefined. Integers pass through toNum and then truncToInt, so numbers and numeric texts follow
 * one path.
 */
#include "core/json.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace json {

QString text(const QJsonValue& v, const QString& def) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // Below 2^53 a double holds every whole number exactly, and the cast to qint64 cannot
            // overflow.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
                return QString::number(static_cast<qint64>(d));
            // The shortest text that reads back as the same number: 9.9, not 9.9000000000000004.
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return def;
    }
}

QString str(const QJsonObject& o, const QString& key, const QString& def) {
    return text(o.value(key), def);
}

double toNum(const QJsonValue& v, double def) {
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 12 " gives 12, "12px" and "" give the
        // default.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : def;
    }
    if (v.isBool()) return v.toBool() ? 1 : 0;
    return def;
}

double num(const QJsonObject& o, const QString& key, double def) {
    return toNum(o.value(key), def);
}

qint64 truncToInt(double d, qint64 def) {
    if (std::isnan(d)) return def;
    // 2^63 is the first double past the range; converting it or anything beyond is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (d >= kLimit) return std::numeric_limits<qint64>::max();
    // -2^63 itself fits in qint64, hence < here but >= above.
    if (d < -kLimit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(d));
}

qint64 toInt(const QJsonValue& v, qint64 def) {
    // NaN marks "no number", so def is returned as the integer it is; passed through a double, it
    // could lose digits beyond 2^53.
    const double d = toNum(v, std::nan(""));
    return std::isfinite(d) ? truncToInt(d, def) : def;
}

qint64 integer(const QJsonObject& o, const QString& key, qint64 def) {
    return toInt(o.value(key), def);
}

bool toBool(const QJsonValue& v, bool def) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("1") || s == QLatin1String("true")) return true;
        // An empty text is false even when def is true; other texts, such as "yes", fall through
        // to def.
        if (s == QLatin1String("0") || s == QLatin1String("false") || s.isEmpty()) return false;
    }
    return def;
}

bool boolean(const QJsonObject& o, const QString& key, bool def) {
    return toBool(o.value(key), def);
}

QJsonObject obj(const QJsonObject& o, const QString& key) {
    return o.value(key).toObject();
}
QJsonArray arr(const QJsonObject& o, const QString& key) {
    return o.value(key).toArray();
}

QJsonArray maps(const QJsonObject& o, const QString& key) {
    QJsonArray out;
    for (const QJsonValue& v : arr(o, key))
        if (v.isObject()) out.append(v);
    return out;
}

QJsonObject toObj(const QJsonValue& v) {
    return v.toObject();
}
QJsonArray toArr(const QJsonValue& v) {
    return v.toArray();
}

}  // namespace json
