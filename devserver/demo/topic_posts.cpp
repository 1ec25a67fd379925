// New topics of the demo backend: POST "/topics" stores a post of the signed-in user in a
// board, a project share (which also goes to the reviewers), or a forward with the app,
// topic, article or repository it embeds, filled in from what the demo knows of it.
#include "demo/admin.h"
#include "demo/catalog.h"
#include "demo/topics.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// These limits compare QString::size(), which counts UTF-16 units, after the ends are trimmed; an
// emoji outside the basic plane counts as two.
constexpr int kTitleMax = 60;
constexpr int kContentMax = 5000;
constexpr int kImagesMax = 9;
const QStringList kBoards = {"notice", "project", "help", "exp", "chat", "feedback"};
const QStringList kRefTypes = {"app", "topic", "article", "repo"};

// A missing key, a number or an object reads as empty text, so the callers need just one isEmpty()
// check for both "absent" and "wrong type".
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// The embedded thing as a card draws it.
QJsonObject resolveRef(DemoState& st, const QString& type, qint64 id, const QJsonObject& body) {
    // The client's own description is the starting point and remains the result when nothing
    // better is found: for an article, which has no lookup here, and for an app or topic id that
    // is unknown.
    const QJsonObject meta = body.value("ref_meta").toObject();
    QJsonObject ref = meta;
    if (type == u"app") {
        if (const auto card = dev::catalogOf(st).card(id)) ref = *card;
    } else if (type == u"topic") {
        // A found topic replaces the client's fields completely. The author shrinks from an object
        // to a plain name and the text to its first 200 characters, so the card is a snapshot that
        // later edits of the source don't change.
        for (const QJsonObject& t : dev::topicsOf(st).topics) {
            if (t.value("id").toInteger() != id) continue;
            ref = QJsonObject{{"author", t.value("author").toObject().value("name")},
                              {"title", t.value("title")},
                              {"content", t.value("content").toString().left(200)},
                              {"images", t.value("images")}};
            // Carries over what the source topic itself embeds, so forwarding a project share or
            // another forward still has that card's data.
            for (const char* key : {"project", "ref"})
                if (t.contains(QLatin1String(key)))
                    ref.insert(QLatin1String(key), t.value(QLatin1String(key)));
        }
    } else if (type == u"repo") {
        ref.insert("post_id", 0);
    }
    // A repository or app described only by "name" still gets a heading; a title that is already
    // there wins.
    if (!ref.contains("title") && meta.contains("name")) ref.insert("title", meta.value("name"));
    // Written last on purpose: type, id and url must come from the checked request, whatever the
    // client's metadata or the catalogue card held under those keys.
    ref.insert("type", type);
    ref.insert("id", id);
    ref.insert("url", text(body, "ref_url"));
    return ref;
}

// Entries that aren't strings starting with "http" are dropped silently, not refused. The limit of
// nine is checked on what remains, so ten entries with one relative path among them pass as nine.
QJsonArray imagesOf(const QJsonObject& body) {
    QJsonArray out;
    for (const QJsonValue& v : body.value("images").toArray())
        if (v.isString() && v.toString().startsWith(QLatin1String("http"))) out.append(v.toString());
    return out;
}

Response project(DemoState& st, const dev::User& me, const QJsonObject& body, const Request& r) {
    const QJsonObject p = body.value("project").toObject();
    // One address is enough, either the repository or the homepage. All checks come before the
    // first write, so a refused share leaves neither a submission nor a topic behind.
    if (text(p, "repo").isEmpty() && text(p, "homepage").isEmpty())
        return Response::error(400, QStringLiteral("请填写项目地址"));
    if (text(p, "name").size() < 2) return Response::error(400, QStringLiteral("请填写项目名字"));
    if (text(p, "intro").size() < 10) return Response::error(400, QStringLiteral("介绍至少写 10 个字"));
    QStringList platforms;
    for (const QJsonValue& v : p.value("platforms").toArray()) platforms << v.toString();
    // The same form feeds two records: here the short summary is the description and the long
    // intro the reason, while the topic below shows the intro as its text.
    dev::addSubmission(st, me,
                       QJsonObject{{"name", text(p, "name")},
                                   {"repo_url", text(p, "repo")},
                                   {"homepage", text(p, "homepage")},
                                   {"category", text(p, "category")},
                                   {"platforms", platforms.join(QStringLiteral("、"))},
                                   {"description", text(p, "summary")},
                                   {"reason", text(p, "intro")}});
    QJsonObject shared = p;
    // Overwrites any status the client sent, so a new share starts out as pending.
    shared.insert("status", "pending");
    QJsonObject stored = dev::addTopic(st, me,
                                       QJsonObject{{"kind", "project"},
                                                   {"board", "project"},
                                                   {"title", text(p, "name")},
                                                   {"content", text(p, "intro")},
                                                   {"images", imagesOf(body)},
                                                   {"project", shared}});
    // Set on the returned copy only; the topic in the store doesn't carry this key.
    stored.insert("pending", true);
    return Response::json(dev::withSite(stored, r));
}

Response post(DemoState& st, const dev::User& me, const QJsonObject& body, const Request& r) {
    const QString board = text(body, "board");
    if (!kBoards.contains(board)) return Response::error(400, QStringLiteral("请选择一个版块"));
    if (board == u"notice" && !me.admin) return Response::error(403, QStringLiteral("只有管理员可以发公告"));
    const QString title = text(body, "title");
    if (title.isEmpty()) return Response::error(400, QStringLiteral("标题不能为空"));
    if (title.size() > kTitleMax) return Response::error(400, QStringLiteral("标题最多 60 个字"));
    const QString content = text(body, "content");
    const QJsonArray images = imagesOf(body);
    // Pictures can stand in for text: an empty body with one accepted image passes, and a single
    // character without images doesn't.
    if (content.size() < 2 && images.isEmpty())
        return Response::error(400, QStringLiteral("内容太短了，多写几个字吧"));
    if (content.size() > kContentMax) return Response::error(400, QStringLiteral("正文最多 5000 个字"));
    if (images.size() > kImagesMax) return Response::error(400, QStringLiteral("最多 9 张图片"));
    const QString refType = text(body, "ref_type");
    // Forwarding is optional, so an empty type is fine and simply leaves the topic without a
    // "ref".
    if (!refType.isEmpty() && !kRefTypes.contains(refType))
        return Response::error(400, QStringLiteral("不支持转发这种内容"));
    QJsonObject topic{
        {"kind", "post"}, {"board", board}, {"title", title}, {"content", content}, {"images", images}};
    if (!refType.isEmpty())
        topic.insert("ref", resolveRef(st, refType, body.value("ref_id").toInteger(), body));
    QJsonObject stored = dev::addTopic(st, me, topic);
    stored.insert("pending", false);
    return Response::json(dev::withSite(stored, r));
}

// Constructing this static object hands over the function that adds the route. The handler keeps a
// plain pointer to the state, which therefore has to live as long as the route can be called.
const dev::DemoArea area("posts", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("POST", "/topics", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        // Held over the whole post, so that looking up the embedded topic, filing the submission
        // and storing the new topic are one step for other requests. addTopic locks again on the
        // same thread, which the recursive mutex allows.
        std::lock_guard g(s->mutex());
        // Any kind other than "project", including none, is handled as an ordinary post. A body
        // that isn't a JSON object became an empty object above and fails on the board check.
        return text(body, "kind") == u"project" ? project(*s, *me, body, r) : post(*s, *me, body, r);
    });
});

}  // namespace
