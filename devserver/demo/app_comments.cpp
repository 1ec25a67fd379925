// Comments on the demo apps, nested as the backend delivers them: each comment carries its
// replies. Anyone reads them; writing needs a signed-in account.
#include "demo/app_comments.h"

#include "demo/catalog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// One made-up remark, used for top-level comments and for replies alike. The text is UTF-8 and has
// to be converted with fromUtf8().
struct Seed {
    const char* author;
    bool admin;
    const char* content;
    // Counted back from the moment the list is built, not from the server's start; the resulting
    // date is then stored and stays.
    int hoursAgo;
};

// Picked by (app id + position) modulo the table's size, so adding or moving a row changes which
// remarks the apps show.
const Seed kPeople[] = {
    {"小蓝鲸", false, "装好就能用，界面比我想的清爽，老电脑上也不卡。", 5},
    {"阿泽", false, "之前一直用收费的同类软件，换过来以后完全够用，感谢推荐！", 27},
    {"程序员老王", false, "开源、没广告、更新勤快，这三点就值得装。", 52},
    {"momo", false, "请问 Windows 7 还能装吗？我这台是公司的旧电脑。", 80},
    {"Kiki", false, "官方下载有点慢，用高速下载两分钟就下完了。", 130},
    {"开源爱好者", false, "建议第一次用先看看官方文档，设置里有很多好用的小功能。", 200},
};

const Seed kAnswers[] = {
    {"Brivane 小助手", true, "感谢反馈！有问题随时在这里留言，我们会尽快回复～", 3},
    {"小蓝鲸", false, "同感，我也是从收费软件换过来的。", 20},
    {"阿泽", false, "Win7 要装旧一点的版本，在发布页往下翻能找到。", 60},
};

QString stamp(int hoursAgo) {
    return commentStamp(hoursAgo);
}

// What the demo account wrote: on the n-th app of the catalogue, with the replies it got.
struct OwnSeed {
    // Zero-based, and wrapped around when the catalogue is shorter: with 5 apps, index 6 lands on
    // index 1.
    int appIndex;
    const char* content;
    int hoursAgo;
    bool approved;
    QList<Seed> replies;
};

const QList<OwnSeed>& ownSeeds() {
    static const QList<OwnSeed> seeds = {
        {0,
         "用了一个月了，启动速度很快，就是希望能加个深色模式，晚上用有点刺眼。",
         14 * 24,
         true,
         {{"阿泽", false, "同求深色模式，晚上用太亮了。", 10 * 24},
          {"Brivane 小助手", true, "深色模式在新版本里已经有了，设置 → 外观里可以打开～", 3}}},
        {2,
         "装完以后托盘图标不显示，重启一次就好了，给后来的朋友参考。",
         5 * 24,
         true,
         {{"程序员老王", false, "谢谢分享，我也遇到过，重启一下资源管理器也行。", 9}}},
        {4, "请问有没有便携版？公司电脑不让装软件。", 2 * 24, true, {}},
        {6, "这个比我之前用的好太多了，界面干净还没有广告，强烈推荐！", 1, false, {}},
    };
    return seeds;
}

struct CommentState {
    // An entry, even an empty one, means the app's made-up comments have been dealt with; of()
    // will not build them again.
    QMap<qint64, QJsonArray> byApp;  // top-level comments, newest first, replies inside
    // One counter for comments and replies of all apps, so an id names a single comment. Ids
    // travel as JSON doubles.
    qint64 nextId = 90001;
    bool ownSeeded = false;

    // `authorId` 0 for the made-up people of the demo.
    QJsonObject make(const QString& author, const QString& avatar, bool admin, const QString& content,
                     const QString& date, qint64 authorId = 0) {
        // Each call uses up an id, even if the comment is not stored afterwards. There is no
        // "approved" key here: a comment counts as approved unless the key is present and false.
        return QJsonObject{{"id", double(nextId++)},  {"author", author},
                           {"avatar", avatar},        {"is_admin", admin},
                           {"content", content},      {"date", date},
                           {"replies", QJsonArray()}, {"author_id", double(authorId)}};
    }

    QJsonObject seeded(const Seed& s) {
        return make(QString::fromUtf8(s.author), QString(), s.admin, QString::fromUtf8(s.content),
                    stamp(s.hoursAgo));
    }

