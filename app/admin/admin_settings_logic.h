#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

// The store owner's operations settings, apart from their screen: the keys, how answered
// values read, the bodies of a save and the texts of the GitHub sync card.
namespace admin::settings {

// The 29 text settings of "/admin/settings", in the order of the request body.
const QStringList& textKeys();

// What a field shows of an answered value: 5.0 gives "5", absent and null give "".
QString fieldText(const QJsonValue& value);
// A switch is on for true, 1 and "1".
bool switchOn(const QJsonValue& value);

// The settings body: every text setting trimmed (one `texts` lacks is sent as ""), the
// switches as 1 or 0.
QJsonObject settingsBody(const QMap<QString, QString>& texts, bool registerOpen, bool mirrorAuto);
// The operations body; its texts go as they are.
QJsonObject opsBody(const QString& mode, const QString& donateItems, const QString& notices);

// The explanation under the monetisation selector.
QString modeNote(const QString& mode);

// The GitHub sync card of the lines section.
struct SyncCard {
    QString summary;
    QString next;   // "" when no full sync is planned
    QString error;  // "" when nothing failed
};
SyncCard syncCard(const QJsonObject& lastSync, qint64 nextSync);
// "YYYY-MM-DD HH:MM:SS.mmm" in local time.
QString localStamp(qint64 secondsSinceEpoch);

// "当前共 <n> 条，其中自动发现 <m> 条。…"
QString linesSummary(qint64 total, qint64 found);

}  // namespace admin::settings
