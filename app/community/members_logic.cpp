/*
 * Computes ring colours, request paths, header texts and the strip's scroll offset from plain
 * values, without widgets or requests. The number pathId() yields is what both path builders take.
 */
#include "community/members_logic.h"

#include "core/json.h"

#include <algorithm>
#include <cmath>

namespace members {

double ringHue(int index, int count) {
    // With 6 members, index 2 gets 2 * 255 / 5 = 102; a lone member divides by 1 and gets 0.
    return index * 255.0 / std::max(count - 1, 1);
}

QColor ringColor(int index, int count) {
    return QColor::fromHsvF(float(ringHue(index, count) / 360.0), 0.77f, 0.93f);
}

std::optional<qint64> pathId(const QString& id) {
    const QString t = id.trimmed();
    // Eighteen digits always fit a qint64, so the conversion below cannot overflow.
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qint64 n = t.toLongLong();
    if (n <= 0) return std::nullopt;
    return n;
}

QString profilePath(qint64 id) {
    return QStringLiteral("/members/%1/profile").arg(id);
}

QString worksPath(qint64 id) {
    return QStringLiteral("/members/%1/works").arg(id);
}

QString shownName(const QJsonObject& profile, const QString& given) {
    const QString name = json::str(profile, QStringLiteral("name"));
    return name.isEmpty() ? given : name;
}

QString shownBio(const QJsonObject& profile) {
    return json::str(profile, QStringLiteral("bio")).trimmed();
}

std::optional<double> StripMotion::tick(const Frame& f) {
    const std::optional<double> previous = _previous;
    // Stored before the early returns, so time spent hovering or pressing does not later count as
    // one long step.
    _previous = f.seconds;
    if (!previous || f.hovering || f.pressing) return std::nullopt;
    if (!f.ready || f.userScrolling || f.animationsOff || f.count <= 0) return std::nullopt;
    const double step = f.seconds - *previous;
    if (step > kMaxStep || step < 0) return std::nullopt;
    // With 5 members, 269.9 + 0.05 * 18 = 270.8 wraps at 270 to 0.8.
    return std::fmod(f.offset + step * kSpeed, f.count * kItemWidth);
}

}  // namespace members
