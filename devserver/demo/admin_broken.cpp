// Broken-link reports of the demo backend: the dead netdisk links that users reported from
// an app's page (POST "/apps/<id>/broken"), grouped by app for GET "/admin/broken"; POST
// "/admin/broken/<id>" dismisses an app's reports or marks its links repaired, which tells
// every reporting user.
#include "demo/admin.h"
#include "demo/catalog.h"
#include "demo/inbox.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>

namespace dev {

namespace {

// Keeps the open reports in memory and serves them one row to an app. add() is the single way in,
// both for the seeded reports and for addBrokenReport(); record() condenses an app's reports into
// a row for the list. Handling an app drops all its reports together and, if the links were
// repaired, sends a notice to each user who had reported it. The area also hands the overview a
// function that counts the apps still waiting.
struct Report {
    qint64 userId;
    QString disk;
    QString note;
};

// The two containers go together: an app id is in order exactly once while open has reports for
// it, and in neither otherwise. Code that changes one must change the other.
struct BrokenDemo {
    QMap<qint64, QList<Report>> open;  // app id -> reports, oldest first
    QList<qint64> order;               // app ids, latest report first
    int notified = 0;
};

BrokenDemo& brokenOf(DemoState& st) {
    return *st.area<BrokenDemo>(QStringLiteral("admin_broken"));
}

// Removing the id before prepending moves an app reported again to the front without listing it
// twice. The seeds below leave the order 1122, 1110, 1116.
void add(BrokenDemo& d, qint64 appId, Report report) {
    d.open[appId].append(std::move(report));
    d.order.removeAll(appId);
    d.order.prepend(appId);
}

void seed(BrokenDemo& d) {
    // Reporters 101… are members of the demo community without an account here.
    add(d, 1116, {101, "baidu", QStringLiteral("提示分享已取消")});
    add(d, 1110, {102, "quark", QStringLiteral("链接打开是 404")});
    add(d, 1110, {103, "baidu", QStringLiteral("")});
    add(d, 1110, {104, "quark", QStringLiteral("提取码不对")});
    add(d, 1122, {105, "foo", QStringLiteral("不知道是哪个网盘，打不开")});
}

// "reports" counts distinct users, so one user reporting twice adds 1. The three seeded reports
// for 1110 yield 3 reports, the disks quark and baidu, and two notes, as the empty note is left
// out.
QJsonObject record(DemoState& st, const Request& r, qint64 appId, const QList<Report>& reports) {
    const std::optional<QJsonObject> card = catalogOf(st).card(appId);
    QSet<qint64> users;
    QJsonArray disks;
    QJsonArray notes;
    QSet<QString> seen;
    for (const Report& rep : reports) {
        users.insert(rep.userId);
        // The array keeps the order of first mention, which the set alone would not.
        if (!seen.contains(rep.disk)) disks.append(rep.disk);
        seen.insert(rep.disk);
        if (!rep.note.isEmpty()) notes.append(rep.note);
    }
    const QString host = r.header("Host").isEmpty() ? QStringLiteral("127.0.0.1") : r.header("Host");
    return QJsonObject{
        {"id", appId},
        {"title", card ? card->value("title") : QJsonValue(QStringLiteral("已下架的应用"))},
        {"icon", card ? card->value("icon") : QJsonValue("")},
        {"repo", card ? card->value("repo") : QJsonValue("")},
        {"reports", users.size()},
        {"disks", disks},
        {"notes", notes},
        {"edit_url", QStringLiteral("http://%1/wp-admin/post.php?post=%2&action=edit").arg(host).arg(appId)}};
}

const DemoArea area("admin_broken", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        std::lock_guard g(st.mutex());
        seed(brokenOf(st));
        // Runs while the overview handler holds the lock, so it takes none itself.
        adminOf(st).overviewParts.append(
            [s](QJsonObject& o) { o.insert("broken", brokenOf(*s).order.size()); });
    }
    server.demoRoute("GET", "/admin/broken", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        const BrokenDemo& d = brokenOf(*s);
        QJsonArray items;
        for (qint64 id : d.order) items.append(record(*s, r, id, d.open.value(id)));
        return Response::json(QJsonObject{{"items", items}}).withDelay(250);
    });
    server.demoRoute("POST", "/admin/broken/([0-9]+)", [s](const Request& r) {
        // The action is checked before locking, since this needs nothing but the request.
        const QString action = r.json().toObject().value("action").toString();
        if (action != u"fixed" && action != u"ignore")
            return Response::error(400, QStringLiteral("不认识的处理方式"));
        std::lock_guard g(s->mutex());
        BrokenDemo& d = brokenOf(*s);
        const qint64 id = r.captures.value(0).toLongLong();
        // Handling an app removes its entry, so a repeated request ends here and cannot notify
        // anyone twice.
        if (!d.open.contains(id)) return Response::error(404, QStringLiteral("这条反馈已经处理过了"));
        QSet<qint64> users;
        // The reporters are collected before the entry is removed; the set gives one notice to a
        // user with several reports.
        for (const Report& rep : d.open.value(id)) users.insert(rep.userId);
        d.open.remove(id);
        d.order.removeAll(id);
        // Dismissing leaves this at 0, which skips the notices and is also the number answered.
        const int notified = action == u"fixed" ? int(users.size()) : 0;
        if (notified) {
            const std::optional<QJsonObject> card = catalogOf(*s).card(id);
            const QString title = card ? card->value("title").toString() : QStringLiteral("你反馈的应用");
            for (const qint64 user : users)
                addNotice(
                    *s, user,
                    QJsonObject{
                        {"type", "fixed"},
                        {"title", QStringLiteral("你反馈的失效链接已修复")},
                        {"text", QStringLiteral("「%1」的下载链接已经修好了，可以重新下载了。").arg(title)},
                        {"app_id", id}});
        }
        d.notified += notified;
        return Response::json(QJsonObject{{"ok", true}, {"notified", notified}}).withDelay(300);
    });
});

}  // namespace

// Takes the state's lock itself, whereas add() relies on its caller for it. The app id is not
// checked against the catalogue; record() copes with an unknown one.
void addBrokenReport(DemoState& state, qint64 userId, qint64 appId, const QString& disk,
                     const QString& note) {
    std::lock_guard g(state.mutex());
    add(brokenOf(state), appId, {userId, disk, note});
}

}  // namespace dev
