#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The console's apps list apart from its widgets: the list query, the paging rule, the
// quick actions of a row and how their answers change the row.
namespace admin {

// "/admin/apps?status=…&q=…&page=…", an empty search left out.
QString appsPath(const QString& status, const QString& q, int page);
// The page count of a list answer: absent is 1, fractions are cut, kept within 1..1000.
int pagesOf(const QJsonValue& answer);

enum class AppAction { Down, Up, Feature, Unfeature, Pin, Unpin, Edit, Summary, View, Web };

struct AppMenuRow {
    AppAction action;
    QString glyph;
    QString label;
};
// The seven rows of a row's action sheet, in order.
QList<AppMenuRow> appMenu(const QJsonObject& app);

// The one-key change an action sends and the toast after it; none for the other actions.
struct AppChange {
    QJsonObject body;
    QString done;
};
bool isQuickChange(AppAction action);
AppChange quickChange(AppAction action);
AppChange summaryChange(const QString& summary);

// The row after a change went through: the answer's status and summary where it gives them,
// the flag that was sent. Whether the row leaves the tab it is listed on.
struct PatchedRow {
    QJsonObject row;
    bool leavesTab = false;
};
PatchedRow patchRow(QJsonObject row, const QJsonObject& body, const QJsonObject& answer, const QString& tab);

// "12.3k 下载 · 更新于 3 天前"
QString appRowMeta(const QJsonObject& app);

}  // namespace admin
