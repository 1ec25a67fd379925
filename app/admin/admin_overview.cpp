/*
 * Derives the console home's texts, warning and tiles from the overview answer, and the sync log's
 * lines from its record. The functions change nothing and only read the JSON they are given.
 * Missing values turn into defaults such as ¥0, a count of 0 or 暂无记录, so a partial answer still
 * gives something to show.
 */
#include "admin/admin_overview.h"

#include "core/fmt.h"
#include "core/json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace admin {

QString money(const QJsonValue& amount) {
    const double value = json::toNum(amount, 0);
    // Infinity and NaN have to be caught first: fmod() gives NaN for both, and they would fall
    // through to the two-decimal form.
    if (!std::isfinite(value)) return QStringLiteral("¥0");
    // Adding 0.0 turns negative zero into plain zero, so it prints as ¥0 and not ¥-0.
    if (std::fmod(value, 1.0) == 0) return QStringLiteral("¥") + QString::number(value + 0.0, 'f', 0);
    return QStringLiteral("¥") + fmt::fixed2(value);
}

QString figure(const QJsonObject& overview, const QString& key) {
    return json::text(overview.value(key), QStringLiteral("0"));
}

bool needsPayWarning(const QJsonObject& overview) {
    return json::arr(overview, QStringLiteral("pay_channels")).isEmpty();
}

std::optional<QString> donationLine(const QJsonObject& overview) {
    // The total decides, not the month: a month of 0 with a total of 50 still shows the line.
    if (json::num(overview, QStringLiteral("donate_total")) <= 0) return std::nullopt;
    return QStringLiteral("其中赞赏：本月 ") + money(overview.value(QStringLiteral("donate_month"))) +
           QStringLiteral(" · 累计 ") + money(overview.value(QStringLiteral("donate_total")));
}

bool isOwner(const QJsonObject& overview) {
    const QJsonValue owner = overview.value(QStringLiteral("owner"));
    // An absent, null or non-bool value, such as the number 0, counts as owner.
    return !(owner.isBool() && !owner.toBool());
}

QList<HomeTile> homeTiles(const QJsonObject& overview) {
    const auto count = [&](const char* key) {
        // The clamp works on 64 bits before the cast, so a huge figure cannot wrap in int: -3
        // gives 0 and 5000000 gives 1000000.
        return int(std::clamp<qint64>(json::integer(overview, QLatin1String(key)), 0, 1000000));
    };
    QList<HomeTile> tiles = {
        {QStringLiteral("box"), QStringLiteral("投稿审核"), count("subs_pending"), Screen::Subs},
        {QStringLiteral("shield"), QStringLiteral("举报处理"), count("reports"), Screen::Reports},
        {QStringLiteral("code"), QStringLiteral("GitHub 数据同步"), 0, std::nullopt},
        {QStringLiteral("rocket"), QStringLiteral("失效反馈"), count("broken"), Screen::Broken},
        {QStringLiteral("trophy"), QStringLiteral("会员订单"), 0, Screen::Orders},
    };
    if (isOwner(overview))
        tiles.append({QStringLiteral("pen"), QStringLiteral("运营设置"), 0, Screen::Settings});
    return tiles;
}

SyncLog syncLogOf(const QJsonValue& record) {
    // toObject() gives an empty object for any other kind of value, and the defaults below then
    // fill both lines and leave no rows.
    const QJsonObject log = record.toObject();
    SyncLog out;
    const QJsonValue time = log.value(QStringLiteral("time"));
    const bool noTime = time.isUndefined() || time.isNull();
    out.lastLine = QStringLiteral("上次同步 ") + (noTime ? QStringLiteral("暂无记录") : json::text(time));
    const auto n = [&](const char* key) {
        return json::text(log.value(QLatin1String(key)), QStringLiteral("0"));
    };
    out.countsLine = QStringLiteral("成功 ") + n("ok") + QStringLiteral(" · 失败 ") + n("fail") +
                     QStringLiteral(" · 未匹配仓库 ") + n("no_repo");
    for (const QJsonValue& item : json::arr(log, QStringLiteral("errors"))) {
        if (!item.isObject()) continue;
        const QJsonObject e = item.toObject();
        QString title = json::str(e, QStringLiteral("title"));
        // An empty string counts as missing: the title gives way to the repo, and that to a fixed
        // word, so a row always has a name.
        if (title.isEmpty()) title = json::str(e, QStringLiteral("repo"));
        if (title.isEmpty()) title = QStringLiteral("项目");
        QString reason = json::str(e, QStringLiteral("reason"));
        if (reason.isEmpty()) reason = QStringLiteral("未记录原因");
        out.rows.append({title, reason});
    }
    return out;
}

}  // namespace admin
