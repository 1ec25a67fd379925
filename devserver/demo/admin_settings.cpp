// The store owner's operations settings in the demo backend: GET and POST
// "/admin/settings" and "/admin/ops", for the owner only. Saved values take effect at
// once: the update offer and the public switches of GET "/config", the plans' prices of
// "/vip", the free netdisk links a day, the AI allowances, whether registration is open,
// and the home's rolling notices and section sizes (announced to the next sync).
#include "demo/admin_settings.h"

#include "demo/admin.h"
#include "demo/ai.h"
#include "demo/catalog.h"
#include "demo/update.h"
#include "demo/vip.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dev {

// The single place that spells the storage key. It is written with a dot, unlike the area's own
// name "admin_settings" below.
AdminSettingsDemo& adminSettingsOf(DemoState& state) {
    return *state.area<AdminSettingsDemo>(QStringLiteral("admin.settings"));
}

// Takes the lock itself. The mutex is recursive, so a caller that already holds it may call this
// too.
bool isOwner(DemoState& state, qint64 userId) {
    std::lock_guard g(state.mutex());
    // ownerId stays 0 when seed() finds no administrator account. Without the test for 0, a user
    // id of 0 would then count as the owner.
    return userId != 0 && adminSettingsOf(state).ownerId == userId;
}

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// Home sections and the setting that sizes each.
struct HomeSize {
    // The section is the array's name in the home JSON, the key is the setting's name in the
    // texts. Seeding, checking, saving, answering and trimming all loop over this table, so a new
    // section needs a row here and a label in kLabels.
    const char* section;
    const char* key;
    int initial;
};
constexpr HomeSize kHomeSizes[] = {
    {"featured", "home_featured_count", 4},     {"latest", "home_latest_count", 6},
    {"categories", "home_categories_count", 8}, {"top_downloads", "home_downloads_count", 5},
    {"top_stars", "home_stars_count", 8},       {"rising", "home_rising_count", 8},
    {"projects", "home_projects_count", 6},     {"articles", "home_articles_count", 6},
};
// The largest size a save accepts: 20 passes, 21 is refused. The refusal's text prints this
// constant, so the two stay in step.
constexpr int kMaxHomeSize = 20;
// Lines the backend finds by itself each day while its public pool is kept up.
constexpr int kAutoLines = 18;

// The names the settings page gives the values, for the refusals.
struct Label {
    const char* key;
    const char* name;
};
constexpr Label kLabels[] = {
    {"free_fast", "每天免费高速下载次数"},
    {"price_month", "月度价格"},
    {"price_quarter", "季度价格"},
    {"price_year", "年度价格"},
    {"app_url", "安装包下载地址"},
    {"windows_url", "Windows x64 完整 ZIP 地址"},
    {"windows_installer_url", "Windows EXE 安装版地址"},
    {"windows_installer_sha256", "Windows EXE SHA256"},
    {"windows_sha256", "Windows ZIP SHA256"},
    {"ai_guest_daily", "AI 游客每日次数"},
    {"ai_user_daily", "AI 登录用户每日次数"},
    {"home_featured_count", "编辑精选"},
    {"home_latest_count", "新上架"},
    {"home_categories_count", "应用类"},
    {"home_downloads_count", "下载排行"},
    {"home_stars_count", "热门收藏"},
    {"home_rising_count", "本周涨星"},
    {"home_projects_count", "项目类"},
    {"home_articles_count", "社区精选"},
};

// A key without a label comes back as itself, so a refusal still names the setting.
QString labelOf(const QString& key) {
    for (const Label& l : kLabels)
        if (key == QLatin1String(l.key)) return QString::fromUtf8(l.name);
    return key;
}

// Brings strings and numbers to trimmed text, so the checks deal with one form whether the page
// sends 98 or "98". Booleans, null, arrays and objects become empty text.
QString fromValue(const QJsonValue& v) {
    if (v.isString()) return v.toString().trimmed();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64 so that they print as plain digits: 250000 stays
        // "250000", which the digit pattern of countOf() needs, and 9.9 stays "9.9".
        return d == std::trunc(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    return {};
}

// A whole number of at least 0, "" for none; nothing when the text is not one.
std::optional<int> countOf(const QString& text, bool& ok) {
    ok = true;
    if (text.isEmpty()) return std::nullopt;
    // Six digits at most keep toInt() within range. "20" gives 20, while "-1", "2.5" and "1234567"
    // clear ok. Empty text also yields no number but leaves ok set, so callers have to look at
    // both results.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    ok = digits.match(text).hasMatch();
    return ok ? std::optional<int>(text.toInt()) : std::nullopt;
}

// Accepts up to five digits before the point and two after it, and more than zero: "9.9" passes,
// "0.00", "9.999" and "" do not.
bool isPrice(const QString& text) {
    static const QRegularExpression money(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,2})?$"));
    return money.match(text).hasMatch() && text.toDouble() > 0;
}

