// The AI assistant of the demo backend: POST "/ai/chat" answers the last question from the
// demo catalogue and the demo GitHub repositories with a fixed-form Markdown reply, the
// look-ups it made and the apps and repositories it names. Guests and signed-in users
// have daily allowances; a question past them is refused with the backend's message.
// POST "/dev/ai/limits" {"guest": n, "user": n} changes the allowances.
#include "demo/ai.h"

#include "demo/catalog.h"
#include "demo/github_search.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// Ceiling for the app cards of one reply. addApp checks it on each call, so apps found by topic,
// by category and by title share the same four places.
constexpr int kMaxApps = 4;
// Ceiling for repositories that come from the word search. Linked projects are added afterwards
// under the larger limit below, so a topic with two links can end with five.
constexpr int kMaxRepos = 3;
// The app shows at most six repositories of one reply.
constexpr int kMaxLinkedRepos = 6;

using dev::AiDemo;
using dev::aiDemoOf;

// Needs told in everyday words, and the words the catalogue uses for them. Where the
// catalogue has nothing, the reply points at real GitHub projects by link.
struct Topic {
    QString query;      // what the look-ups searched for
    QStringList cues;   // any of them in the question
    QStringList terms;  // searched in titles, summaries and categories
    QString intro;
    QStringList links;  // owner/name of GitHub projects named only by link
};

// The order is a rule: findSoftware stops at the first topic with a matching cue. A question about
// downloading a B 站 video meets the cue "B 站" before the later entry's plain "下载"; swapped, it
// would get download tools. aboutProject instead goes through all of them.
const QList<Topic>& topics() {
    static const QList<Topic> list{
        {"录屏软件",
         {"录屏", "录制屏幕", "录视频", "录课"},
         {"录屏"},
         "录屏的话，这几个开源软件口碑都很好，完全免费也没有水印：",
         {}},
        {"截图工具", {"截图", "截屏"}, {"截图"}, "截图和标注可以看看这些：", {}},
        {"照片变清晰",
         {"模糊", "变清晰", "清晰", "画质", "放大"},
         {"修图", "图片编辑"},
         "想让模糊的照片变清晰，可以用 AI 超分辨率工具；Brivane里能修图的软件也列在下面：",
         {"upscayl/upscayl", "xinntao/Real-ESRGAN"}},
        {"热门 AI 项目",
         {"AI", "大模型", "人工智能", "ChatGPT", "DeepSeek"},
         {"AI", "大模型"},
         "最近 GitHub 上很火的 AI 项目，挑了几个普通人也能上手的：",
         {}},
        {"Photoshop 替代",
         {"Photoshop", "修图", "抠图", "P图"},
         {"图片编辑", "修图", "矢量", "绘画"},
         "能替代 Photoshop 的开源软件有这几个，按用途挑：",
         {}},
        {"C 盘清理",
         {"C 盘", "C盘", "清理", "空间不够", "磁盘满"},
         {"搜全盘"},
         "C 盘满了，先找出占地方的大文件，再清理垃圾和重复文件：",
         {"bleachbit/bleachbit", "qarmin/czkawka"}},
        {"B 站 无广告",
         {"B 站", "B站", "哔哩哔哩", "去广告", "广告"},
         {"无广告", "视频下载"},
         "想在电脑上看 B 站又不想看广告，可以用第三方客户端，或者把视频下载下来用播放器看：",
         {"guozhigq/pilipala"}},
        {"PDF 工具", {"PDF"}, {"PDF"}, "处理 PDF 的免费工具：", {}},
        {"密码管理器", {"密码"}, {"密码"}, "密码管理器推荐这几个：", {}},
        {"下载工具", {"下载", "BT", "磁力"}, {"下载"}, "下载工具可以试试：", {}},
        {"文件互传", {"传文件", "互传", "传照片"}, {"互传", "同步"}, "设备之间传文件可以用：", {}},
        {"视频剪辑", {"剪辑", "剪视频", "视频编辑"}, {"剪辑"}, "剪视频的免费软件：", {}},
        {"笔记 知识库", {"笔记", "知识库"}, {"笔记", "知识库"}, "记笔记、做知识库可以用：", {}},
        {"远程桌面", {"远程"}, {"远程"}, "远程控制电脑可以用：", {}},
        {"手机投屏", {"投屏"}, {"投屏"}, "手机投屏到电脑可以用：", {}},
        {"文字识别", {"识字", "文字识别", "OCR"}, {"文字识别", "识别"}, "截图识字的工具：", {}},
    };
    return list;
}

