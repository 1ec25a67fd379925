// The console home of the demo backend: GET "/admin/overview" with figures counted from
// the demo's own data, and POST "/admin/sync", the GitHub data sync, which runs for a few
// seconds and then leaves its log.
#include "demo/admin.h"
#include "demo/admin_settings.h"
#include "demo/catalog.h"
#include "demo/vip.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

namespace dev {

// Holds the console state the areas share and computes the home page from it on request.
// overview() adds up orders, users, drafts and submissions each time, then lets the functions in
// overviewParts overwrite their figures. A sync has no timer or thread: starting one only notes
// when it ends, and finishSync() writes the log the first time an overview or a new sync request
// comes after that moment. The helpers expect the caller to hold the state's mutex.
AdminDemo& adminOf(DemoState& state) {
    return *state.area<AdminDemo>(QStringLiteral("admin"));
}

// overview() parses order dates with the same pattern, so the two must change together. An invalid
// time gives an empty string.
QString adminStamp(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

constexpr int kSyncSeconds = 4;
// Users the demo starts with; later ones registered today.
constexpr int kSeedUsers = 2;

// A paid order counts as paid the moment it was created; an unpaid one has an empty "paid_at".
// Names and plans are read as UTF-8 because they hold Chinese text, the codes as Latin-1.
QJsonObject order(const char* no, qint64 userId, const char* user, const char* kind, const char* plan,
                  const char* channel, double amount, bool paid, const QDateTime& at) {
    return QJsonObject{{"no", QString::fromLatin1(no)},
                       {"user_id", userId},
                       {"user", QString::fromUtf8(user)},
                       {"kind", QString::fromLatin1(kind)},
                       {"plan", QString::fromUtf8(plan)},
                       {"channel", QString::fromLatin1(channel)},
                       {"amount", amount},
                       {"status", paid ? "paid" : "pending"},
                       {"created_at", adminStamp(at)},
                       {"paid_at", paid ? adminStamp(at) : QString()}};
}

// A fortnight of membership and donation orders, ending a few hours ago.
QJsonArray seedOrders() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Today's orders fall between midnight and now, however early it is.
    const QDateTime midnight(now.date(), QTime(0, 0), Qt::UTC);
    // Takes a share of the day gone by: at 10:00 UTC, 0.8 gives 08:00. Fixed hours could lie in
    // the future, and fixed offsets back from now could fall on yesterday.
    const auto today = [&](double part) { return midnight.addSecs(qint64(midnight.secsTo(now) * part)); };
    // Listed newest first, the order AdminDemo::orders promises; nothing sorts them later.
    return QJsonArray{
        order("BV202601050003", 1, "小林同学", "vip", "quarter", "wechat", 30, true, today(0.8)),
        order("BV202601050002", 1, "阿哲", "donate", "donate:一瓶快乐水", "alipay", 6.6, true, today(0.5)),
        order("BV202601050001", 1, "momo", "vip", "month", "wechat", 12, false, today(0.2)),
        order("BV202601040007", 1, "程序员老周", "vip", "year", "alipay", 98, true, now.addDays(-1)),
        order("BV202601030004", 1, "晴天", "donate", "donate:来杯奶茶", "wechat", 20, true, now.addDays(-2)),
        order("BV202601020011", 1, "Kevin", "vip", "month", "alipay", 12, true, now.addDays(-3)),
        order("BV202512300006", 1, "一只咸鱼", "vip", "quarter", "wechat", 30, true, now.addDays(-6)),
        order("BV202512280002", 1, "大白", "donate", "donate:请作者喝杯咖啡", "wechat", 12.5, true,
              now.addDays(-8)),
        order("BV202512240009", 1, "夏天的风", "vip", "year", "alipay", 98, true, now.addDays(-12)),
    };
}

// "fail" matches the number of entries in "errors". The second entry has no title, so whoever
// shows the log must manage with the repository alone.
QJsonObject seedSyncLog() {
    return QJsonObject{
        {"time", adminStamp(QDateTime::currentDateTimeUtc().addSecs(-9 * 3600))},
        {"ok", 46},
        {"fail", 2},
        {"no_repo", 3},
        {"errors", QJsonArray{QJsonObject{{"title", QStringLiteral("网易云音乐第三方客户端")},
                                          {"repo", "qier222/YesPlayMusic"},
                                          {"reason", QStringLiteral("GitHub 接口限流（403），稍后重试")}},
                              QJsonObject{{"repo", "someone/removed-project"},
                                          {"reason", QStringLiteral("仓库不存在或已删除（404）")}}}}};
}

// Assigns only its own three members. The drafts and overview functions that other areas put into
// the same object stay intact, whichever area is mounted first.
void seed(AdminDemo& d) {
    d.orders = seedOrders();
    d.payChannels = QJsonArray{QJsonObject{{"key", "alipay"}, {"name", QStringLiteral("支付宝")}},
                               QJsonObject{{"key", "wechat"}, {"name", QStringLiteral("微信支付")}}};
    d.lastSync = seedSyncLog();
}

// The sync that was asked for, once its time is up: every catalogue app with a repository
// was refreshed, apps without one are counted apart.
void finishSync(DemoState& st, AdminDemo& d) {
    // An invalid end time means no sync is running. Both that case and a sync still under way
    // leave the previous log in place.
    if (!d.syncEndsAt.isValid() || QDateTime::currentDateTimeUtc() < d.syncEndsAt) return;
    int ok = 0;
    int noRepo = 0;
    QJsonArray errors;
    // Goes through the published apps only; drafts are in neither the successes nor the failures.
    for (const QJsonValue& v : catalogOf(st).index()) {
        const QJsonObject card = v.toObject();
        const QString repo = card.value("repo").toString();
        if (repo.isEmpty())
            ++noRepo;
        else if (repo.contains(QLatin1String("YesPlayMusic")))
            errors.append(QJsonObject{{"title", card.value("title")},
                                      {"repo", repo},
                                      {"reason", QStringLiteral("GitHub 接口限流（403），稍后重试")}});
        else
            ++ok;
    }
    // The log carries the time the sync was due to end, not the time someone looked: started at
    // 12:00:00 and first read at 12:10, it says 12:00:04.
    d.lastSync = QJsonObject{{"time", adminStamp(d.syncEndsAt)},
                             {"ok", ok},
                             {"fail", errors.size()},
                             {"no_repo", noRepo},
                             {"errors", errors}};
    // Marks the sync as done. Otherwise the log would be rebuilt on each call and a new sync
    // refused for good.
    d.syncEndsAt = QDateTime();
}

QJsonObject overview(DemoState& st) {
    AdminDemo& d = adminOf(st);
    // Must come before "last_sync" is read below, or a sync that has just ended would show its old
    // log.
    finishSync(st, d);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    double revenueToday = 0, revenueMonth = 0, revenueTotal = 0, donateMonth = 0, donateTotal = 0;
    int ordersToday = 0;
    for (const QJsonValue& v : d.orders) {
        const QJsonObject o = v.toObject();
        // Pending orders count in no figure. On the day of seeding this leaves two orders today,
        // 30 + 6.6 = 36.6 yuan, the unpaid 12 being left out.
        if (o.value("status").toString() != QLatin1String("paid")) continue;
        QDateTime paid = QDateTime::fromString(o.value("paid_at").toString(), "yyyy-MM-dd HH:mm:ss");
        // The stamp names no zone and is parsed as local time; this relabels the same clock
        // reading as UTC without shifting it.
        paid.setTimeZone(QTimeZone::utc());
        const QDate day = paid.date();
        const double amount = o.value("amount").toDouble();
        // The year is compared as well, so last year's January does not count towards this one.
        const bool month = day.year() == today.year() && day.month() == today.month();
        revenueTotal += amount;
        if (month) revenueMonth += amount;
        if (day == today) {
            revenueToday += amount;
            ++ordersToday;
        }
        // Donations are already in the revenue figures; these sums are a part of them, not an
        // addition.
        if (o.value("kind").toString() == QLatin1String("donate")) {
            donateTotal += amount;
            if (month) donateMonth += amount;
        }
    }
    int members = 0;
    // Each comparison adds 1 or 0. A membership still counts on its last day.
    for (const QDate& until : vipOf(st).until) members += until >= QDate::currentDate();
    const int users = int(st.users().size());
    int drafts = 0;
    // Apps awaiting review share this list but have the status "pending", so the two seeded ones
    // are not counted.
    for (const QJsonObject& app : d.drafts) drafts += app.value("status").toString() == u"draft";
    int pending = 0;
    for (const QJsonObject& sub : d.submissions) pending += sub.value("status").toString() == u"pending";

    // "users_today" is what exceeds the starting users, so 5 users give 3, and it never drops
    // below 0. "owner" is only a default here, which the route replaces.
    QJsonObject out{{"revenue_today", revenueToday},
                    {"revenue_month", revenueMonth},
                    {"revenue_total", revenueTotal},
                    {"orders_today", ordersToday},
                    {"members", members},
                    {"donate_total", donateTotal},
                    {"donate_month", donateMonth},
                    {"pay_channels", d.payChannels},
                    {"owner", true},
                    {"users", users},
                    {"users_today", std::max(0, users - kSeedUsers)},
                    {"apps", catalogOf(st).index().size()},
                    {"drafts", drafts},
                    {"topics", 0},
                    {"subs_pending", pending},
                    {"reports", 0},
                    {"broken", 0},
                    {"last_sync", d.lastSync}};
    // Runs after the defaults are in place, so a part's insert() replaces them: the 0 under
    // "broken" becomes the number of apps with open reports.
    for (const AdminDemo::OverviewPart& part : d.overviewParts) part(out);
    return out;
}

const DemoArea area("admin_home", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        std::lock_guard g(st.mutex());
        seed(adminOf(st));
    }
    server.demoRoute("GET", "/admin/overview", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        QJsonObject o = overview(*s);
        const std::optional<User> me = s->userOf(r);
        // Decided here because overview() does not see the request. A request without a known user
        // gets false.
        o.insert("owner", me && isOwner(*s, me->id));
        return Response::json(o).withDelay(250);
    });
    server.demoRoute("POST", "/admin/sync", [s](const Request&) {
        std::lock_guard g(s->mutex());
        AdminDemo& d = adminOf(*s);
        // Settles a sync whose time is up first; otherwise its leftover end time would be taken
        // for a running sync and answered with 409.
        finishSync(*s, d);
        if (d.syncEndsAt.isValid())
            return Response::error(409, QStringLiteral("上一次同步还在进行，稍后再试"));
        // The answer goes out at once. The client learns of the end from "last_sync" in a later
        // overview.
        d.syncEndsAt = QDateTime::currentDateTimeUtc().addSecs(kSyncSeconds);
        return Response::json(QJsonObject{{"ok", true}, {"started", true}}).withDelay(300);
    });
});

}  // namespace

}  // namespace dev
