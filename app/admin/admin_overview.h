#pragma once

#include "admin/admin_screens.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// What the console home makes of the overview answer, apart from its widgets.
namespace admin {

// "¥30" for a whole amount, else two decimals ("¥12.50"); absent counts as 0.
QString money(const QJsonValue& amount);

// An integer figure as shown: its text form, "0" when absent.
QString figure(const QJsonObject& overview, const QString& key);

// Only an empty or absent list of payment channels shows the warning.
bool needsPayWarning(const QJsonObject& overview);
// "其中赞赏：本月 ¥… · 累计 ¥…", or none while no donation came in.
std::optional<QString> donationLine(const QJsonObject& overview);
// Only an explicit false hides the operations settings.
bool isOwner(const QJsonObject& overview);

struct HomeTile {
    QString glyph;
    QString label;
    int count = 0;
    // None: the sync sheet.
    std::optional<Screen> screen;
};
// The management tiles, in order.
QList<HomeTile> homeTiles(const QJsonObject& overview);

// The log of the server's last GitHub sync (SyncLogRecord).
struct SyncLogRow {
    QString title;
    QString reason;
};
struct SyncLog {
    QString lastLine;    // "上次同步 …"
    QString countsLine;  // "成功 … · 失败 … · 未匹配仓库 …"
    QList<SyncLogRow> rows;
};
// Anything that is not a map reads as an empty log.
SyncLog syncLogOf(const QJsonValue& record);

}  // namespace admin
