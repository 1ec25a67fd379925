#pragma once

#include "core/theme.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The rules behind the catalogue cards, kept apart from the widgets so they can be
// checked on their own. Colours that follow the palette are read from C when asked.
namespace cards {

inline constexpr QRgb kPastels[6] = {0xFFFFE9A8, 0xFFC9F4E6, 0xFFDCEBFF, 0xFFFFD6CF, 0xFFE3D9FF, 0xFFF7F0C6};
inline constexpr QRgb kFolderColors[6] = {0xFF3D8BFF, 0xFFFFB628, 0xFF00BFA6,
                                          0xFFFF7A6B, 0xFF9B7BFF, 0xFF4DB6FF};
inline constexpr QRgb kRankHot = C::kCoral;
inline constexpr QRgb kGrowth = C::kTeal;
inline constexpr int kAppRowWide = 440;

// The non-negative remainder of a position by 6.
int mod6(qint64 index);
QRgb pastel(qint64 index);
QRgb folderColor(qint64 index);

// --- platforms ---
// The display names of an app's "os" keys, in order; keys without a name are dropped.
QStringList osList(const QJsonObject& app);
// "" for a key without a display name.
QString osName(const QString& key);
QString osChipLabel(const QString& os);
QColor osChipColor(const QString& os);
// The glyph name of a platform tile: window, laptop, terminal, android, phone, globe,
// puzzle or devices.
QString osGlyph(const QString& key);
QRgb osTileColor(const QString& key);
QString osTileLabel(const QJsonObject& platform);

// --- AppRow ---
bool appRowNarrow(int width);
QString appRowStats(const QJsonObject& app, const QString& mode,
                    const QDateTime& now = QDateTime::currentDateTimeUtc());
QString appRowSummary(const QJsonObject& app, bool fullSummary);
int appRowSummaryLines(bool fullSummary, bool narrow);
QColor rankColor(int rank);

// --- HeroCard, WaterCard, MiniCard ---
QString heroBadge(int index);

struct WaterLook {
    bool header = false;
    QRgb pastel = 0;
    int summaryLines = 2;
    QString category;       // "" for none
    QStringList platforms;  // at most three names
    double iconAngle = 0;   // radians, of the header icon
};
WaterLook waterLook(const QJsonObject& app, int index);

struct MiniStat {
    QString text;
    bool growth = false;  // the week's new stars rather than the total
};
MiniStat miniStat(const QJsonObject& app);

// --- FolderTile ---
// The category's own icon addresses: http ones, first occurrence wins, at most 3.
QStringList folderIcons(const QJsonObject& category);
// Fills `icons` up to 3 from the catalogue index: apps of the taxonomy listed in the
// category, in index order.
QStringList topUpFolderIcons(QStringList icons, const QJsonArray& index, const QString& categoryName,
                             const QString& tax);

struct IconPlace {
    QRectF rect;
    double angle = 0;  // radians, about the rectangle's centre
};
QList<IconPlace> folderIconPlaces(QSizeF size, int count);
// The folder with its raised tab on the left of the top edge.
QPainterPath folderOutline(QSizeF size);

// --- ResourceName ---
struct Badge {
    enum Kind { Submitted, Review };
    Kind kind;
    QString text;
    QRgb fill;
};
QList<Badge> resourceBadges(const QJsonObject& app);
// The small form keeps title and badges on one row when the width allows it.
bool resourceNameOneRow(double width, int badges, bool big, double textScale = 1.0);

}  // namespace cards