// Walks back from the end, so earlier questions have no effect. The newest user message decides
// even if it is blank: chat then refuses it and does not fall back to an older one.
QString lastQuestion(const QJsonArray& messages) {
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject m = messages.at(i).toObject();
        if (m.value("role").toString() == QLatin1String("user"))
            return m.value("content").toString().trimmed();
    }
    return {};
}

// The project a project assistant was opened for, from the line "项目名称：…" of its
// context prompt.
QString projectTitle(const QJsonArray& messages) {
    static const QRegularExpression name(QStringLiteral("项目名称：([^\\n]+)"));
    for (const QJsonValue& v : messages) {
        const QJsonObject m = v.toObject();
        // Only system messages can open a project; a user who types the same line still gets the
        // general search. The first match in message order wins.
        if (m.value("role").toString() != QLatin1String("system")) continue;
        const QRegularExpressionMatch found = name.match(m.value("content").toString());
        if (found.hasMatch()) return found.captured(1).trimmed();
    }
    return {};
}

// Text that a topic's terms are searched in. The space between the parts keeps a term from
// matching across the end of one field and the start of the next.
QString haystack(const QJsonObject& card) {
    QStringList parts{card.value("title").toString(), card.value("summary").toString()};
    for (const QJsonValue& c : card.value("cats").toArray()) parts << c.toString();
    return parts.join(' ');
}

QString repoHaystack(const QJsonObject& repo) {
    QStringList parts;
    for (const char* key : {"repo", "description", "zh", "cat", "talk"}) parts << repo.value(key).toString();
    return parts.join(' ');
}

// A name in the question as a word of its own: "Git" is not named by "GitHub".
bool names(const QString& question, const QString& name) {
    // Only ASCII letters and digits bind to a name. Chinese is written without spaces, so in
    // "用Git管理代码" the neighbours of Git must not count as part of the word.
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; };
    // The search goes on after a rejected hit, since a later one may stand alone: in "GitHub 和
    // Git" the hit at 0 is followed by H, the hit at 9 ends the text and counts.
    for (qsizetype at = question.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = question.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        const bool before = at > 0 && isWordChar(question.at(at - 1));
        const bool after = end < question.size() && isWordChar(question.at(end));
        if (!before && !after) return true;
    }
    return false;
}

bool containsAny(const QString& text, const QStringList& words) {
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const QString& w) { return text.contains(w, Qt::CaseInsensitive); });
}

QString osText(const QJsonObject& card) {
    static const QMap<QString, QString> names{{"windows", "Windows"}, {"macos", "macOS"}, {"linux", "Linux"},
                                              {"android", "安卓"},    {"ios", "iOS"},     {"web", "网页"}};
    QStringList out;
    // A system code without an entry in the table is shown as it came.
    for (const QJsonValue& v : card.value("os").toArray()) out << names.value(v.toString(), v.toString());
    return out.join(QStringLiteral("、"));
}

// Collects one reply while it is built. chat joins lines with line breaks into the Markdown text
// and sends the arrays beside it.
struct Answer {
    QStringList lines;
    QJsonArray apps;
    QJsonArray repos;
    QJsonArray steps;
};

void addStep(Answer& a, const char* tool, const QString& query) {
    a.steps.append(QJsonObject{{"tool", tool}, {"query", query}});
}

// Adds the card and its text line together, so both show the same apps in the same order. taken
// belongs to the caller, which lets several passes over the index offer an app without doubling
// it.
void addApp(Answer& a, const QJsonObject& card, QSet<qint64>& taken) {
    const qint64 id = qint64(card.value("id").toDouble());
    if (taken.contains(id) || a.apps.size() >= kMaxApps) return;
    taken.insert(id);
    a.apps.append(card);
    // Both values go into one arg call: with two chained calls a title that contains "%2" would be
    // filled with the summary.
    a.lines << QStringLiteral("- **%1**：%2")
                   .arg(card.value("title").toString(), card.value("summary").toString());
}

// Needs the finished app list, because a project already shown as an app is left out here. No text
// line is written, so these repositories appear only in the repos array.
void addRepos(Answer& a, const QList<QJsonObject>& repos, const QStringList& terms, const QJsonArray& apps) {
    QSet<QString> named;
    for (const QJsonValue& v : apps) named.insert(v.toObject().value("repo").toString().toLower());
    for (const QJsonObject& r : repos) {
        if (a.repos.size() >= kMaxRepos) break;
        if (!containsAny(repoHaystack(r), terms) || named.contains(r.value("repo").toString().toLower()))
            continue;
        a.repos.append(r);
    }
}