    // Every third app has no comments yet; the others a few, some answered.
    QJsonArray& of(qint64 appId) {
        auto it = byApp.find(appId);
        if (it != byApp.end()) return *it;
        QJsonArray list;
        // App 1102 leaves remainder 1 by 3 and 2 by 4, so it gets 3 comments, from rows 4, 5 and 0
        // of kPeople. The first and third are answered because 1102 and 1104 are even.
        const int count = appId % 3 == 0 ? 0 : int(appId % 4) + 1;
        for (int i = 0; i < count; ++i) {
            QJsonObject c = seeded(kPeople[(appId + i) % std::size(kPeople)]);
            if ((appId + i) % 2 == 0) {
                QJsonObject reply = seeded(kAnswers[(appId + i) % std::size(kAnswers)]);
                // Just the first comment, if it is answered at all, gets an answer to the answer,
                // which gives the tree a third level.
                if (i == 0) {
                    QJsonArray deeper{seeded(kAnswers[(appId + i + 1) % std::size(kAnswers)])};
                    reply.insert("replies", deeper);
                }
                c.insert("replies", QJsonArray{reply});
            }
            list.append(c);
        }
        // Returns the stored list and not the local copy, so what a caller adds to it is kept.
        return byApp.insert(appId, list).value();
    }

    // The demo account's own comments go in before anyone reads a list. Without the account
    // or the catalogue yet there is nowhere to put them: a later call tries again.
    void seedOwn(DemoState& st) {
        if (ownSeeded) return;
        const auto demo = st.findUser(QString::fromLatin1(kDemoUser));
        const QJsonArray cards = catalogOf(st).index();
        // Leaves ownSeeded false, which is what makes the later attempt possible. It also keeps
        // the modulo below from dividing by zero.
        if (!demo || cards.isEmpty()) return;
        ownSeeded = true;
        for (const OwnSeed& own : ownSeeds()) {
            const qint64 appId =
                qint64(cards.at(own.appIndex % cards.size()).toObject().value("id").toDouble());
            QJsonObject c = make(demo->displayName, demo->avatar, demo->admin, QString::fromUtf8(own.content),
                                 stamp(own.hoursAgo), demo->id);
            // Written just for the waiting case; visibleTo() and commentsBy() read a missing key
            // as approved.
            if (!own.approved) c.insert("approved", false);
            QJsonArray replies;
            for (const Seed& r : own.replies) replies.append(seeded(r));
            c.insert("replies", replies);
            // of() builds the app's made-up comments first if need be, so the account's own
            // comment ends up above them whatever its date.
            of(appId).prepend(c);
        }
    }
};

// Comments waiting for review are shown to their author only.
QJsonArray visibleTo(const QJsonArray& list, qint64 viewer) {
    QJsonArray out;
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        // Looks at top-level comments; replies come along with their parent untested. A guest is
        // viewer 0, which is also the id of the made-up people, but none of their comments is
        // marked as waiting.
        if (c.value("approved") == QJsonValue(false) && qint64(c.value("author_id").toDouble()) != viewer)
            continue;
        out.append(c);
    }
    return out;
}

void collectReplies(const QJsonArray& replies, qint64 userId, const QString& readUpTo, QJsonArray& out,
                    int& unread) {
    for (const QJsonValue& v : replies) {
        const QJsonObject r = v.toObject();
        // The user's own replies are left out, yet the walk below still goes through what hangs
        // under them, so an answer to such a reply is found too.
        if (qint64(r.value("author_id").toDouble()) != userId) {
            // Plain text comparison works because the format has fixed width and runs from year to
            // second. An empty mark sorts before every date, so everything is new; a reply dated
            // exactly at the mark counts as read.
            const bool isNew = r.value("date").toString() > readUpTo;
            unread += isNew ? 1 : 0;
            out.append(QJsonObject{{"author", r.value("author")},
                                   {"content", r.value("content")},
                                   {"date", r.value("date")},
                                   {"unread", isNew}});
        }
        collectReplies(r.value("replies").toArray(), userId, readUpTo, out, unread);
    }
}

// Appends `reply` under the comment `parent` wherever it is in the tree.
bool addReply(QJsonArray& list, qint64 parent, const QJsonObject& reply) {
    // QJsonObject and QJsonArray are values, so the loop works on copies. On the way back each
    // level has to write its changed replies into the comment and the comment into its list, or
    // the new reply would be lost.
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject c = list.at(i).toObject();
        QJsonArray replies = c.value("replies").toArray();
        if (qint64(c.value("id").toDouble()) == parent) {
            replies.append(reply);
        } else if (!addReply(replies, parent, reply)) {
            continue;
        }
        c.insert("replies", replies);
        list.replace(i, c);
        return true;
    }
    // Nothing has been written at this point, so a missing parent leaves the tree as it was.
    return false;
}

// Counts all levels: a comment with a reply that was answered itself makes 3.
int countAll(const QJsonArray& list) {
    int n = 0;
    for (const QJsonValue& v : list) n += 1 + countAll(v.toObject().value("replies").toArray());
    return n;
}

std::shared_ptr<CommentState> stateOf(DemoState& st) {
    auto state = st.area<CommentState>(QStringLiteral("app_comments"));
    // Tried at each access, because the account or the catalogue may have been missing before. The
    // callers hold the mutex.
    state->seedOwn(st);
    return state;
}

