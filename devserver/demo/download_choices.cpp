// Download choices of the detail page: netdisk share links (two a day for non-members, then
// 402), dead-link reports that know a repeat ("dup"), and the download lines listed in each
// GitHub release file's "sources": loopback mirrors that are fast, throttled, failing, send
// an error page or redirect, so the speed test has something to rank.
#include "demo/admin.h"
#include "demo/catalog.h"
#include "demo/vip.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <mutex>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// The rows of the table below fill these fields by position, so a new field belongs at the end
// with a default. A row that stops after delayMs is a plain working line: no fixed error, no error
// page, no hops, and probed.
struct Line {
    const char* key;
    const char* name;
    qint64 bytesPerSecond;
    int delayMs;
    int status = 0;     // a fixed error answer
    bool html = false;  // a mirror's error page with status 200
    int redirects = 0;  // hops before the file (6 is one too many for the probe)
    // Only false reaches the client, as "probe": false in the source entry; addLines leaves the
    // key out for the other lines.
    bool probe = true;
};

const QList<Line>& lines() {
    // Order matters: lineCount hands out a prefix of this list, so the first row is the only line
    // of some apps and the first three are all that others get. The list is static because lineOf
    // returns pointers into it. Speeds are written as shifts: 160 << 10 is 163840 bytes per
    // second.
    static const QList<Line> list = {
        {"bvcdn", "开源集 CDN", 9 << 20, 20},
        {"bvedu", "开源集 教育网", 4 << 20, 45},
        {"ghproxy", "GhProxy 主线", 2 << 20, 90},
        {"jump", "跳转线路", 3 << 20, 40, 0, false, 2},
        {"slow", "公益线路 · 慢速", 160 << 10, 150},
        {"down", "备用线路 B", 0, 60, 502},
        {"page", "镜像站 C", 0, 30, 0, true},
        {"loop", "转发线路 D", 0, 20, 0, false, 6},
        {"hk", "香港节点", 1500 << 10, 110},
        {"sg", "新加坡节点", 900 << 10, 180},
        {"jp", "东京节点", 2500 << 10, 70},
        {"us", "美西节点", 400 << 10, 260},
        {"eu", "法兰克福节点", 600 << 10, 230},
        {"manual", "自建线路（不测速）", 1 << 20, 50, 0, false, 0, false},
    };
    return list;
}

// Null for an unknown key; callers must test it, since the key comes straight from the request
// path.
const Line* lineOf(const QString& key) {
    for (const Line& l : lines())
        if (key == QLatin1String(l.key)) return &l;
    return nullptr;
}

// Uses the host the client itself asked for, so the links lead back to this server under the name
// or port the client reached it by.
QString origin(const Request& r) {
    const QString host = r.header(QStringLiteral("Host"));
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1:8787") : host);
}

// The path order key/hop/size/name must match the four captures that lineFile reads, e.g.
// /lines/jump/0/1000/a.zip. The name is substituted last, so a "%1" inside a file name is not
// taken for a placeholder.
QString lineUrl(const Request& r, const char* key, qint64 size, const QString& name, int hop = 0) {
    return origin(r) +
           QStringLiteral("/lines/%1/%2/%3/%4").arg(QLatin1String(key)).arg(hop).arg(size).arg(name);
}

// Apps get one, three or all of the lines, so every form of the sheet can be seen.
int lineCount(qint64 id) {
    // The test for 5 comes first, so id 10 gets one line although it is even; id 4 gets all 14 and
    // id 7 gets three.
    if (id % 5 == 0) return 1;
    if (id % 2 == 0) return int(lines().size());
    return 3;
}

// Qt's JSON values are copies, so each changed level has to be put back into its parent: sources
// into the asset, assets into "github", and that into d. Apps without a "github" object stay as
// they are.
void addLines(const Request& r, QJsonObject& d) {
    const qint64 id = qint64(d.value("id").toDouble());
    QJsonObject gh = d.value("github").toObject();
    if (gh.isEmpty()) return;
    QJsonArray assets;
    for (const QJsonValue& v : gh.value("assets").toArray()) {
        QJsonObject a = v.toObject();
        const QString name = a.value("name").toString();
        const qint64 size = qint64(a.value("size").toDouble());
        // Starts from the sources the asset already has; the demo lines are added behind them.
        QJsonArray sources = a.value("sources").toArray();
        for (int i = 0; i < lineCount(id); ++i) {
            const Line& l = lines().at(i);
            QJsonObject s{
                {"key", l.key}, {"name", QString::fromUtf8(l.name)}, {"url", lineUrl(r, l.key, size, name)}};
            if (!l.probe) s.insert("probe", false);
            sources.append(s);
        }
        a.insert("sources", sources);
        assets.append(a);
    }
    gh.insert("assets", assets);
    d.insert("github", gh);
}