// The word "类似" in the question turns the answer into a list of alternatives; otherwise it
// describes the project itself. repos stays empty in both cases.
Answer aboutProject(const QJsonObject& card, const QString& question, const QJsonArray& index) {
    Answer a;
    const QString title = card.value("title").toString();
    const QString repo = card.value("repo").toString();
    // Starts with the project's own id, so that it can't turn up among its alternatives.
    QSet<qint64> taken{qint64(card.value("id").toDouble())};
    if (question.contains(QStringLiteral("类似"))) {
        addStep(a, "search_site", QStringLiteral("类似 %1").arg(title));
        addStep(a, "search_github", title + QStringLiteral(" alternative"));
        a.lines << QStringLiteral("## 和「%1」类似的开源应用").arg(title);
        // Apps for the same need first, then apps of the same category.
        for (const Topic& t : topics()) {
            if (!containsAny(card.value("summary").toString(), t.terms)) continue;
            for (const QJsonValue& v : index)
                if (containsAny(haystack(v.toObject()), t.terms)) addApp(a, v.toObject(), taken);
        }
        const QJsonArray cats = card.value("cats").toArray();
        for (const QJsonValue& v : index) {
            const QJsonArray otherCats = v.toObject().value("cats").toArray();
            const bool sameCat = std::any_of(otherCats.begin(), otherCats.end(),
                                             [&](const QJsonValue& c) { return cats.contains(c); });
            if (sameCat) addApp(a, v.toObject(), taken);
        }
        // The empty entry becomes a blank line, which ends the Markdown list; without it the
        // sentence would join the last item.
        a.lines << QString() << QStringLiteral("它们都能在Brivane里直接下载，想细比哪两个可以告诉我。");
        return a;
    }
    addStep(a, "search_site", title);
    if (!repo.isEmpty()) addStep(a, "github_repo", repo);
    addStep(a, "search_project_docs", title + QStringLiteral(" 使用教程"));
    a.lines << QStringLiteral("## 关于「%1」").arg(title)
            << QStringLiteral("**%1** %2").arg(title, card.value("summary").toString());
    if (!repo.isEmpty()) a.lines << QStringLiteral("- 项目地址：https://github.com/%1").arg(repo);
    const QString os = osText(card);
    if (!os.isEmpty()) a.lines << QStringLiteral("- 支持的系统：%1").arg(os);
    if (question.contains(QStringLiteral("教我用")) || question.contains(QStringLiteral("怎么用")) ||
        question.contains(QStringLiteral("安装"))) {
        a.lines << QString() << QStringLiteral("你用的是什么系统？想用它完成什么事？告诉我后我按步骤教你：")
                << QStringLiteral("1. 在Brivane的详情页点下载，选和系统对应的安装包")
                << QStringLiteral("2. 安装时一路默认即可，第一次打开先看看设置里的语言选项")
                << QStringLiteral("3. 遇到问题把报错原文发给我");
    } else {
        a.lines << QString() << QStringLiteral("以上来自Brivane站内资料和项目主页，更多细节可以继续问我。");
    }
    // Appended directly: addApp would refuse the card, its id being in taken already.
    a.apps.append(card);
    return a;
}

// A project named by link is also listed with an avatar from this server, so the reply's
// link does not send the app to the public site for its picture.
QJsonObject linkedRepo(const QString& link, const QString& site) {
    // "owner/name" splits at the first slash: section 0 gives the owner for the avatar's file
    // name, everything from section 1 on gives the repository name.
    const QString owner = link.section('/', 0, 0);
    return QJsonObject{{"repo", link},
                       {"name", link.section('/', 1)},
                       {"owner", owner},
                       {"url", QStringLiteral("https://github.com/") + link},
                       {"avatar", site + QStringLiteral("/avatars/") + owner + QStringLiteral(".png")}};
}

// Works in two passes: the first topic whose cue is in the question, then apps whose title the
// question names. Both share taken, so an app found twice is listed once. If neither writes a
// line, the reply says that nothing was found.
Answer findSoftware(const QString& question, const QJsonArray& index, const QList<QJsonObject>& repos,
                    const QString& site) {
    Answer a;
    QSet<qint64> taken;
    for (const Topic& t : topics()) {
        if (!containsAny(question, t.cues)) continue;
        addStep(a, "search_site", t.query);
        addStep(a, "search_github", t.query);
        a.lines << QStringLiteral("## 给你找到这些") << t.intro;
        for (const QJsonValue& v : index)
            if (containsAny(haystack(v.toObject()), t.terms)) addApp(a, v.toObject(), taken);
        addRepos(a, repos, t.terms, a.apps);
        for (const QString& link : t.links) {
            a.lines << QStringLiteral("- GitHub 项目：https://github.com/%1").arg(link);
            if (a.repos.size() < kMaxLinkedRepos) a.repos.append(linkedRepo(link, site));
        }
        // One topic per reply: a second match would add another heading and introduction.
        break;
    }
    // An app named in the question is always among the results.
    for (const QJsonValue& v : index) {
        const QString title = v.toObject().value("title").toString();
        if (title.size() >= 3 && names(question, title)) {
            if (a.steps.isEmpty()) addStep(a, "search_site", title);
            if (a.lines.isEmpty()) a.lines << QStringLiteral("## 给你找到这些");
            addApp(a, v.toObject(), taken);
        }
    }
    if (a.lines.isEmpty()) {
        addStep(a, "search_site", question.left(20));
        a.lines << QStringLiteral("暂时没在Brivane和 GitHub 上找到对得上的开源软件。")
                << QStringLiteral("可以换个说法，比如说说你想用它做什么、在电脑还是手机上用。");
        return a;
    }
    a.lines << QString() << QStringLiteral("点下面的卡片可以看详情和下载，想了解哪一个可以继续问我。");
    return a;
}

