/*
 * Turns the JSON of a special into what its card and page show: colour, icon tiles, counts, topics
 * and the list of apps. Nothing here keeps state, so results depend on the arguments alone. Code
 * that needs the apps goes through apps(), so an entry that is no object neither counts nor shows.
 * The text from effectiveTopic() can go straight to shownApps(), where "" means no filter.
 */
#include "catalog/collections_logic.h"

#include "core/json.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace specials {

QColor spColor(const QJsonObject& special) {
    QString text = json::str(special, QStringLiteral("color"), QString());
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) text.remove(hash, 1);
    static const QRegularExpression sixHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    // Six hex digits also keep toUInt() below within 24 bits, so it cannot reach the alpha byte.
    if (!sixHex.match(text).hasMatch()) return QColor::fromRgba(kDefaultColor);
    // fromRgba() reads the top byte as alpha, so it is set here: "#1A2B3C" becomes 0xFF1A2B3C.
    return QColor::fromRgba(0xFF000000u | text.toUInt(nullptr, 16));
}

QColor mix(const QColor& color, const QColor& to, double t) {
    const auto channel = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(channel(color.redF(), to.redF()), channel(color.greenF(), to.greenF()),
                            channel(color.blueF(), to.blueF()), channel(color.alphaF(), to.alphaF()));
}

bool isAi(const QJsonObject& special) {
    // True only for a JSON boolean; the number 1 or the text "true" does not count.
    return special.value(QLatin1String("is_ai")) == true;
}

QList<QJsonObject> apps(const QJsonObject& special) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : special.value(QLatin1String("apps")).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

QStringList topics(const QJsonObject& special) {
    QStringList out;
    if (!isAi(special)) return out;
    for (const QJsonObject& app : apps(special))
        for (const QJsonValue& t : app.value(QLatin1String("ai_topics")).toArray())
            if (t.isString() && !out.contains(t.toString())) out.append(t.toString());
    return out;
}

QString effectiveTopic(const QStringList& topics, const QString& selected) {
    return topics.contains(selected) ? selected : QString();
}

QList<QJsonObject> shownApps(const QJsonObject& special, const QString& topic) {
    const QList<QJsonObject> all = apps(special);
    if (topic.isEmpty()) return all;
    QList<QJsonObject> out;
    for (const QJsonObject& app : all)
        if (app.value(QLatin1String("ai_topics")).toArray().contains(topic)) out.append(app);
    return out;
}

QStringList cardIcons(const QJsonObject& special) {
    QStringList out;
    for (const QJsonValue& v : special.value(QLatin1String("icons")).toArray()) {
        if (out.size() == 3) break;
        out.append(json::text(v, QString()));
    }
    return out;
}

QStringList heroIcons(const QJsonObject& special) {
    QStringList out;
    const QList<QJsonObject> list = apps(special);
    // The fallback hangs on having no apps, not on finding no icons: apps that all lack an icon
    // give an empty list.
    if (list.isEmpty()) {
        for (const QJsonValue& v : special.value(QLatin1String("icons")).toArray())
            out.append(json::text(v, QString()));
    } else {
        for (const QJsonObject& app : list) {
            const QString icon = json::str(app, QStringLiteral("icon"));
            if (!icon.isEmpty()) out.append(icon);
        }
    }
    return out.mid(0, 4);
}

TilePlace cardTile(int i) {
    // Steps down and to the left: tile 0 is at top 22, right 14, angle -0.16; tile 2 at 38, 74,
    // 0.16.
    return {22.0 + 8 * i, 14.0 + 30 * i, (i - 1) * 0.16};
}

TilePlace heroTile(int n, double topInset) {
    // Tiles go in pairs, n / 2 being the pair and n % 2 the side. For n = 3 without an inset: top
    // 58 + 50 + 10 = 118, right 18 + 44 + 8 = 70, angle 0.14.
    return {topInset + 58 + 50 * (n / 2) + 10 * (n % 2), 18.0 + 44 * (n % 2) + 8 * (n / 2),
            n % 2 == 1 ? 0.14 : -0.14};
}

QString cardCount(const QJsonObject& special) {
    return json::str(special, QStringLiteral("count"), QStringLiteral("0")) + QStringLiteral(" 款");
}

QString pageCount(const QJsonObject& special) {
    const QJsonValue count = special.value(QLatin1String("count"));
    const QString n = count.isUndefined() || count.isNull() ? QString::number(apps(special).size())
                                                            : json::text(count, QStringLiteral("0"));
    return QStringLiteral("专题 · ") + n + QStringLiteral(" 款");
}

int gridColumns(int width) {
    if (width >= 700) return 3;
    if (width >= 480) return 2;
    return 1;
}

}  // namespace specials
