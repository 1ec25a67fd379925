// Users and membership days in the demo's administrator console: GET "/admin/members"
// (current members, no paging), GET "/admin/users" (all users, 20 a page, searched by
// name, account, e-mail or WeChat nickname) and POST "/admin/users/<id>/vip", which adds
// or removes days of the membership that "/vip" then reports.
#include "demo/admin_users.h"

#include "demo/admin.h"
#include "demo/vip.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// users() uses this for both the slice and "has_more", so the two must go on sharing one value.
constexpr int kPerPage = 20;
// Limit for one adjustment, inclusive and in either direction: 3650 and -3650 pass, 3651 does not.
// Repeated calls can add up to more.
constexpr int kMaxDays = 3650;
// Made-up users get ids far above the real accounts'.
constexpr qint64 kFirstCrowdId = 10001;

// A row's place in the table gives its id: the first is 10001, the second 10002. Memberships,
// avatars and registration times hang on that id, so a row put in the middle shifts them for the
// rows after it.
struct Crowd {
    const char* name;
    const char* login;
    int daysAgo;  // registered this many days ago
    const char* source;
    const char* client;
    int wechat;  // -1 not recorded, 0 not bound, 1 bound
    const char* nickname;
    int memberDays;  // > 0: a member with this many days left; < 0: lapsed that long ago
};

// clang-format off
constexpr Crowd kCrowd[] = {
    {"林小满", "linxiaoman", 0, "wechat", "desktop", 1, "小满", 0},
    {"程序员阿杰", "ajie_dev", 0, "app", "desktop", 0, "", 30},
    {"夏天的风", "xiatian", 1, "wechat", "mobile", 1, "夏天的风🍃", 0},
    {"周可可", "zhoukeke", 1, "web", "desktop", 0, "", 0},
    {"老王修电脑", "laowang_pc", 2, "wechat", "desktop", 1, "", 88},
    {"陈默", "chenmo1993", 3, "website", "mobile", 0, "", 0},
    {"Momo", "momo_cat", 3, "app", "mobile", 1, "喵喵Momo", 0},
    {"赵一鸣", "zhaoyiming", 4, "wechat", "desktop", 1, "一鸣", 12},
    {"学生党小李", "xiaoli2006", 5, "app", "desktop", 0, "", 0},
    {"苏打绿茶", "sudalvcha", 6, "wechat", "mobile", 1, "苏打", 0},
    {"Kevin Zhang", "kevinz", 8, "web", "desktop", 0, "", 2},
    {"阿紫", "azi_design", 9, "wechat", "desktop", 1, "阿紫设计", 0},
    {"一只咸鱼", "xianyu", 11, "app", "mobile", 0, "", -3},
    {"黄老师", "huang_teacher", 13, "website", "desktop", 0, "", 200},
    {"刘星星", "liuxingxing", 15, "wechat", "mobile", 1, "星星", 0},
    {"摄影师阿凯", "akai_photo", 18, "app", "desktop", 1, "", 0},
    {"吴桐", "wutong", 21, "web", "desktop", 0, "", 0},
    {"开源爱好者", "oss_fan", 25, "app", "desktop", 0, "", 45},
    {"孙悦", "sunyue", 30, "wechat", "mobile", 1, "悦悦", 0},
    {"码农小马", "xiaoma_code", 34, "website", "desktop", 0, "", -40},
    {"大橘", "dajv", 40, "wechat", "desktop", 1, "大橘为重", 0},
    {"郑雨", "zhengyu", 47, "app", "mobile", 0, "", 0},
    {"Tony", "tony_w", 55, "web", "desktop", 0, "", 0},
    {"何以笙箫", "heyishengxiao", 63, "wechat", "mobile", 1, "笙箫默", 330},
    {"冯建国", "fengjianguo", 70, "app", "desktop", 0, "", 0},
    {"设计小白", "design_newbie", 82, "wechat", "desktop", 1, "", 0},
    {"唐糖", "tangtang", 95, "website", "mobile", 0, "", 0},
    {"极客老张", "geek_zhang", 120, "", "", -1, "", 16},
    {"马小跳", "maxiaotiao", 150, "", "", -1, "", 0},
    {"罗薇", "luowei", 180, "", "", -1, "", 0},
    {"剪辑师小鹿", "xiaolu_edit", 210, "", "desktop", -1, "", 0},
    {"韩梅梅", "hanmeimei", 260, "", "", -1, "", 0},
    {"李雷", "lilei", 300, "", "", -1, "", -120},
    {"早期用户001", "early001", 420, "", "", -1, "", 0},
};
// clang-format on