// Order matters here: malformed and empty questions are refused before anything is counted, then
// the allowance is checked, and only a question that passes is counted and answered. Refusals go
// out without the reply delay.
Response chat(DemoState& st, const Request& r) {
    const QJsonValue body = r.json();
    const QJsonArray messages = body.toObject().value("messages").toArray();
    if (!body.isObject() || messages.isEmpty()) return Response::error(400, QStringLiteral("请求格式不对"));
    const QString question = lastQuestion(messages);
    if (question.isEmpty()) return Response::error(400, QStringLiteral("先说说你想找什么软件吧"));

    // Held until the return, so the check of the allowance and its increment are one step; two
    // requests at once could otherwise both take the last question.
    std::lock_guard g(st.mutex());
    AiDemo& ai = aiDemoOf(st);
    // No timer clears the counts: the first question of a new local day does. day starts as a null
    // date, so the first question after start takes this path too.
    if (ai.day != QDate::currentDate()) {
        ai.day = QDate::currentDate();
        ai.asked.clear();
    }
    const std::optional<dev::User> user = st.userOf(r);
    // All guests share one count, while each account has its own, such as "user:7".
    const QString who = user ? QStringLiteral("user:%1").arg(user->id) : QStringLiteral("guest");
    const int limit = user ? ai.userDaily : ai.guestDaily;
    // With a limit of 10 the tenth question finds 9 and passes, the eleventh finds 10 and is
    // refused. A limit of 0 refuses at once.
    if (ai.asked.value(who) >= limit) {
        const QString refusal = user
                                    ? QStringLiteral("今天的 %1 次 AI 提问已经用完了，明天再来吧").arg(limit)
                                    : QStringLiteral("今天的 %1 次免费提问已经用完了，登录后每天可以问 %2 次")
                                          .arg(limit)
                                          .arg(ai.userDaily);
        return Response::error(429, refusal);
    }
    ai.asked[who] += 1;

    const QString host = r.header("Host");
    const QString site =
        QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1:8787") : host);
    const QJsonArray index = dev::catalogOf(st).index();
    const QString title = projectTitle(messages);
    std::optional<QJsonObject> project;
    for (const QJsonValue& v : index)
        if (!title.isEmpty() && v.toObject().value("title").toString() == title) project = v.toObject();
    const Answer a = project ? aboutProject(*project, question, index)
                             : findSoftware(question, index, dev::demoRepos(st), site);
    return Response::json(QJsonObject{
                              {"reply", a.lines.join('\n')},
                              {"apps", a.apps},
                              {"repos", a.repos},
                              {"steps", a.steps},
                          })
        .withDelay(ai.replyDelayMs);
}

const dev::DemoArea area("ai", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("POST", "/ai/chat", [s](const Request& r) { return chat(*s, r); });
    server.demoRouteRaw("POST", "/dev/ai/limits", [s](const Request& r) {
        const QJsonObject body = r.json().toObject();
        std::lock_guard g(s->mutex());
        AiDemo& ai = aiDemoOf(*s);
        // A missing or non-numeric key leaves its allowance alone, so one can be changed without
        // the other.
        if (body.value("guest").isDouble()) ai.guestDaily = body.value("guest").toInt();
        if (body.value("user").isDouble()) ai.userDaily = body.value("user").toInt();
        // Counts start again, so a new limit applies in full right away, even to a user who had
        // used up the old one.
        ai.asked.clear();
        return Response::json(QJsonObject{{"guest", ai.guestDaily}, {"user", ai.userDaily}});
    });
});

}  // namespace

namespace dev {

AiDemo& aiDemoOf(DemoState& state) {
    return *state.area<AiDemo>(QStringLiteral("ai"));
}

}  // namespace dev