// The link is derived, not stored: the first 12 hex digits of the SHA-1 of "disk/id". The same
// disk and app therefore give the same link on each call. A disk without an entry in bases gets
// the quark address.
QString shareLink(const QString& disk, qint64 id) {
    const QByteArray h =
        QCryptographicHash::hash(QStringLiteral("%1/%2").arg(disk).arg(id).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    static const QMap<QString, QString> bases = {{"quark", "https://pan.quark.cn/s/"},
                                                 {"baidu", "https://pan.baidu.com/s/1"},
                                                 {"aliyun", "https://www.alipan.com/s/"},
                                                 {"123", "https://www.123pan.com/s/"},
                                                 {"lanzou", "https://wwi.lanzoux.com/i"}};
    return bases.value(disk, QStringLiteral("https://pan.quark.cn/s/")) + QString::fromLatin1(h);
}

// Even apps with a netdisk backup also have it on Baidu and 123.
void addDisks(QJsonObject& d) {
    const qint64 id = qint64(d.value("id").toDouble());
    QJsonArray disks = d.value("disks").toArray();
    if (disks.isEmpty() || id % 2 != 0) return;
    QJsonArray links = d.value("links").toArray();
    // Each disk needs both entries: the "fast" route decides from "disks" whether a backup is
    // offered and finds its address in "links" by provider.
    for (const char* key : {"baidu", "123"}) {
        disks.append(QJsonObject{{"key", key}});
        links.append(QJsonObject{{"url", shareLink(QLatin1String(key), id)}, {"provider", key}});
    }
    d.insert("disks", disks);
    d.insert("links", links);
}

struct ChoicesState {
    // With the day in the key, the count starts again from zero at midnight without a reset.
    QMap<QPair<qint64, QDate>, int> linksToday;  // (user, day) -> links handed out
    QSet<QString> reports;                       // "user/app/disk"
};

// The until date is inclusive: a membership ending today still counts today.
bool isMember(DemoState& st, qint64 user) {
    const VipDemo& vip = vipOf(st);
    return vip.until.contains(user) && vip.until.value(user) >= QDate::currentDate();
}

QJsonObject statusOf(DemoState& st, qint64 user) {
    const VipDemo& vip = vipOf(st);
    if (!isMember(st, user)) return QJsonObject{{"vip", false}, {"until", ""}, {"days_left", 0}};
    // days_left includes today, so a membership that ends today reports 1 and one that ends
    // tomorrow reports 2, in step with the 23:59:59 in "until".
    const QDate until = vip.until.value(user);
    return QJsonObject{{"vip", true},
                       {"until", until.toString(Qt::ISODate) + " 23:59:59"},
                       {"days_left", QDate::currentDate().daysTo(until) + 1}};
}

// Everything the answer needs is in the URL and the static table, so this handler takes no lock
// and looks nothing up in the catalogue. The checks run in order: unknown line, redirect, fixed
// error, error page, file.
Response lineFile(const Request& r) {
    const Line* l = lineOf(r.captures.value(0));
    const int hop = r.captures.value(1).toInt();
    const qint64 size = r.captures.value(2).toLongLong();
    const QString name = r.captures.value(3);
    // toLongLong gives 0 for a number too large for 64 bits, so such a size ends here as well.
    if (!l || size <= 0) return Response::text("Not Found", 404);
    // The hop number in the URL is the only memory of the chain. "jump" has two redirects: hop 0
    // leads to 1, 1 leads to 2, and hop 2 serves the file.
    if (hop < l->redirects) {
        Response moved;
        moved.status = 302;
        moved.contentType = "text/plain";
        moved.headers.append({"Location", lineUrl(r, l->key, size, name, hop + 1).toUtf8()});
        // Each hop costs half the line's delay: "jump" waits 20 + 20 ms for its hops and 40 ms for
        // the file.
        return moved.withDelay(l->delayMs / 2);
    }
    if (l->status)
        return Response::text(
                   "<html><body><h1>" + QByteArray::number(l->status) + " Bad Gateway</h1></body></html>",
                   l->status, "text/html; charset=utf-8")
            .withDelay(l->delayMs);
    if (l->html)
        return Response::text("<html><body>该文件暂时无法访问，请稍后再试</body></html>", 200,
                              "text/html; charset=utf-8")
            .withDelay(l->delayMs);
    ServedFile f;
    f.generated = size;
    // The tag depends on the name alone, so different lines give the same tag for the same file
    // name.
    f.etagValue = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    f.bytesPerSecond = l->bytesPerSecond;
    f.withHeader("Content-Disposition", "attachment; filename=\"" + name.toUtf8() + '"');
    Response answer = Response::serve(std::move(f));
    answer.delayMs = l->delayMs;
    return answer;
}

const DemoArea area("download_choices", [](DevServer& server, DemoState& st) {
    // The handlers outlive this function, so they capture the pointer and the shared state by
    // value; the DemoState must outlive the routes.
    DemoState* s = &st;
    auto state = st.area<ChoicesState>(QStringLiteral("download_choices"));
    {
        Locked g(st.mutex());
        // Runs after the release data were added (the areas install in file order).
        catalogOf(st).addDetailPart([](const Request& r, QJsonObject& d) {
            addLines(r, d);
            addDisks(d);
        });
    }

    server.demoRoute("POST", "/apps/([0-9]+)/fast", [s, state](const Request& r) {
        // Held for the whole handler, so that two requests at once cannot both take the last free
        // link. The lock is recursive, so requireUser may take it again.
        Locked g(s->mutex());
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        const qint64 id = r.captures.value(0).toLongLong();
        std::optional<QJsonObject> d = catalogOf(*s).detail(id);
        if (!d) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        // Adds the extra disks to this copy too; otherwise a disk that addDisks put on the detail
        // page could be refused below as not offered.
        addDisks(*d);
        const QString disk = r.json().toObject().value("disk").toString();
        QString url;
        for (const QJsonValue& l : d->value("links").toArray()) {
            const QJsonObject link = l.toObject();
            if (link.value("provider").toString() == disk) url = link.value("url").toString();
        }
        bool offered = false;
        for (const QJsonValue& k : d->value("disks").toArray())
            offered |= k.toObject().value("key").toString() == disk;
        if (!offered) return Response::error(404, QStringLiteral("这个网盘备份不存在或已下线"));
        // A disk that is listed without a link of its own still gets a derived one.
        if (url.isEmpty()) url = shareLink(disk, id);
        // operator[] creates the entry with 0 on the day's first request. With a limit of 2, the
        // counts 0 and 1 pass and 2 is answered with 402.
        int& used = state->linksToday[{user->id, QDate::currentDate()}];
        const int free = vipOf(*s).freeFast;
        if (!isMember(*s, user->id) && used >= free)
            return Response::error(402, QStringLiteral("今天的 %1 次免费网盘链接已用完").arg(free))
                .withDelay(200);
        // Reached only when a link is handed out, so refused requests cost nothing. Members are
        // counted as well, though the limit does not stop them.
        ++used;
        return Response::json(QJsonObject{{"url", url}, {"status", statusOf(*s, user->id)}}).withDelay(250);
    });

    server.demoRoute("POST", "/apps/([0-9]+)/broken", [s, state](const Request& r) {
        Locked g(s->mutex());
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        const qint64 id = r.captures.value(0).toLongLong();
        if (!catalogOf(*s).card(id)) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        const QString disk = r.json().toObject().value("disk").toString();
        if (disk.isEmpty()) return Response::error(400, QStringLiteral("请选择失效的链接"));
        const QString key = QStringLiteral("%1/%2/%3").arg(user->id).arg(id).arg(disk);
        // Must be read before the insert, which would make every report look like a repeat. A
        // repeat is still answered with "ok", but does not reach the console again.
        const bool dup = state->reports.contains(key);
        state->reports.insert(key);
        // The administrators see it in the console.
        if (!dup)
            addBrokenReport(*s, user->id, id, disk, r.json().toObject().value("note").toString().trimmed());
        return Response::json(QJsonObject{{"ok", true}, {"dup", dup}}).withDelay(200);
    });

    // The key pattern admits only lower-case letters and digits, so keys in the table must keep to
    // them. The name takes the rest of the path.
    server.demoRouteRaw("GET", "/lines/([a-z0-9]+)/([0-9]+)/([0-9]+)/(.+)", lineFile);
});

}  // namespace

}  // namespace dev