struct UsersDemo {
    // Invalid until seed() has run, then fixed. Made-up registration dates are counted from it,
    // not from the present, so they stay put between requests.
    QDateTime seeded;
    QMap<qint64, QDateTime> joined;  // real accounts: when they were first listed
};

// The reference outlives the pointer that area() returns, so it counts on the state keeping the
// object.
UsersDemo& usersOf(DemoState& st) {
    return *st.area<UsersDemo>(QStringLiteral("admin.users"));
}

// Built from the request's Host header, so the picture is asked of the server the client reached.
// A person without an avatar gets an empty string.
QString avatarOf(const Request& r, const AdminPerson& p) {
    if (!p.avatar) return {};
    return QStringLiteral("http://") + r.header("Host") + QStringLiteral("/avatars/") + p.login +
           QStringLiteral(".png");
}

QString dateText(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The stored date is the last day of membership, that day included: with today stored the user is
// still a member, with yesterday the result is empty, just as without an entry. Dates are local,
// as in seed() and grant().
std::optional<QDate> memberUntil(const VipDemo& vip, qint64 id) {
    if (!vip.until.contains(id)) return std::nullopt;
    const QDate until = vip.until.value(id);
    if (until < QDate::currentDate()) return std::nullopt;
    return until;
}

QJsonObject recordOf(const Request& r, const VipDemo& vip, const AdminPerson& p) {
    QJsonObject o{{"id", p.id},
                  {"name", p.name},
                  {"avatar", avatarOf(r, p)},
                  {"registered", dateText(p.registered)},
                  {"login", p.login},
                  {"roles", QJsonArray::fromStringList(p.roles)},
                  {"registration_source", p.source},
                  {"client_platform", p.client}};
    const QJsonObject status = vipStatus(vip, p.id);
    o.insert("vip", status.value("vip"));
    if (!status.value("until").toString().isEmpty()) o.insert("until", status.value("until"));
    if (status.value("vip").toBool()) o.insert("days_left", status.value("days_left"));
    // Three cases: not recorded sends no key at all, not bound sends false, bound sends true and a
    // nickname, which may be empty.
    if (p.wechat) {
        o.insert("wechat_bound", *p.wechat);
        if (*p.wechat) o.insert("wechat_nickname", p.wechatNickname);
    }
    return o;
}

void seed(DemoState& st) {
    UsersDemo& u = usersOf(st);
    // Runs once. A second pass would overwrite the memberships that grant() has changed since. The
    // caller holds the lock.
    if (u.seeded.isValid()) return;
    u.seeded = QDateTime::currentDateTimeUtc();
    VipDemo& vip = vipOf(st);
    const QDate today = QDate::currentDate();
    qint64 id = kFirstCrowdId;
    for (const Crowd& c : kCrowd) {
        // Today counts as one of the days left, hence the minus one: 30 days end on today + 29.
        if (c.memberDays > 0) vip.until.insert(id, today.addDays(c.memberDays - 1));
        // A lapsed row ends in the past: -3 gives a last day three days ago. Rows with 0 get no
        // entry.
        if (c.memberDays < 0) vip.until.insert(id, today.addDays(c.memberDays));
        // Counts rows without a membership too, to stay in step with the ids adminPeople() hands
        // out.
        ++id;
    }
}

// An empty search finds everybody. Otherwise any part of a field will do, so "example" finds the
// whole crowd through its made-up e-mail addresses.
bool matches(const AdminPerson& p, const QString& q) {
    if (q.isEmpty()) return true;
    for (const QString& field : {p.name, p.login, p.email, p.wechatNickname})
        if (field.contains(q, Qt::CaseInsensitive)) return true;
    return false;
}

Response members(DemoState& st, const Request& r) {
    // The mutex is recursive, which lets adminPeople() lock it again below.
    Locked g(st.mutex());
    const VipDemo& vip = vipOf(st);
    QList<AdminPerson> people = adminPeople(st);
    // Has to come before the sort, whose comparison dereferences memberUntil() without testing it.
    // People whose memberships end on the same day keep adminPeople()'s order, newest registration
    // first.
    people.erase(std::remove_if(people.begin(), people.end(),
                                [&vip](const AdminPerson& p) { return !memberUntil(vip, p.id); }),
                 people.end());
    // Whose membership ends first comes first.
    std::stable_sort(people.begin(), people.end(), [&vip](const AdminPerson& a, const AdminPerson& b) {
        return *memberUntil(vip, a.id) < *memberUntil(vip, b.id);
    });
    QJsonArray items;
    for (const AdminPerson& p : people) items.append(recordOf(r, vip, p));
    return Response::json(QJsonObject{{"items", items}, {"total", int(items.size())}}).withDelay(180);
}

Response users(DemoState& st, const Request& r) {
    Locked g(st.mutex());
    const VipDemo& vip = vipOf(st);
    const QString q = r.queryValue("q").trimmed();
    bool ok = false;
    // toInt() gives 0 for text that is no number, so "abc", "0" and "-4" all become page 1.
    const int page = std::max(1, r.queryValue("page", "1").toInt(&ok));
    QList<AdminPerson> found;
    for (const AdminPerson& p : adminPeople(st))
        if (matches(p, q)) found.append(p);
    QJsonArray items;
    // Widened before multiplying, so that where qsizetype has 64 bits a huge page number does not
    // overflow int. Page 3 starts at index 40; a start past the end yields an empty page with the
    // true total.
    const qsizetype from = qsizetype(page - 1) * kPerPage;
    for (qsizetype i = from; i < found.size() && i < from + kPerPage; ++i)
        items.append(recordOf(r, vip, found.at(i)));
    // With 41 found, page 2 has more (20 + 20 < 41) and page 3 has not; with exactly 40, page 2 is
    // the last.
    return Response::json(QJsonObject{{"items", items},
                                      {"total", int(found.size())},
                                      {"has_more", from + kPerPage < found.size()}})
        .withDelay(220);
}

Response grant(DemoState& st, const Request& r) {
    const qint64 id = r.captures.value(0).toLongLong();
    const QJsonValue given = r.json().toObject().value(QLatin1String("days"));
    const double d = given.toDouble(0);
    // Refuses strings, fractions, 0 and anything beyond the limit; 5.0 passes as 5. The range test
    // also keeps the cast to int below within bounds.
    if (!given.isDouble() || d != std::trunc(d) || d == 0 || std::fabs(d) > kMaxDays)
        return Response::error(400,
                               QStringLiteral("天数要是不为 0 的整数，一次最多调整 %1 天").arg(kMaxDays));
    const int days = int(d);
    Locked g(st.mutex());
    bool known = false;
    // Looks through adminPeople() and not just the store's accounts, so that made-up users can be
    // changed as well.
    for (const AdminPerson& p : adminPeople(st)) known |= p.id == id;
    if (!known) return Response::error(404, QStringLiteral("没有这个用户"));
    VipDemo& vip = vipOf(st);
    const QDate today = QDate::currentDate();
    const std::optional<QDate> until = memberUntil(vip, id);
    if (days < 0 && !until) return Response::error(400, QStringLiteral("TA 现在不是会员，没有天数可以减少"));
    // A running membership is extended from its last day, any other from yesterday, so a lapsed
    // gap is not charged: 1 day for a non-member ends today, 30 days end on today + 29, as in
    // seed().
    const QDate next = (until ? *until : today.addDays(-1)).addDays(days);
    // Taking away too much stops at yesterday. With 5 days left, -5 and -100 both end there, and
    // days added later count from today.
    if (next < today)
        vip.until.insert(id, today.addDays(-1));
    else
        vip.until.insert(id, next);
    return Response::json(QJsonObject{{"ok", true}, {"status", vipStatus(vip, id)}}).withDelay(200);
}

// The handlers keep a pointer to the state, which therefore has to outlive them. Seeding happens
// during this setup and not at the first listing, so the crowd's memberships are in the shared
// data from then on.
const DemoArea area("admin_users", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        Locked g(st.mutex());
        seed(st);
        // The home's user figures count the lists' users.
        adminOf(st).overviewParts.append([s](QJsonObject& overview) {
            const QList<AdminPerson> people = adminPeople(*s);
            // UTC here, unlike the local dates of memberships, because registrations are kept in
            // UTC. The two rows with daysAgo 0 count on the day of seeding and no longer on the
            // next.
            const QDate today = QDateTime::currentDateTimeUtc().date();
            int joinedToday = 0;
            for (const AdminPerson& p : people) joinedToday += p.registered.toUTC().date() == today;
            overview.insert("users", int(people.size()));
            overview.insert("users_today", joinedToday);
        });
    }
    server.demoRoute("GET", "/admin/members", [s](const Request& r) { return members(*s, r); });
    server.demoRoute("GET", "/admin/users", [s](const Request& r) { return users(*s, r); });
    server.demoRoute("POST", "/admin/users/([0-9]+)/vip", [s](const Request& r) { return grant(*s, r); });
});

}  // namespace