const DemoArea area("app_comments", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/apps/([0-9]+)/comments", [s](const Request& r) {
        Locked g(s->mutex());
        auto state = stateOf(*s);
        const qint64 id = r.captures.value(0).toLongLong();
        // Tested before of() is called, which would otherwise store a list for an app that does
        // not exist.
        if (!catalogOf(*s).card(id)) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        const auto viewer = s->userOf(r);
        const QJsonArray list = visibleTo(state->of(id), viewer ? viewer->id : 0);
        // Counted from the filtered list, so a comment waiting for review does not show up in the
        // total seen by others.
        return Response::json(QJsonObject{{"items", list}, {"pages", 1}, {"total", countAll(list)}});
    });
    server.demoRoute("POST", "/apps/([0-9]+)/comments", [s](const Request& r) {
        Locked g(s->mutex());
        auto state = stateOf(*s);
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        const qint64 id = r.captures.value(0).toLongLong();
        if (!catalogOf(*s).card(id)) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        const QJsonObject body = r.json().toObject();
        const QString content = body.value("content").toString().trimmed();
        // Measured after trimming and in UTF-16 units: a lone letter between blanks is refused,
        // while one emoji made of two units passes.
        if (content.size() < 2) return Response::error(400, QStringLiteral("至少写 2 个字"));
        if (content.size() > 2000) return Response::error(400, QStringLiteral("评论太长了，最多 2000 字"));
        // A missing or non-numeric parent reads as 0, and that means a new top-level comment.
        const qint64 parent = qint64(body.value("parent").toDouble());
        const QString name = user->displayName.isEmpty() ? user->name : user->displayName;
        const QJsonObject comment = state->make(name, user->avatar, user->admin, content, stamp(0), user->id);
        QJsonArray& list = state->of(id);
        if (parent > 0) {
            // Searches this app's tree alone, so the id of a comment on another app is answered
            // with 404.
            if (!addReply(list, parent, comment))
                return Response::error(404, QStringLiteral("要回复的评论不存在"));
        } else {
            list.prepend(comment);
        }
        return Response::json(QJsonObject{{"ok", true}, {"id", comment.value("id")}});
    });
});

}  // namespace

// A stamp for 5 hours ago lies 18000 - 420 = 17580 seconds back, that is 4 h 53 min. With 0 it is
// the present time, as new comments need it.
QString commentStamp(int hoursAgo) {
    // Seeded comments are a few minutes off the hour, so they do not all read alike.
    const qint64 back = hoursAgo > 0 ? qint64(hoursAgo) * 3600 - 420 : 0;
    return QDateTime::currentDateTimeUtc().addSecs(-back).toString("yyyy-MM-dd HH:mm:ss");
}

QJsonArray commentsBy(DemoState& st, qint64 userId, const QString& readUpTo) {
    Locked g(st.mutex());
    auto state = stateOf(st);
    const Catalog& catalog = catalogOf(st);
    QList<QJsonObject> mine;
    // Walks just the lists built so far. That is enough, because a user's comment can only be in a
    // list that of() has created.
    for (auto it = state->byApp.cbegin(); it != state->byApp.cend(); ++it) {
        const auto card = catalog.card(it.key());
        if (!card) continue;
        // Top-level comments alone are listed; what the user wrote as a reply under someone else's
        // comment does not appear as an item of its own.
        for (const QJsonValue& v : it.value()) {
            const QJsonObject c = v.toObject();
            if (qint64(c.value("author_id").toDouble()) != userId) continue;
            QJsonArray replies;
            int unread = 0;
            collectReplies(c.value("replies").toArray(), userId, readUpTo, replies, unread);
            mine.append(QJsonObject{{"id", c.value("id")},
                                    {"post_id", double(it.key())},
                                    {"post_title", card->value("title")},
                                    {"post_icon", card->value("icon")},
                                    {"approved", c.value("approved") != QJsonValue(false)},
                                    {"content", c.value("content")},
                                    {"date", c.value("date")},
                                    {"unread_count", unread},
                                    {"replies", replies}});
        }
    }
    // The date text sorts like the time itself. Comments of the same second keep the order of app
    // ids, and within an app the order of its list.
    std::stable_sort(mine.begin(), mine.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("date").toString() > b.value("date").toString();
    });
    QJsonArray out;
    for (const QJsonObject& c : mine) out.append(c);
    return out;
}

// Counts through commentsBy(), so the number agrees with the "unread" marks in that list for the
// same mark. The lock is taken there.
int unreadRepliesTo(DemoState& st, qint64 userId, const QString& readUpTo) {
    int unread = 0;
    for (const QJsonValue& v : commentsBy(st, userId, readUpTo))
        unread += v.toObject().value("unread_count").toInt();
    return unread;
}

}  // namespace dev
