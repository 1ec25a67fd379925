/*
 * Works out what the catalogue's cards, rows and folder tiles show: texts, colours, line counts,
 * icon choices and shapes, as free functions that return plain values. Platform names, glyphs and
 * tile colours come from one table, searched by findOs(); osList() turns an app's keys into names,
 * which appRowStats() and waterLook() then shorten. Looks that vary by position are derived from
 * the index, so a card keeps its look when it is rebuilt at the same place. No state is kept
 * between calls.
 */
#include "catalog/cards_logic.h"

#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"

namespace cards {

namespace {

struct OsRow {
    const char* key;
    const char* name;  // "" = dropped from osList
    const char* chip;
    QRgb chipColor;  // 0 = a palette colour, see osChipColor
    const char* glyph;
    QRgb tileColor;
};

// Keys must be lower case, since findOs() lowers only its argument. A row with chip colour 0 needs
// its own branch in osChipColor(), or it gets ink3 as "extend" does.
constexpr OsRow kOs[] = {
    {"windows", "Windows", "Win", 0xFF3D8BFF, "window", 0xFF0B6BD8},
    {"macos", "macOS", "Mac", 0, "laptop", 0xFF6B7280},
    {"linux", "Linux", "Linux", 0xFFFFB628, "terminal", 0xFFE8A200},
    {"android", "Android", "安卓", 0xFF3DDC84, "android", 0xFF2EB872},
    {"ios", "iOS", "iOS", 0, "phone", 0xFF15171C},
    {"web", "网页", "网页", 0xFF00BFA6, "globe", 0xFF00A88F},
    {"extend", "", "", 0, "puzzle", 0xFF8B6CFF},
};

// Ignores case. The result points into the static table and is null for an unknown key, which
// callers must handle.
const OsRow* findOs(const QString& key) {
    const QString k = key.toLower();
    for (const OsRow& row : kOs)
        if (k == QLatin1String(row.key)) return &row;
    return nullptr;
}

bool isHttp(const QString& text) {
    return text.startsWith(QLatin1String("http"));
}

}  // namespace

// The remainder in C++ takes the sign of the dividend, hence the second step: -1 gives -1, then 5,
// and stays 5, while 7 gives 1, then 7, then 1. The result can therefore index the six-colour
// arrays directly.
int mod6(qint64 index) {
    return int(((index % 6) + 6) % 6);
}

QRgb pastel(qint64 index) {
    return kPastels[mod6(index)];
}

QRgb folderColor(qint64 index) {
    return kFolderColors[mod6(index)];
}

QString osName(const QString& key) {
    const OsRow* row = findOs(key);
    return row ? QString::fromUtf8(row->name) : QString();
}

QStringList osList(const QJsonObject& app) {
    QStringList names;
    // Repeated keys are kept as repeated names.
    for (const QJsonValue& v : json::arr(app, QStringLiteral("os"))) {
        const QString name = osName(json::text(v));
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// Accepts display names as well as keys: "Android" is lowered to its key and gives "安卓", while
// "网页" matches no key and comes back unchanged, which is already its chip text.
QString osChipLabel(const QString& os) {
    const OsRow* row = findOs(os);
    if (!row || !*row->chip) return os;
    return QString::fromUtf8(row->chip);
}

QColor osChipColor(const QString& os) {
    const QString key = os.toLower();
    // These two read the palette at call time, which a constant in the table could not do.
    if (key == QLatin1String("macos")) return C::ink;
    if (key == QLatin1String("ios")) return C::ink2;
    const OsRow* row = findOs(key);
    if (!row || !row->chipColor) return C::ink3;
    return QColor::fromRgba(row->chipColor);
}

QString osGlyph(const QString& key) {
    const OsRow* row = findOs(key);
    return row ? QString::fromLatin1(row->glyph) : QStringLiteral("devices");
}

// An unknown key gets the same colour as Windows.
QRgb osTileColor(const QString& key) {
    const OsRow* row = findOs(key);
    return row ? row->tileColor : 0xFF0B6BD8;
}

QString osTileLabel(const QJsonObject& platform) {
    const QString key = json::str(platform, QStringLiteral("slug")).toLower();
    if (key == QLatin1String("extend")) return QStringLiteral("浏览器插件");
    if (key == QLatin1String("ios")) return QStringLiteral("iOS");
    if (key == QLatin1String("macos")) return QStringLiteral("macOS");
    return json::str(platform, QStringLiteral("name"));
}

bool appRowNarrow(int width) {
    return width < kAppRowWide;
}

QString appRowStats(const QJsonObject& app, const QString& mode, const QDateTime& now) {
    QStringList parts;
    if (mode == QLatin1String("new"))
        parts << fmt::ago(json::str(app, QStringLiteral("date")), now) + QStringLiteral("上架");
    const QJsonValue downloads = app.value(QLatin1String("downloads"));
    if (json::toNum(downloads) > 0) parts << fmt::numFmt(downloads) + QStringLiteral(" 次下载");
    const QJsonValue stars = app.value(QLatin1String("stars"));
    // Platforms stand in only when there are no stars, and at most two are named: Windows, macOS
    // and Linux become "Windows / macOS". With no data at all the result is empty.
    if (json::toNum(stars) > 0) {
        parts << QStringLiteral("★ ") + fmt::numFmt(stars);
    } else {
        const QStringList os = osList(app);
        if (!os.isEmpty()) parts << os.mid(0, 2).join(QStringLiteral(" / "));
    }
    return parts.join(QStringLiteral(" · "));
}

QString appRowSummary(const QJsonObject& app, bool fullSummary) {
    const QString text = json::str(app, QStringLiteral("summary")).trimmed();
    if (fullSummary) return text.isEmpty() ? QStringLiteral("暂无一句话简介") : text;
    return fmt::oneLine(text, 30);
}

int appRowSummaryLines(bool fullSummary, bool narrow) {
    return fullSummary || narrow ? 2 : 1;
}

// Ranks count from 0, so 0, 1 and 2 are the highlighted top three; a negative rank gets the plain
// colour.
QColor rankColor(int rank) {
    return rank >= 0 && rank <= 2 ? QColor::fromRgba(kRankHot) : C::ink3;
}

QString heroBadge(int index) {
    return index == 0 ? QStringLiteral("编辑精选") : QStringLiteral("精选");
}

WaterLook waterLook(const QJsonObject& app, int index) {
    WaterLook look;
    const QJsonArray cats = json::arr(app, QStringLiteral("cats"));
    if (!cats.isEmpty()) look.category = json::text(cats.first());
    look.platforms = osList(app).mid(0, 3);
    // The title's hash varies the card heights, yet a given title keeps its line count.
    look.summaryLines = 2 + fmt::hashColor(json::str(app, QStringLiteral("title"))) % 3;
    look.header = index % 3 == 0;
    // Header cards sit at 0, 3, 6 and so on, so dividing by 3 gives them successive pastels. Index
    // 3 takes pastel 1 and tilts by 0.06; index 6 takes pastel 2 and tilts by -0.06.
    look.pastel = pastel(index / 3);
    look.iconAngle = index % 2 != 0 ? 0.06 : -0.06;
    return look;
}

MiniStat miniStat(const QJsonObject& app) {
    const QJsonValue week = app.value(QLatin1String("stars_7d"));
    if (json::toNum(week) > 0) return {QStringLiteral("+") + fmt::numFmt(week) + QStringLiteral("★"), true};
    return {QStringLiteral("★ ") + fmt::numFmt(app.value(QLatin1String("stars"))), false};
}

QStringList folderIcons(const QJsonObject& category) {
    const QJsonValue raw = category.value(QLatin1String("icons"));
    QStringList candidates;
    if (raw.isArray()) {
        for (const QJsonValue& v : raw.toArray()) candidates << json::text(v);
    } else {
        // A string holds addresses separated by spaces. Repeated spaces yield empty parts, which
        // the http test below drops.
        candidates = json::text(raw).split(QLatin1Char(' '));
    }
    QStringList icons;
    for (const QString& c : std::as_const(candidates)) {
        if (!isHttp(c) || icons.contains(c)) continue;
        icons << c;
        if (icons.size() == 3) break;
    }
    return icons;
}

QStringList topUpFolderIcons(QStringList icons, const QJsonArray& index, const QString& categoryName,
                             const QString& tax) {
    // Any taxonomy other than "games" selects apps.
    const QString type = tax == QLatin1String("games") ? QStringLiteral("game") : QStringLiteral("app");
    for (const QJsonValue& v : index) {
        // Icons already in the list keep their places at the front, and a list that starts with
        // three or more is returned as it is.
        if (icons.size() >= 3) break;
        const QJsonObject app = v.toObject();
        if (json::str(app, QStringLiteral("type")) != type) continue;
        const QJsonValue cats = app.value(QLatin1String("cats"));
        if (!cats.isArray()) continue;
        bool listed = false;
        for (const QJsonValue& c : cats.toArray()) listed = listed || json::text(c) == categoryName;
        if (!listed) continue;
        const QString icon = json::str(app, QStringLiteral("icon"));
        if (isHttp(icon) && !icons.contains(icon)) icons << icon;
    }
    return icons;
}

QList<IconPlace> folderIconPlaces(QSizeF size, int count) {
    const double w = size.width();
    const double h = size.height();
    const double side = 0.22 * w;
    QList<IconPlace> places;
    for (int i = 0; i < count; ++i) {
        // The row is centred with a pitch of 0.27 of the width; 0.11 is half an icon. For width
        // 100 and three icons the left edges are 12, 39 and 66, the middle one sits higher, and
        // the angles are -0.2, 0 and 0.2.
        const double left = w / 2 - 0.11 * w + (i - (count - 1) / 2.0) * 0.27 * w;
        const double top = (i == 1 || count == 1) ? 0.13 * h : 0.19 * h;
        places.append({QRectF(left, top, side, side), count == 1 ? 0.0 : (i - 1) * 0.2});
    }
    return places;
}

QPainterPath folderOutline(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const double r = 11;
    const double tab = 0.1 * h;
    // Traced clockwise from the left edge; each arc starts where the previous segment ends. The
    // tab occupies the top tenth of the height: at 200 by 150 its top edge ends at x = 76 and
    // curves down to (90, 15), where the body's top edge begins.
    QPainterPath path(QPointF(0, r));
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    path.lineTo(0.42 * w - 8, 0);
    path.quadTo(QPointF(0.42 * w, 0), QPointF(0.42 * w + 6, tab));
    path.lineTo(w - r, tab);
    path.arcTo(QRectF(w - 2 * r, tab, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 270, -90);
    path.closeSubpath();
    return path;
}

QList<Badge> resourceBadges(const QJsonObject& app) {
    QList<Badge> badges;
    if (app.value(QLatin1String("submitted_by")).isObject())
        badges.append({Badge::Submitted, QStringLiteral("用户投稿"), 0xFFEDF3FA});
    const QJsonValue review = app.value(QLatin1String("has_review"));
    // Only a real JSON true counts; 1 or "true" gives no badge.
    if (review.isBool() && review.toBool())
        badges.append({Badge::Review, QStringLiteral("有神评"), 0xFFFFB497});
    return badges;
}

bool resourceNameOneRow(double width, int badges, bool big, double textScale) {
    if (badges <= 0) return true;
    if (big) return false;
    // Each badge asks for 74 and the title for 52, all scaled with the text: two badges need 200
    // at scale 1 and 300 at scale 1.5.
    return width >= textScale * (74.0 * badges + 52);
}

}  // namespace cards