// Builds the list anew on each call: store accounts first, then the crowd, then one sort. It also
// writes, since it notes when an account is first seen.
QList<AdminPerson> adminPeople(DemoState& state) {
    Locked g(state.mutex());
    UsersDemo& u = usersOf(state);
    // Must precede the loops, which count registration dates from u.seeded.
    seed(state);
    QList<AdminPerson> out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Accounts 1 and 2 are dated 537 and 574 days before seeding. Later ones get the time of this
    // call, stored once so that it does not move with the next listing.
    for (const User& user : state.users()) {
        // The two demo accounts came long ago; accounts registered since, when first seen.
        if (!u.joined.contains(user.id))
            u.joined.insert(user.id, user.id <= 2 ? u.seeded.addDays(-500 - user.id * 37) : now);
        AdminPerson p;
        p.id = user.id;
        p.name = user.displayName.isEmpty() ? user.name : user.displayName;
        p.login = user.name;
        p.email = user.email;
        p.registered = u.joined.value(user.id);
        p.source = QStringLiteral("app");
        p.client = QStringLiteral("desktop");
        // Set to false and not left empty: the binding counts as recorded, so recordOf() sends
        // "wechat_bound".
        p.wechat = false;
        p.roles = user.admin ? QStringList{QStringLiteral("administrator")}
                             : QStringList{QStringLiteral("subscriber")};
        p.avatar = true;
        out.append(p);
    }
    qint64 id = kFirstCrowdId;
    for (const Crowd& c : kCrowd) {
        AdminPerson p;
        p.id = id++;
        p.name = QString::fromUtf8(c.name);
        p.login = QString::fromUtf8(c.login);
        p.email = p.login + QStringLiteral("@example.com");
        // Spread over the day, so one day's users do not all share a minute; today's came
        // since midnight, however early it is.
        const QDateTime midnight(u.seeded.date(), QTime(0, 0), QTimeZone::utc());
        // Today's rows lie 2/8 to 6/8 of the way from midnight to seeding: seeded at 08:00, id
        // 10001 (remainder 1) gets 3/8, 03:00. Older rows move back up to 16 * 2311 seconds, a
        // little over ten hours: id 10003 (remainder 7) lies 4 h 29 min 37 s before the same time
        // a day earlier.
        p.registered = c.daysAgo == 0 ? midnight.addSecs(midnight.secsTo(u.seeded) * (p.id % 5 + 2) / 8)
                                      : u.seeded.addDays(-c.daysAgo).addSecs(-qint64(p.id % 17) * 2311);
        p.source = QString::fromUtf8(c.source);
        p.client = QString::fromUtf8(c.client);
        // A row with -1 leaves the optional empty, which is what marks the binding as not
        // recorded.
        if (c.wechat >= 0) p.wechat = c.wechat == 1;
        p.wechatNickname = QString::fromUtf8(c.nickname);
        p.roles = {QStringLiteral("subscriber")};
        // Ids divisible by 3, such as 10002, have no picture, so the lists show both kinds.
        p.avatar = p.id % 3 != 0;
        out.append(p);
    }
    // On equal times the order of building stays: store accounts before the crowd.
    std::stable_sort(out.begin(), out.end(),
                     [](const AdminPerson& a, const AdminPerson& b) { return a.registered > b.registered; });
    return out;
}

}  // namespace dev
