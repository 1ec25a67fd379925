// Posts of the demo backend: POST "/topics" stores a post of the signed-in user, with the
// app, topic, article or repository it embeds when it is a forward.
#include "demo/demo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// The author's id is kept beside the JSON, so the statistics can count posts without reading into
// "author".
struct Post {
    qint64 userId = 0;
    QJsonObject topic;
};

struct PostsDemo {
    QList<Post> posts;
    qint64 nextId = 8801;
};

// The reference leads into the shared state, so callers lock the mutex first and hold it while
// they use the result.
PostsDemo& postsOf(DemoState& st) {
    return *st.area<PostsDemo>(QStringLiteral("posts"));
}

// A missing field, one that isn't a string and one of blanks all come back empty, so a single
// isEmpty() test covers them.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

const dev::DemoArea area("posts", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    // The input is checked before the lock is taken; only numbering and storing the post happen
    // under it.
    server.demoRoute("POST", "/topics", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        const QString board = text(body, "board");
        if (board != QLatin1String("chat") && board != QLatin1String("project") &&
            board != QLatin1String("help"))
            return Response::error(400, QStringLiteral("请选择一个版块"));
        if (text(body, "title").isEmpty()) return Response::error(400, QStringLiteral("标题不能为空"));
        if (text(body, "content").size() < 2)
            return Response::error(400, QStringLiteral("内容太短了，多写几个字吧"));
        const QString refType = text(body, "ref_type");
        // An empty type means an ordinary post, so only a type that was given can be refused.
        if (!refType.isEmpty() && !QStringList{"app", "topic", "article", "repo"}.contains(refType))
            return Response::error(400, QStringLiteral("不支持转发这种内容"));

        std::lock_guard g(s->mutex());
        // The id is taken and raised under the lock, so two posts never share one. The first gets
        // 8801.
        PostsDemo& d = postsOf(*s);
        QJsonObject topic{
            {"id", d.nextId++},
            {"kind", text(body, "kind").isEmpty() ? QStringLiteral("post") : text(body, "kind")},
            {"board", board},
            {"title", text(body, "title")},
            {"content", text(body, "content")},
            {"author", QJsonObject{{"id", me->id},
                                   {"name", me->displayName.isEmpty() ? me->name : me->displayName},
                                   {"avatar", me->avatar}}},
            {"date", QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss")},
            {"likes", 0},
            {"comments", 0},
            {"views", 0},
            {"images", QJsonArray()},
        };
        if (!refType.isEmpty()) {
            // An id that is missing or not a whole number becomes 0, and "ref_meta" is kept only
            // when it is an object.
            QJsonObject ref{
                {"type", refType}, {"id", body.value("ref_id").toInteger()}, {"url", text(body, "ref_url")}};
            if (body.value("ref_meta").isObject()) ref.insert("meta", body.value("ref_meta"));
            topic.insert("ref", ref);
        }
        // Newest first.
        d.posts.prepend({me->id, topic});
        return Response::json(topic);
    });
    // Adds to the number already in "topics" instead of replacing it, so a count put there earlier
    // survives.
    st.addStatsProvider([s](qint64 userId, QJsonObject& stats) {
        std::lock_guard g(s->mutex());
        int n = 0;
        // The comparison counts as 1 or 0.
        for (const Post& p : postsOf(*s).posts) n += p.userId == userId;
        stats.insert("topics", stats.value("topics").toInt() + n);
    });
});

}  // namespace
