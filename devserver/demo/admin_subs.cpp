// Submission review of the demo backend: GET "/admin/submissions?status=" and POST
// "/admin/submissions/<id>", which publishes the project as a catalogue app, keeps it as a
// back-office draft or rejects it with a note for the submitter.
#include "demo/admin.h"
#include "demo/catalog.h"
#include "demo/inbox.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace dev {

namespace {

// One made-up submission. Optional fields use an empty string and not a null pointer, and
// platforms is the raw comma-separated text as a member might send it.
struct Seed {
    const char* name;
    const char* user;
    int hoursAgo;
    const char* repo;
    const char* homepage;
    const char* category;
    const char* platforms;
    const char* description;
    const char* reason;
    const char* status;
    const char* note;
};

// Rows run from the newest to the oldest, as the list does: the installer appends them and
// addSubmission() puts later ones in front. The stray commas and empty fields give the review page
// uneven input to show.
const Seed kSeeds[] = {
    {"PicGo", "小林同学", 2, "https://github.com/Molunerfinn/PicGo", "https://picgo.github.io/PicGo-Doc/",
     "效率", "windows,macos,linux",
     "一个用于快速上传图片并获取图片 URL 链接的工具，支持七牛、腾讯云、GitHub 等多种图床。",
     "写博客和文档的时候特别好用，截图后一键上传拿到链接，省了很多事。", "pending", ""},
    {"Umi-OCR", "阿哲", 5, "https://github.com/hiroi-sora/Umi-OCR", "", "效率", "windows,linux",
     "免费、开源、可批量的离线 OCR 软件，支持截图识别、批量图片识别、PDF 识别和二维码。",
     "完全离线，不用担心隐私问题，识别中文的效果比很多收费软件都好。", "pending", ""},
    {"Screenshot-to-code", "程序员老周", 20, "https://github.com/abi/screenshot-to-code", "", "开发",
     ",web,,", "把截图或设计稿变成 HTML、Tailwind、React 代码的 AI 工具。", "", "pending", ""},
    {"我的毕业设计", "momo", 26, "", "", "", "", "一个图书管理系统，用 Java 写的，有借书还书功能。",
     "希望大家多多支持！", "pending", ""},
    {"Rnote", "晴天", 49, "https://github.com/flxzt/rnote", "https://rnote.flxzt.net", "办公",
     "linux,windows", "基于矢量的手写笔记软件，适合用数位板和触屏记笔记、画草图。",
     "用手写板记数学笔记很顺手，无限画布。", "pending", ""},
    {"Watt Toolkit", "Kevin", 73, "https://github.com/BeyondDimension/SteamTools", "https://steampp.net",
     "游戏", "windows,macos,linux,android",
     "开源跨平台的多功能 Steam 工具箱，支持网络加速、令牌管理和库存游戏管理。",
     "访问 Steam 社区经常打不开，用它一下就好了。", "approved", "已上架，感谢推荐"},
    {"某破解版下载器", "一只咸鱼", 120, "https://example.com/crack", "", "工具", "windows",
     "可以免费使用某会员功能的修改版。", "好用不要钱", "rejected", "不是开源项目，也涉及盗版，不能收录"},
};

// Builds the same keys as addSubmission(), so review() and the GET route need not tell the two
// kinds apart. Each seeded row belongs to user 1, who therefore gets the notices when one is
// reviewed.
QJsonObject record(const Seed& s, qint64 id) {
    return QJsonObject{
        {"id", id},
        {"name", QString::fromUtf8(s.name)},
        {"user", QString::fromUtf8(s.user)},
        {"user_id", 1},
        {"created_at", adminStamp(QDateTime::currentDateTimeUtc().addSecs(-3600LL * s.hoursAgo))},
        {"repo_url", QString::fromUtf8(s.repo)},
        {"homepage", QString::fromUtf8(s.homepage)},
        {"category", QString::fromUtf8(s.category)},
        {"platforms", QString::fromUtf8(s.platforms)},
        {"description", QString::fromUtf8(s.description)},
        {"reason", QString::fromUtf8(s.reason)},
        {"admin_note", QString::fromUtf8(s.note)},
        {"status", QString::fromLatin1(s.status)}};
}

// A missing key or a value that is not text gives "", so callers need no type checks of their own.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// "owner/name" of a GitHub address, else "".
QString repoOf(const QString& url) {
    static const QRegularExpression github("^https?://github\\.com/([\\w.-]+/[\\w.-]+?)(?:\\.git)?/?$");
    const auto m = github.match(url.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// The catalogue card of a published submission.
QJsonObject cardOf(const QJsonObject& sub, qint64 id) {
    QJsonArray os;
    // Skipping empty parts is what makes ",web,," come out as the single entry "web".
    for (const QString& p : text(sub, "platforms").split(',', Qt::SkipEmptyParts)) os.append(p.trimmed());
    const QString now = adminStamp(QDateTime::currentDateTimeUtc());
    QString summary = text(sub, "description");
    // The summary is the description up to its first full-width comma, closed with a full stop:
    // "A，B" becomes "A。". Without a comma, or with one at the very start, the whole description is
    // used.
    const qsizetype end = summary.indexOf(u'，');
    if (end > 0) summary = summary.left(end) + u'。';
    // The id comes from the caller, since a published app and a draft are numbered differently.
    return QJsonObject{{"id", id},
                       {"title", text(sub, "name")},
                       {"summary", summary},
                       {"icon", ""},
                       {"repo", repoOf(text(sub, "repo_url"))},
                       {"date", now},
                       {"modified", now},
                       {"downloads", 0},
                       {"stars", 0},
                       {"os", os},
                       {"cats", QJsonArray{text(sub, "category")}},
                       {"type", "app"}};
}

// One more than the highest id in the catalogue's index, or 1 when the index is empty. The number
// is not reserved, so the lock has to be held until changeApp() has stored the card.
qint64 nextAppId(DemoState& st) {
    qint64 top = 0;
    for (const QJsonValue& v : catalogOf(st).index())
        top = std::max<qint64>(top, v.toObject().value("id").toInteger());
    return top + 1;
}

// Decides one submission. The refusals (404, 409, 400) come before any change, and the caller
// holds the lock throughout, because sub points into the shared list and addSubmission() may move
// its elements.
Response review(DemoState& st, qint64 id, const QJsonObject& body) {
    AdminDemo& d = adminOf(st);
    QJsonObject* sub = nullptr;
    for (QJsonObject& s : d.submissions)
        if (s.value("id").toInteger() == id) sub = &s;
    if (!sub) return Response::error(404, QStringLiteral("这条投稿不存在或已被删除"));
    // Only a pending entry can be decided, so a repeated approval cannot create a second app or
    // send a second notice.
    if (text(*sub, "status") != u"pending")
        return Response::error(409, QStringLiteral("这条投稿已经审核过了"));
    const QString action = text(body, "action");
    const QString note = body.value("note").toString().trimmed();
    // Needs the JSON number 1. toInt() gives 0 for a missing key, a boolean or text, and the
    // project is then kept as a draft.
    const bool publish = body.value("publish").toInt() == 1;
    const qint64 submitter = sub->value("user_id").toInteger();
    const QString name = text(*sub, "name");
    if (action == u"reject") {
        // A rejection creates no post, hence the post_id of 0. The submitter reads the note, or a
        // general sentence when the note is empty.
        sub->insert("status", "rejected");
        sub->insert("admin_note", note);
        addNotice(st, submitter,
                  QJsonObject{
                      {"type", "review"},
                      {"title", QStringLiteral("你推荐的项目没有通过审核")},
                      {"text", note.isEmpty() ? QStringLiteral("「%1」暂时不能收录，换一个试试吧！").arg(name)
                                              : QStringLiteral("「%1」：%2").arg(name, note)}});
        return Response::json(QJsonObject{{"ok", true}, {"post_id", 0}}).withDelay(300);
    }
    if (action != u"approve") return Response::error(400, QStringLiteral("不认识的审核动作"));
    qint64 postId = 0;
    if (publish) {
        // The id is taken from the index before the card goes in, and the answer and the notice
        // use the same id.
        postId = nextAppId(st);
        catalogOf(st).changeApp(cardOf(*sub, postId));
        sub->insert("admin_note", QStringLiteral("已上架"));
    } else {
        // Drafts count on their own number and stay out of the catalogue, so they do not affect
        // nextAppId().
        postId = d.nextDraft++;
        QJsonObject draft = cardOf(*sub, postId);
        draft.insert("status", "draft");
        d.drafts.prepend(draft);
        sub->insert("admin_note", QStringLiteral("已存为草稿，待补充图标和介绍"));
    }
    // Both approvals end here. A published project and a draft are both "approved"; post_id and
    // the note tell where the project went.
    sub->insert("status", "approved");
    QJsonObject notice{
        {"type", "review"},
        {"title", QStringLiteral("你推荐的项目审核通过啦")},
        {"text", publish ? QStringLiteral("「%1」已经上架，感谢你的分享！").arg(name)
                         : QStringLiteral("「%1」通过了审核，补充好介绍后就会上架。").arg(name)}};
    // Only a published project has a catalogue entry to open, so the notice of a draft carries no
    // app_id.
    if (publish) notice.insert("app_id", postId);
    addNotice(st, submitter, notice);
    return Response::json(QJsonObject{{"ok", true}, {"post_id", postId}}).withDelay(300);
}

const DemoArea area("admin_subs", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        std::lock_guard g(st.mutex());
        AdminDemo& d = adminOf(st);
        // Ids follow the table, so the first row gets the lowest one. The counter then goes on for
        // the submissions of members.
        for (const Seed& seed : kSeeds) d.submissions.append(record(seed, d.nextSubmission++));
    }
    server.demoRoute("GET", "/admin/submissions", [s](const Request& r) {
        // A request without a status gets the pending ones.
        const QString status = r.queryValue("status", "pending");
        if (status != u"pending" && status != u"approved" && status != u"rejected")
            return Response::error(400, QStringLiteral("不认识的审核状态"));
        std::lock_guard g(s->mutex());
        QJsonArray items;
        // Filtering keeps the list's order, newest first. The total counts the entries of this
        // status, not all submissions.
        for (const QJsonObject& sub : adminOf(*s).submissions)
            if (sub.value("status").toString() == status) items.append(sub);
        return Response::json(QJsonObject{{"items", items}, {"total", items.size()}}).withDelay(250);
    });
    server.demoRoute("POST", "/admin/submissions/([0-9]+)", [s](const Request& r) {
        // Locked before review() starts, so that the test for "pending" and the change that
        // follows are one step for other requests.
        std::lock_guard g(s->mutex());
        return review(*s, r.captures.value(0).toLongLong(), r.json().toObject());
    });
});

}  // namespace

// Files a member's submission for review, and takes the lock itself. The stored user_id is where
// review() later sends its notice.
void addSubmission(DemoState& state, const User& user, const QJsonObject& body) {
    std::lock_guard g(state.mutex());
    AdminDemo& d = adminOf(state);
    const auto field = [&](const char* key) { return text(body, key); };
    // Put in front to keep the newest first. The fields go through text(), so they are trimmed,
    // and a missing one is stored as empty text. The account name stands in when there is no
    // display name.
    d.submissions.prepend(QJsonObject{{"id", d.nextSubmission++},
                                      {"name", field("name")},
                                      {"user", user.displayName.isEmpty() ? user.name : user.displayName},
                                      {"user_id", user.id},
                                      {"created_at", adminStamp(QDateTime::currentDateTimeUtc())},
                                      {"repo_url", field("repo_url")},
                                      {"homepage", field("homepage")},
                                      {"category", field("category")},
                                      {"platforms", field("platforms")},
                                      {"description", field("description")},
                                      {"reason", field("reason")},
                                      {"admin_note", ""},
                                      {"status", "pending"}});
}

}  // namespace dev