// Only the scheme is checked. Empty text passes, because it clears the address and because a key
// the request left out reads as empty too.
bool isWebAddress(const QString& text) {
    return text.isEmpty() || text.startsWith(QLatin1String("https://")) ||
           text.startsWith(QLatin1String("http://"));
}

// 64 hex digits in either case, or empty for no digest. saveSettings() lowers the case when it
// stores the value.
bool isDigest(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return text.isEmpty() || hex.match(text).hasMatch();
}

// Reads a switch sent as a boolean, a number or text. Text other than "1" and "true" means off. A
// missing key, null, array or object gives def, which lets a partial save keep the current state.
bool switchOf(const QJsonValue& v, bool def) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) return v.toString() == QLatin1String("1") || v.toString() == QLatin1String("true");
    return def;
}

// Whole prices have no decimals and others have two: 98 gives "98", 9.9 gives "9.90".
QString priceText(double yuan) {
    return QString::number(yuan, 'f', yuan == std::trunc(yuan) ? 0 : 2);
}

// Counts the lines that are not blank, each comparison adding 0 or 1: "a\n\nb" gives 2.
int lineCount(const QString& text) {
    int n = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) n += !line.trimmed().isEmpty();
    return n;
}

// Joins the catalogue's notices into the one-per-line text that the ops page edits, for the time
// before the owner has saved any.
QString snapshotNotices(DemoState& st) {
    QStringList lines;
    for (const QJsonValue& v : catalogOf(st).home().value(QLatin1String("notices")).toArray())
        lines << v.toString();
    return lines.join(QLatin1Char('\n'));
}

// Gives the area its starting values. It sets only what AdminSettingsDemo holds; prices, AI
// allowances and the Windows offer start in their own areas.
void seed(DemoState& st, AdminSettingsDemo& a) {
    // The account has to exist by now. Without it ownerId stays 0 and ownerOnly() turns everyone
    // away.
    if (const auto owner = st.findUser(QString::fromLatin1(kDemoAdmin))) a.ownerId = owner->id;
    a.texts = QJsonObject{
        {"notice", QStringLiteral("元旦假期下载线路扩容，高峰期也能满速下载")},
        {"app_version", "2.1.3"},
        {"app_url", "https://dl.brivane.demo/android/Brivane-2.1.3.apk"},
        {"app_notes", QStringLiteral("新增「下载加速」线路自动测速\n修复部分机型上闪退的问题")},
        {"app_min", ""},
        {"featured_ids", "1137,1042,1180"},
        {"mirror_lines", QStringLiteral("开源集 CDN|https://cdn.brivane.demo/{url}|1|1\n"
                                        "开源集 教育网|https://edu.brivane.demo/{url}|1|1\n"
                                        "GhProxy 主线（推荐）|https://ghproxy.net/{url}|1|1")},
        {"mirror_blocklist", "gh.llkk.cc\ncdn.jsdmirror.com"},
    };
    // Sizes are stored as text like the other entries, so that an empty one can stand for "no
    // limit".
    for (const HomeSize& h : kHomeSizes) a.texts.insert(QLatin1String(h.key), QString::number(h.initial));
    a.donateItems = QStringLiteral(
        "☕|一杯咖啡|9.9\n🧋|来杯奶茶|15\n🍱|管一顿午饭|30\n🎁|年度大礼包|"
        "50");

    // The next full GitHub sync is next Monday's.
    const QDateTime now = QDateTime::currentDateTime();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the step is 7 days on a Monday, 5 on
    // a Wednesday and 1 on a Sunday. It never lands on today.
    QDate monday = now.date().addDays(8 - now.date().dayOfWeek());
    a.githubNextSync = QDateTime(monday, QTime(3, 0)).toSecsSinceEpoch();
}

