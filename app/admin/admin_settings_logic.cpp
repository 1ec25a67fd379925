/*
 * Turns settings values into field texts and switch states, assembles the two request bodies, and
 * words the notes and the sync card, all without widgets or stored state. The settings split into
 * two bodies: textKeys and the two switches go into settingsBody; the mode, donation list and
 * scrolling notices go into opsBody.
 */
#include "admin/admin_settings_logic.h"

#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace admin::settings {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A key missing here is not sent by settingsBody.
const QStringList& textKeys() {
    static const QStringList keys = {
        "notice",
        "free_fast",
        "price_month",
        "price_quarter",
        "price_year",
        "app_version",
        "app_url",
        "app_notes",
        "app_min",
        "windows_version",
        "windows_url",
        "windows_installer_url",
        "windows_installer_sha256",
        "windows_notes",
        "windows_min",
        "windows_sha256",
        "featured_ids",
        "home_featured_count",
        "home_latest_count",
        "home_categories_count",
        "home_downloads_count",
        "home_stars_count",
        "home_rising_count",
        "home_projects_count",
        "home_articles_count",
        "ai_guest_daily",
        "ai_user_daily",
        "mirror_lines",
        "mirror_blocklist",
    };
    return keys;
}

// Lists and objects become compact JSON on one line: an array of 3 and 5 shows as [3,5].
QString fieldText(const QJsonValue& value) {
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return json::text(value);
}

// On for true, 1 and "1"; the number 2, the text "true" and null are off.
bool switchOn(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() == 1;
    return value.isString() && value.toString() == u"1";
}

QJsonObject settingsBody(const QMap<QString, QString>& texts, bool registerOpen, bool mirrorAuto) {
    QJsonObject body;
    // Goes by the key list and not by the map: a key absent from the map is sent as an empty text,
    // and an unknown key in the map is left out.
    for (const QString& key : textKeys()) {
        body.insert(key, texts.value(key).trimmed());
    }
    body.insert(QStringLiteral("register_open"), registerOpen ? 1 : 0);
    body.insert(QStringLiteral("mirror_auto"), mirrorAuto ? 1 : 0);
    return body;
}

QJsonObject opsBody(const QString& mode, const QString& donateItems, const QString& notices) {
    // Unlike settingsBody, sends the texts untrimmed.
    return QJsonObject{{"mode", mode}, {"donate_items", donateItems}, {"notices", notices}};
}

QString modeNote(const QString& mode) {
    if (mode == u"off") return QStringLiteral("不收费，APP 不显示任何付款入口");
    if (mode == u"vip") return QStringLiteral("网盘下载每天免费几次，超出需开会员");
    // Any mode other than "off" and "vip" gets the donation text, an unknown or empty one
    // included.
    return QStringLiteral("网盘下载不限次数，「我的」里显示「支持Brivane」，用户自愿打赏");
}

// The input has whole seconds, so the milliseconds read .000.
QString localStamp(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

SyncCard syncCard(const QJsonObject& lastSync, qint64 nextSync) {
    SyncCard card;
    if (lastSync.isEmpty()) {
        card.summary = QStringLiteral("尚未执行· 新项目发布时立即同步，全量数据每周同步");
    } else {
        // A missing or null count reads as "0", so the summary has no holes.
        const auto count = [&lastSync](const char* key) {
            const QJsonValue v = lastSync.value(QLatin1String(key));
            return v.isUndefined() || v.isNull() ? QStringLiteral("0") : json::text(v);
        };
        card.summary = QStringLiteral("上次：") +
                       json::str(lastSync, QStringLiteral("time"), QStringLiteral("-")) +
                       QStringLiteral("  成功 ") + count("ok") + QStringLiteral("  失败 ") + count("fail") +
                       QStringLiteral("  未匹配 ") + count("no_repo");
    }
    // Zero or a negative time leaves this line empty, and the page then adds no label.
    if (nextSync > 0) card.next = QStringLiteral("下次全量：") + localStamp(nextSync);
    // The error text depends on the fail count alone; errors listed beside a count of 0 are not
    // shown.
    if (json::integer(lastSync, QStringLiteral("fail")) > 0) {
        const QJsonArray errors = json::arr(lastSync, QStringLiteral("errors"));
        if (errors.isEmpty()) {
            card.error = QStringLiteral("同步失败的项目会继续使用上次成功数据。");
        } else {
            // The console's sync log names a failed app the same way.
            const QJsonObject first = errors.first().toObject();
            // The name falls back from title to repo to a general word. An entry with only the
            // repo "a/b" is shown as "a/b" with the text for an unrecorded reason, and one that is
            // not an object gets both fallbacks.
            QString title = json::str(first, QStringLiteral("title"));
            if (title.isEmpty()) title = json::str(first, QStringLiteral("repo"));
            if (title.isEmpty()) title = QStringLiteral("项目");
            QString reason = json::str(first, QStringLiteral("reason"));
            if (reason.isEmpty()) reason = QStringLiteral("未记录原因");
            card.error = QStringLiteral("最近失败：") + title + QStringLiteral(" · ") + reason +
                         QStringLiteral("\n已继续使用上次成功数据。");
        }
    }
    return card;
}

QString linesSummary(qint64 total, qint64 found) {
    return QStringLiteral("当前共 %1 条，其中自动发现 %2 条。修改后服务器立即下发，不需要重新打包 APP。")
        .arg(total)
        .arg(found);
}

}  // namespace admin::settings
