#pragma once

#include "core/theme.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// The rules of the specials, apart from their screens.
namespace specials {

inline constexpr QRgb kDefaultColor = C::kBlue;

// The special's "color" ("#" and six hex digits, the "#" optional), else the default blue.
QColor spColor(const QJsonObject& special);
// `color` moved `t` of the way (0 … 1) towards `to`.
QColor mix(const QColor& color, const QColor& to, double t);

bool isAi(const QJsonObject& special);
// The special's apps that are maps, in its order.
QList<QJsonObject> apps(const QJsonObject& special);
// The distinct topic texts of an AI special's apps, in order of first appearance; none for
// any other special.
QStringList topics(const QJsonObject& special);
// The selected topic while it is one of the topics, else "" (all).
QString effectiveTopic(const QStringList& topics, const QString& selected);
QList<QJsonObject> shownApps(const QJsonObject& special, const QString& topic);

// The card's icon tiles (the first three "icons") and the hero's (each app's non-empty
// "icon", or the special's "icons" when it has no apps; the first four).
QStringList cardIcons(const QJsonObject& special);
QStringList heroIcons(const QJsonObject& special);

struct TilePlace {
    double top;    // from the top edge
    double right;  // from the right edge
    double angle;  // radians
};
TilePlace cardTile(int i);
TilePlace heroTile(int n, double topInset = 0);

// "12 款" on the card ("count", 0 when absent); "专题 · 12 款" on the page ("count",
// else the number of apps).
QString cardCount(const QJsonObject& special);
QString pageCount(const QJsonObject& special);

// Columns of the grid of all specials at a view width.
int gridColumns(int width);

}  // namespace specials