// "6" becomes the number 6, while an empty size stays the empty string.
QJsonValue countValue(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // The site answers counts as numbers, and the counts it never checked as they came.
    return ok ? QJsonValue(double(n)) : QJsonValue(text);
}

// Collects the whole settings page from four areas. The caller holds the lock, so the values
// belong to one moment.
QJsonObject settingsRecord(DemoState& st) {
    AdminSettingsDemo& a = adminSettingsOf(st);
    const UpdateDemo& u = updateOf(st);
    const VipDemo& vip = vipOf(st);
    const AiDemo& ai = aiDemoOf(st);
    // Starts from a copy of the texts. The loop below then replaces the sizes in the copy with
    // numbers, and the stored texts stay as they were.
    QJsonObject r = a.texts;
    for (const HomeSize& h : kHomeSizes)
        r.insert(QLatin1String(h.key), countValue(a.texts.value(QLatin1String(h.key)).toString()));
    r.insert("free_fast", double(vip.freeFast));
    r.insert("price_month", vip.priceMonth);
    r.insert("price_quarter", vip.priceQuarter);
    r.insert("price_year", vip.priceYear);
    r.insert("windows_version", u.latest);
    r.insert("windows_min", u.minimum);
    r.insert("windows_url", u.url);
    r.insert("windows_sha256", u.sha256);
    r.insert("windows_installer_url", u.installerUrl);
    r.insert("windows_installer_sha256", u.installerSha256);
    r.insert("windows_notes", u.notes);
    r.insert("ai_guest_daily", double(ai.guestDaily));
    r.insert("ai_user_daily", double(ai.userDaily));
    r.insert("register_open", a.registerOpen);
    r.insert("mirror_auto", a.mirrorAuto);
    // The totals are derived on each call and not stored. The three seeded lines and the 18
    // automatic ones give 21; with mirrorAuto off the total is 3.
    const int manual = lineCount(a.texts.value(QLatin1String("mirror_lines")).toString());
    const int found = a.mirrorAuto ? kAutoLines : 0;
    r.insert("mirror_total", manual + found);
    r.insert("mirror_auto_count", found);
    r.insert("github_last_sync", adminOf(st).lastSync);
    r.insert("github_next_sync", double(a.githubNextSync));
    return r;
}

