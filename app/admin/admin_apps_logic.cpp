/*
 * Holds the rules of the apps list apart from its widgets. appMenu offers for each on/off state
 * the action that reverses it, quickChange supplies the body to send, and patchRow merges body and
 * answer into the row, so the next menu offers the opposite. Flags are sent as 1 or 0 but are kept
 * in rows as booleans, and both appMenu and patchRow depend on that difference.
 */
#include "admin/admin_apps_logic.h"

#include "core/fmt.h"
#include "core/json.h"
#include "core/qs.h"

#include <algorithm>

namespace admin {

QString appsPath(const QString& status, const QString& q, int page) {
    return QStringLiteral("/admin/apps") + qs({{QStringLiteral("status"), status},
                                               {QStringLiteral("q"), q},
                                               {QStringLiteral("page"), QString::number(page)}});
}

// A missing or null count means a single page. Others are held to 1 to 1000, so 0 becomes 1 and
// 5000 becomes 1000, which bounds the loop in AdminAppsPage::_load.
int pagesOf(const QJsonValue& answer) {
    const QJsonValue pages = answer.toObject().value(QStringLiteral("pages"));
    if (pages.isUndefined() || pages.isNull()) return 1;
    // Clamped while still 64 bits wide, so the narrowing to int cannot overflow.
    return int(std::clamp<qint64>(json::toInt(pages, 1), 1, 1000));
}

QList<AppMenuRow> appMenu(const QJsonObject& app) {
    // Only a JSON true is on; a flag that is missing or stored as 1 would offer the switch-on
    // action.
    const auto flag = [&](const char* key) { return app.value(QLatin1String(key)) == QJsonValue(true); };
    QList<AppMenuRow> rows;
    // Any other status, "pending" included, offers publishing.
    if (json::str(app, QStringLiteral("status")) == QLatin1String("publish"))
        rows.append({AppAction::Down, QStringLiteral("shield"), QStringLiteral("下架（转为草稿）")});
    else
        rows.append({AppAction::Up, QStringLiteral("rocket"), QStringLiteral("上架")});
    if (flag("featured"))
        rows.append({AppAction::Unfeature, QStringLiteral("star"), QStringLiteral("取消编辑精选")});
    else
        rows.append(
            {AppAction::Feature, QStringLiteral("star"), QStringLiteral("设为编辑精选（首页今日推荐）")});
    if (flag("pinned"))
        rows.append({AppAction::Unpin, QStringLiteral("trophy"), QStringLiteral("取消置顶应用")});
    else
        rows.append(
            {AppAction::Pin, QStringLiteral("trophy"), QStringLiteral("置顶应用（网站与 APP 优先显示）")});
    rows.append({AppAction::Edit, QStringLiteral("pen"), QStringLiteral("编辑全部应用内容")});
    rows.append({AppAction::Summary, QStringLiteral("pen"), QStringLiteral("修改一句话简介")});
    rows.append({AppAction::View, QStringLiteral("eye"), QStringLiteral("在 APP 里查看")});
    rows.append(
        {AppAction::Web, QStringLiteral("globe"), QStringLiteral("去网站后台编辑（图标、截图、下载链接）")});
    return rows;
}

// Has to name the same actions as quickChange: one listed only here would make _set post an empty
// change.
bool isQuickChange(AppAction action) {
    switch (action) {
        case AppAction::Down:
        case AppAction::Up:
        case AppAction::Feature:
        case AppAction::Unfeature:
        case AppAction::Pin:
        case AppAction::Unpin:
            return true;
        default:
            return false;
    }
}

AppChange quickChange(AppAction action) {
    switch (action) {
        case AppAction::Down:
            return {{{"status", "draft"}}, QStringLiteral("已下架")};
        case AppAction::Up:
            return {{{"status", "publish"}}, QStringLiteral("已上架")};
        case AppAction::Feature:
            // The number matters: patchRow compares with 1, and a JSON true would not equal it.
            return {{{"featured", 1}}, QStringLiteral("已设为精选")};
        case AppAction::Unfeature:
            return {{{"featured", 0}}, QStringLiteral("已取消精选")};
        case AppAction::Pin:
            return {{{"pinned", 1}}, QStringLiteral("已置顶应用")};
        case AppAction::Unpin:
            return {{{"pinned", 0}}, QStringLiteral("已取消置顶")};
        default:
            return {};
    }
}

AppChange summaryChange(const QString& summary) {
    return {{{"summary", summary}}, QStringLiteral("已保存")};
}

PatchedRow patchRow(QJsonObject row, const QJsonObject& body, const QJsonObject& answer, const QString& tab) {
    PatchedRow out;
    // A partial answer changes only what it gives.
    for (const char* key : {"status", "summary"}) {
        // Status and summary come from the answer, not from what was sent, so the row shows what
        // the server reports. A key the answer lacks keeps its old value.
        const QJsonValue v = answer.value(QLatin1String(key));
        if (!v.isUndefined()) row.insert(QLatin1String(key), v);
    }
    // Flags come from the body instead, and only those that were sent: {"pinned": 0} sets pinned
    // to false and leaves featured alone.
    for (const char* key : {"featured", "pinned"})
        if (body.contains(QLatin1String(key)))
            row.insert(QLatin1String(key), body.value(QLatin1String(key)) == QJsonValue(1));
    // The row leaves only if this change sent a status and the answer gives one that differs from
    // the tab. On "draft", an answer of "publish" removes it; a summary change does not, whatever
    // status comes back.
    out.leavesTab = body.contains(QStringLiteral("status")) && answer.contains(QStringLiteral("status")) &&
                    json::str(answer, QStringLiteral("status")) != tab;
    out.row = row;
    return out;
}

QString appRowMeta(const QJsonObject& app) {
    return fmt::numFmt(app.value(QStringLiteral("downloads"))) + QStringLiteral(" 下载 · 更新于 ") +
           fmt::ago(json::str(app, QStringLiteral("modified")));
}

}  // namespace admin
