// The community's members: the active-members strip (the authors of the latest topics), a
// member's profile and the catalogue's apps a member submitted.
#include "demo/members.h"

#include "demo/catalog.h"
#include "demo/topics.h"

#include <QHash>
#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <mutex>

namespace dev {

namespace {

constexpr int kActive = 12;

// What the members wrote about themselves; a member missing here has no introduction.
const QHash<qint64, const char*>& bios() {
    // Built on the first call and shared afterwards. The values are UTF-8 literals, so they must
    // be read with fromUtf8.
    static const QHash<qint64, const char*> b = {
        {101, "白天写代码，晚上折腾开源软件。喜欢把好用的工具分享给大家，已经推荐了好几款上架的应用。"},
        {102, "摄影爱好者，修图用 darktable 和 GIMP，偶尔写写使用心得。"},
        {103, "十年后端老兵，目标是把家里所有电脑都换成开源软件。"},
        {104, "大二学生，在学 Python，遇到问题就来社区问问。"},
        {105, "UI 设计师，Krita 和 Inkscape 重度用户。"},
        {106, "   "},
        {107, "什么新软件都想装来试试，踩过的坑都写在帖子里了。"},
        {108, "夜里剪视频，白天补觉。录屏软件试过一大堆。"},
        {110, "数码产品老玩家，家里的旧电脑都装上了 Linux。"},
    };
    return b;
}

Response notFound() {
    return Response::error(404, QStringLiteral("用户不存在"));
}

// The routes admit digits only, but a number too large for qint64 still fails to convert and gives
// 0.
qint64 idIn(const Request& r) {
    return r.captures.value(0).toLongLong();
}

}  // namespace

// Uses the host the client itself used, so the address works from another device too. Member 104
// gets "member104.png", a name that fits the avatar route in repos.cpp, which draws a picture from
// it.
QString memberAvatar(const Request& request, qint64 id) {
    const QString host = request.header("Host");
    return QStringLiteral("http://%1/avatars/member%2.png")
        .arg(host.isEmpty() ? QStringLiteral("127.0.0.1:8787") : host)
        .arg(id);
}

// Three sources in turn: the first topic by this author gives name and avatar, the account fills
// in when there is no such topic, and the fixed introductions come last. It takes the lock itself,
// so callers need not hold it.
std::optional<QJsonObject> memberRecord(DemoState& st, const Request& request, qint64 id) {
    std::lock_guard g(st.mutex());
    QJsonObject record;
    for (const QJsonObject& t : topicsOf(st).topics) {
        const QJsonObject author = t.value("author").toObject();
        if (author.value("id").toInteger() != id) continue;
        record =
            QJsonObject{{"id", id}, {"name", author.value("name")}, {"avatar", memberAvatar(request, id)}};
        break;
    }
    // An account's bio is added even when the name came from a topic.
    if (const auto user = st.user(id)) {
        if (record.isEmpty())
            record = QJsonObject{{"id", id},
                                 {"name", user->displayName.isEmpty() ? user->name : user->displayName},
                                 {"avatar", user->avatar}};
        if (!user->bio.isEmpty()) record.insert("bio", user->bio);
    }
    if (record.isEmpty()) return std::nullopt;
    // Overrides the account's bio. This tests the pointer, not the text, so member 106's blank
    // introduction is still sent.
    if (const char* bio = bios().value(id)) record.insert("bio", QString::fromUtf8(bio));
    return record;
}

namespace {

const DemoArea area("members", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/members/active", [s](const Request& r) {
        // Whoever wrote most lately, in the order of their latest topic.
        QList<qint64> ids;
        {
            std::lock_guard g(s->mutex());
            // A copy, so that sorting leaves the shared list in its own order.
            QList<QJsonObject> topics = topicsOf(*s).topics;
            // Dates are compared as text, which needs a format that sorts like time. Topics with
            // equal dates keep their order.
            std::stable_sort(topics.begin(), topics.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return a.value("date").toString() > b.value("date").toString();
            });
            for (const QJsonObject& t : topics) {
                const QJsonObject author = t.value("author").toObject();
                const qint64 id = author.value("id").toInteger();
                // A repeated author keeps the place of the latest topic: authors 102, 101, 102,
                // 104 give 102, 101, 104.
                if (author.value("is_admin").toBool() || ids.contains(id)) continue;
                ids.append(id);
                if (ids.size() == kActive) break;
            }
        }
        // The lock is free again here; memberRecord takes it anew for each id.
        QJsonArray items;
        for (const qint64 id : ids)
            if (const auto m = memberRecord(*s, r, id)) items.append(*m);
        return Response::json(QJsonObject{{"items", items}});
    });
    server.demoRoute("GET", "/members/([0-9]+)/profile", [s](const Request& r) {
        const auto m = memberRecord(*s, r, idIn(r));
        return m ? Response::json(*m) : notFound();
    });
    server.demoRoute("GET", "/members/([0-9]+)/works", [s](const Request& r) {
        const qint64 id = idIn(r);
        // An unknown member answers 404, while a known one without apps gets an empty list.
        if (!memberRecord(*s, r, id)) return notFound();
        QJsonArray items;
        {
            std::lock_guard g(s->mutex());
            for (const QJsonValue& v : catalogOf(*s).index()) {
                const QJsonObject card = v.toObject();
                // A card without a submitter reads as id 0 here.
                if (card.value("submitted_by").toObject().value("id").toInteger() == id) items.append(card);
            }
        }
        return Response::json(QJsonObject{{"items", items}, {"pages", 1}, {"total", items.size()}});
    });
});

}  // namespace

}  // namespace dev