// Checks every value first, so a refused save changes nothing.
Response saveSettings(DemoState& st, const Request& req) {
    const QJsonValue parsed = req.json();
    if (!parsed.isObject()) return Response::error(400, QStringLiteral("设置格式不对"));
    const QJsonObject body = parsed.toObject();
    QJsonObject t;
    // From here on t holds text only, with the same keys as the body. A key sent as null is still
    // present, as empty text, so it clears a free text instead of being skipped.
    for (auto it = body.begin(); it != body.end(); ++it) t.insert(it.key(), fromValue(it.value()));
    const auto has = [&t](const char* key) { return t.contains(QLatin1String(key)); };
    const auto value = [&t](const char* key) { return t.value(QLatin1String(key)).toString(); };

    for (const char* key : {"free_fast", "ai_guest_daily", "ai_user_daily"}) {
        bool ok = true;
        // An absent key is fine, but a present one needs a number. countOf() returns nothing for
        // empty text, so "" is refused here although the home sizes below allow it.
        if (has(key) && (!countOf(value(key), ok) || !ok))
            return Response::error(400, QStringLiteral("「%1」要填整数").arg(labelOf(QLatin1String(key))));
    }
    for (const HomeSize& h : kHomeSizes) {
        bool ok = true;
        // An absent key reads as empty text and passes. An empty size is also valid when sent: it
        // lifts the limit for that section.
        const std::optional<int> n = countOf(value(h.key), ok);
        if (!ok || (n && *n > kMaxHomeSize))
            return Response::error(400, QStringLiteral("「%1」要填 0–%2 的整数")
                                            .arg(labelOf(QLatin1String(h.key)))
                                            .arg(kMaxHomeSize));
    }
    for (const char* key : {"price_month", "price_quarter", "price_year"})
        if (has(key) && !isPrice(value(key)))
            return Response::error(
                400, QStringLiteral("「%1」要填大于 0 的金额").arg(labelOf(QLatin1String(key))));
    // No test for presence is needed in this loop and the next, since both checks accept the empty
    // text of an absent key.
    for (const char* key : {"app_url", "windows_url", "windows_installer_url"})
        if (!isWebAddress(value(key)))
            return Response::error(
                400, QStringLiteral("「%1」要以 http:// 或 https:// 开头").arg(labelOf(QLatin1String(key))));
    for (const char* key : {"windows_sha256", "windows_installer_sha256"})
        if (!isDigest(value(key)))
            return Response::error(400,
                                   QStringLiteral("「%1」要填 64 位校验值").arg(labelOf(QLatin1String(key))));

    // The lock is taken only after the last refusal. From here each step succeeds, so the save is
    // applied as a whole, and the answer below is built under the same lock.
    Locked g(st.mutex());
    AdminSettingsDemo& a = adminSettingsOf(st);
    UpdateDemo& u = updateOf(st);
    VipDemo& vip = vipOf(st);
    AiDemo& ai = aiDemoOf(st);
    // Each key is written only when the request carried it, so a page may send just the fields it
    // changed.
    for (const char* key : {"notice", "app_version", "app_url", "app_notes", "app_min", "featured_ids",
                            "mirror_lines", "mirror_blocklist"})
        if (has(key)) a.texts.insert(QLatin1String(key), value(key));
    for (const HomeSize& h : kHomeSizes)
        if (has(h.key)) a.texts.insert(QLatin1String(h.key), value(h.key));
    if (has("free_fast")) vip.freeFast = value("free_fast").toInt();
    if (has("price_month")) vip.priceMonth = value("price_month").toDouble();
    if (has("price_quarter")) vip.priceQuarter = value("price_quarter").toDouble();
    if (has("price_year")) vip.priceYear = value("price_year").toDouble();
    if (has("ai_guest_daily")) ai.guestDaily = value("ai_guest_daily").toInt();
    if (has("ai_user_daily")) ai.userDaily = value("ai_user_daily").toInt();
    // The package is dropped only when the version really differs. Saving the whole form again
    // with the same version keeps it.
    if (has("windows_version") && value("windows_version") != u.latest) {
        u.latest = value("windows_version");
        u.package.clear();
    }
    if (has("windows_min")) u.minimum = value("windows_min");
    if (has("windows_url")) u.url = value("windows_url");
    if (has("windows_sha256")) u.sha256 = value("windows_sha256").toLower();
    if (has("windows_installer_url")) u.installerUrl = value("windows_installer_url");
    if (has("windows_installer_sha256")) u.installerSha256 = value("windows_installer_sha256").toLower();
    if (has("windows_notes")) u.notes = value("windows_notes");
    // The switches are read from body and not from t, because fromValue() turns a boolean into
    // empty text. The current value is the default when the key is missing.
    a.registerOpen = switchOf(body.value(QLatin1String("register_open")), a.registerOpen);
    a.mirrorAuto = switchOf(body.value(QLatin1String("mirror_auto")), a.mirrorAuto);
    // Runs on every accepted save, whichever keys it carried.
    catalogOf(st).markHomeChanged();
    return Response::json(settingsRecord(st));
}

QJsonObject opsRecord(DemoState& st) {
    AdminSettingsDemo& a = adminSettingsOf(st);
    // Until the owner saves notices, the optional is unset and the page shows the catalogue's own
    // lines.
    return QJsonObject{{"mode", vipOf(st).mode},
                       {"donate_items", a.donateItems},
                       {"notices", a.notices.value_or(snapshotNotices(st))}};
}

// A body that is not a JSON object reads as an empty one, which changes no setting and is answered
// with the current record. Only an unknown mode is refused.
Response saveOps(DemoState& st, const Request& req) {
    const QJsonObject body = req.json().toObject();
    const QString mode = body.value(QLatin1String("mode")).toString();
    if (body.contains(QLatin1String("mode")) && mode != u"off" && mode != u"vip" && mode != u"donate")
        return Response::error(400, QStringLiteral("变现方式只能是关闭、会员或赞赏"));
    Locked g(st.mutex());
    AdminSettingsDemo& a = adminSettingsOf(st);
    VipDemo& vip = vipOf(st);
    if (body.contains(QLatin1String("mode"))) {
        // mode and enabled change together: "off" clears enabled, "vip" and "donate" set it. Keep
        // them in one step, as other code may read either.
        vip.mode = mode;
        vip.enabled = mode != u"off";
    }
    if (body.value(QLatin1String("donate_items")).isString())
        a.donateItems = body.value(QLatin1String("donate_items")).toString();
    // An empty string still sets the optional. That means "no notices", whereas an unset one means
    // "the snapshot's notices".
    if (body.value(QLatin1String("notices")).isString())
        a.notices = body.value(QLatin1String("notices")).toString();
    catalogOf(st).markHomeChanged();
    return Response::json(opsRecord(st));
}

