// Reported posts of the demo backend: GET "/admin/reports" lists the community posts that
// members reported, POST "/admin/reports/<id>" deletes the post or dismisses its reports.
#include "demo/admin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace dev {

namespace {

// Posts of the demo community besides the reported ones.
constexpr int kOtherTopics = 1286;

// State of the reports area, kept inside DemoState. The installer fills it once, then the two
// routes and the overview callback read and change it.
struct ReportsDemo {
    QList<QJsonObject> open;  // newest report first
    int deleted = 0;
};

// One reported post as compiled-in text. An empty content is kept as an empty string, while a null
// author makes record() leave the author key out.
struct Seed {
    qint64 id;
    int reports;
    const char* author;  // nullptr: the author's account is gone
    int hoursAgo;
    const char* title;
    const char* content;
};

// Keep the rows ordered by rising hoursAgo: the installer appends them as they stand, and the GET
// route sends the list without sorting it.
const Seed kSeeds[] = {
    {8712, 5, "免费资源哥", 1, "全网最全破解软件合集，加群领取",
     "需要的加 Q 群 12345678，各种会员破解版都有，先到先得，手慢无。"},
    {8690, 3, "路人甲", 6, "这个软件根本不好用，开发者就是骗子",
     "下载下来就闪退，作者还不回复 issue，大家千万别用，浪费时间。我已经在好几个群里说过了。"},
    {8655, 2, nullptr, 27, "【转】某云盘不限速下载方法", ""},
    {8631, 1, "小明", 50, "求推荐一个好用的截图工具",
     "平时写文档需要截图加标注，Windows 自带的不太够用，有没有开源的推荐？最好能滚动截图。"},
};

// Hands out a reference into the shared state, so the routes and the installer take the state's
// mutex before they call it.
ReportsDemo& reportsOf(DemoState& st) {
    return *st.area<ReportsDemo>(QStringLiteral("admin_reports"));
}

// Turns a row into the JSON that is both stored and sent. The date is worked out once, at
// installation, so it does not move while the server runs.
QJsonObject record(const Seed& s) {
    QJsonObject r{{"id", s.id},
                  {"reports", s.reports},
                  {"date", adminStamp(QDateTime::currentDateTimeUtc().addSecs(-3600LL * s.hoursAgo))},
                  {"title", QString::fromUtf8(s.title)},
                  {"content", QString::fromUtf8(s.content)}};
    // The author's id is derived from the post's id, so it is the same on each start: 8712 % 97
    // gives 79.
    if (s.author) r.insert("author", QJsonObject{{"id", s.id % 97}, {"name", QString::fromUtf8(s.author)}});
    return r;
}

const DemoArea area("admin_reports", [](DevServer& server, DemoState& st) {
    // The handlers outlive this call, so they capture a pointer to the state rather than the local
    // reference.
    DemoState* s = &st;
    {
        std::lock_guard g(st.mutex());
        ReportsDemo& d = reportsOf(st);
        for (const Seed& seed : kSeeds) d.open.append(record(seed));
        // The callback looks the list up again each time it runs, so the overview follows what the
        // POST route has removed since.
        adminOf(st).overviewParts.append([s](QJsonObject& o) {
            const ReportsDemo& r = reportsOf(*s);
            o.insert("reports", r.open.size());
            o.insert("topics", o.value("topics").toInt() + kOtherTopics + int(r.open.size()) - r.deleted);
        });
    }
    server.demoRoute("GET", "/admin/reports", [s](const Request&) {
        std::lock_guard g(s->mutex());
        QJsonArray items;
        for (const QJsonObject& r : reportsOf(*s).open) items.append(r);
        return Response::json(QJsonObject{{"items", items}}).withDelay(250);
    });
    server.demoRoute("POST", "/admin/reports/([0-9]+)", [s](const Request& r) {
        const QString action = r.json().toObject().value("action").toString();
        // The action is checked before the lock and the search, so an unknown one gets 400 even
        // when the id does not exist.
        if (action != u"delete" && action != u"ignore")
            return Response::error(400, QStringLiteral("不认识的处理方式"));
        std::lock_guard g(s->mutex());
        ReportsDemo& d = reportsOf(*s);
        const qint64 id = r.captures.value(0).toLongLong();
        for (qsizetype i = 0; i < d.open.size(); ++i) {
            // Returning right after removeAt keeps the index valid. A second POST for the same id
            // finds nothing and falls through to the 404.
            if (d.open[i].value("id").toInteger() != id) continue;
            d.open.removeAt(i);
            if (action == u"delete") ++d.deleted;
            return Response::json(QJsonObject{{"ok", true}}).withDelay(300);
        }
        return Response::error(404, QStringLiteral("这个帖子已经处理过了"));
    });
});

}  // namespace

}  // namespace dev
