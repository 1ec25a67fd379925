// Posts of the demo backend: POST "/topics" stores a post of the signed-in user, with the
// app, topic, article or repository it embeds when it is a forward.
#include "demo/topics.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// A missing or non-string field reads as empty, and so does one of blanks only, so the isEmpty
// checks below cover all three cases.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

const dev::DemoArea area("posts", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("POST", "/topics", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        const QString board = text(body, "board");
        if (board != QLatin1String("chat") && board != QLatin1String("project") &&
            board != QLatin1String("help"))
            return Response::error(400, QStringLiteral("请选择一个版块"));
        if (text(body, "title").isEmpty()) return Response::error(400, QStringLiteral("标题不能为空"));
        // Measured after trimming and in UTF-16 units, so a single emoji outside the basic plane
        // already counts as 2.
        if (text(body, "content").size() < 2)
            return Response::error(400, QStringLiteral("内容太短了，多写几个字吧"));
        // Empty means an ordinary post, which gets no "ref" at all. Other values must match the
        // list exactly, case included.
        const QString refType = text(body, "ref_type");
        if (!refType.isEmpty() && !QStringList{"app", "topic", "article", "repo"}.contains(refType))
            return Response::error(400, QStringLiteral("不支持转发这种内容"));

        QJsonObject topic{
            {"kind", text(body, "kind").isEmpty() ? QStringLiteral("post") : text(body, "kind")},
            {"board", board},
            {"title", text(body, "title")},
            {"content", text(body, "content")},
        };
        if (!refType.isEmpty()) {
            // The reference is stored as the client sent it, without looking up its target. A
            // missing "ref_id" becomes 0 and a missing "ref_url" an empty string; "meta" is kept
            // only when it is an object.
            QJsonObject ref{
                {"type", refType}, {"id", body.value("ref_id").toInteger()}, {"url", text(body, "ref_url")}};
            if (body.value("ref_meta").isObject()) ref.insert("meta", body.value("ref_meta"));
            topic.insert("ref", ref);
        }
        return Response::json(dev::withSite(dev::addTopic(*s, *me, topic), r));
    });
});

}  // namespace