// The rolling notices and the section sizes the owner chose.
void shapeHome(DemoState& st, QJsonObject& home) {
    AdminSettingsDemo& a = adminSettingsOf(st);
    // Once saved, the owner's lines replace the array completely. Blank lines are dropped, so
    // saving "a\n\nb" gives two notices and saving "" gives an empty array.
    if (a.notices) {
        QJsonArray notices;
        for (const QString& line : a.notices->split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) notices.append(line.trimmed());
        home.insert("notices", notices);
    }
    for (const HomeSize& h : kHomeSizes) {
        bool ok = true;
        const std::optional<int> n = countOf(a.texts.value(QLatin1String(h.key)).toString(), ok);
        // No number means no limit, so the section stays whole. A size of 0 is a number and
        // empties it.
        if (!n) continue;
        // toArray() returns a copy, so the shortened array has to be put back. Items go from the
        // end, which keeps the first ones; a section with fewer items than the size is not filled
        // up.
        QJsonArray items = home.value(QLatin1String(h.section)).toArray();
        while (items.size() > *n) items.removeLast();
        home.insert(QLatin1String(h.section), items);
    }
}

// Wraps a handler so that it runs only for the owner. The lambda's return type is deduced, so fn
// has to return a Response just as the refusals do.
template <class Fn>
auto ownerOnly(DemoState* s, Fn fn) {
    return [s, fn](const Request& r) {
        // The administrator check comes first, and its denial is passed on unchanged. Only then is
        // the id compared, so an administrator who is not the owner gets 403.
        const auto admin = s->requireAdmin(r);
        if (!admin) return admin.denial;
        if (!isOwner(*s, admin->id))
            return Response::error(403, QStringLiteral("运营设置只有站长可以查看和修改"));
        return fn(r);
    };
}

const DemoArea area("admin_settings", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        Locked g(st.mutex());
        seed(st, adminSettingsOf(st));
        // The part is a callback, so a later home is shaped by the values saved at that time and
        // not by the seeded ones.
        catalogOf(st).addLastHomePart([s](QJsonObject& home) { shapeHome(*s, home); });
    }
    // The record builders do not lock, so the two GET handlers do. saveSettings() and saveOps()
    // take the lock themselves, after their checks.
    server.demoRoute("GET", "/admin/settings", ownerOnly(s, [s](const Request&) {
                         Locked g(s->mutex());
                         return Response::json(settingsRecord(*s)).withDelay(150);
                     }));
    server.demoRoute("POST", "/admin/settings",
                     ownerOnly(s, [s](const Request& r) { return saveSettings(*s, r).withDelay(250); }));
    server.demoRoute("GET", "/admin/ops", ownerOnly(s, [s](const Request&) {
                         Locked g(s->mutex());
                         return Response::json(opsRecord(*s)).withDelay(120);
                     }));
    server.demoRoute("POST", "/admin/ops",
                     ownerOnly(s, [s](const Request& r) { return saveOps(*s, r).withDelay(200); }));
});

}  // namespace

// Takes the lock itself, so it can be called without holding it. Prices leave as text here, while
// the settings page gets them as numbers.
QJsonObject publicConfig(DemoState& state) {
    Locked g(state.mutex());
    AdminSettingsDemo& a = adminSettingsOf(state);
    const VipDemo& vip = vipOf(state);
    return QJsonObject{
        {"notice", a.texts.value(QLatin1String("notice"))},
        {"register_open", a.registerOpen},
        {"vip_mode", vip.mode},
        {"free_fast", vip.freeFast},
        {"price_month", priceText(vip.priceMonth)},
        {"price_quarter", priceText(vip.priceQuarter)},
        {"price_year", priceText(vip.priceYear)},
        {"latest_version", a.texts.value(QLatin1String("app_version"))},
        {"min_version", a.texts.value(QLatin1String("app_min"))},
        {"download_url", a.texts.value(QLatin1String("app_url"))},
        {"notes", a.texts.value(QLatin1String("app_notes"))},
    };
}

}  // namespace dev
