// The signed-in user's messages. Every account starts with a few weeks of them, and the
// community keeps talking: while the demo runs, a new reply or like arrives every few minutes.
// Other areas add their own notices through addNotice.
#include "demo/inbox.h"
#include "demo/members.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QMap>

#include <iterator>
#include <mutex>

namespace dev {

namespace {

constexpr qint64 kNewEveryMs = 4 * 60 * 1000;
// More than any client shows; the oldest go first.
constexpr int kKeep = 200;

struct Seed {
    const char* type;
    qint64 member;  // 0: from the store itself
    const char* title;
    const char* text;
    const char* sub;
    int topicId;
    int appId;
    int minutesAgo;
};

// Newest first. The topics are the demo account's own on the demo board.
const Seed kSeeds[] = {
    {"reply", 102, "阿泽 回复了你的帖子",
     "在「编辑 → 设置 → 引用」里把样式换成 GB/T 7714，Word 插件就能一键插入了。",
     "Zotero 怎么导出参考文献格式？", 5064, 0, 12},
    {"like", 103, "程序员老王 赞了你的帖子", "", "LocalSend", 5012, 0, 58},
    {"favup", 0, "你收藏的 OBS Studio 发布了新版本",
     "v31.0.1 修复了录屏偶尔卡顿的问题，还支持了更多硬件编码器。", "", 0, 1102, 180},
    {"review", 0, "你推荐的项目审核通过啦", "「LocalSend」已经上架，感谢你的分享！", "", 0, 1124, 1440 + 35},
    {"reply", 105, "Kiki 回复了你的帖子", "欢迎欢迎！设计相关的软件有问题都可以来问我～", "演示用户的第一帖",
     5063, 0, 1440 * 2 + 90},
    {"fixed", 0, "你反馈的失效链接已修复", "「Krita」的网盘链接已经换成新的，可以重新下载了。", "", 0, 1105,
     1440 * 2 + 300},
    {"system", 0, "Brivane开源集 新版上线",
     "社区和消息中心来了！有人回复或点赞你时会在这里提醒，不想看的类型可以在通知设置里关掉。", "", 0, 0,
     1440 * 3 + 60},
    {"vip", 0, "会员还有 3 天到期", "续费后网盘高速下载继续不限次数，感谢你对 Brivane 的支持。", "", 0, 0,
     1440 * 5},
    {"like", 104, "momo 赞了你的帖子", "", "演示用户的第一帖", 5063, 0, 1440 * 6},
    {"review", 0, "你推荐的项目没有通过审核", "「某某下载器」不是开源项目，暂时不能上架。换一个试试吧！", "",
     0, 0, 1440 * 9},
    {"system", 0, "春节期间下载线路调整公告",
     "假期里部分镜像线路会维护，下载慢的话可以在「下载加速」里换一条线路。", "", 0, 0, 1440 * 21},
};

// What the community says while the demo runs, in turn.
const Seed kLater[] = {
    {"reply", 107, "折腾党小林 回复了你的帖子", "我也在用 Zotero，配合坚果云同步，换电脑也不怕。",
     "Zotero 怎么导出参考文献格式？", 5064, 0, 0},
    {"like", 109, "橘子汽水 赞了你的帖子", "", "LocalSend", 5012, 0, 0},
    {"reply", 101, "小蓝鲸 回复了你的帖子", "欢迎加入！有好用的开源软件记得多分享。", "演示用户的第一帖",
     5063, 0, 0},
    {"like", 108, "夜猫子阿飞 赞了你的帖子", "", "Zotero 怎么导出参考文献格式？", 5064, 0, 0},
};

struct Inbox {
    QList<QJsonObject> items;  // newest first
    qint64 grewAt = 0;
    int told = 0;  // how many of kLater have come
};

struct Inboxes {
    QMap<qint64, Inbox> byUser;
};

QString stamp(qint64 msAgo) {
    return QDateTime::currentDateTimeUtc().addMSecs(-msAgo).toString("yyyy-MM-dd HH:mm:ss");
}

// The sender's avatar is filled in per answer: its address names the host asked.
constexpr const char* kSender = "_sender";

QJsonObject fromSeed(const Seed& s) {
    QJsonObject n{{"type", s.type}, {"title", QString::fromUtf8(s.title)}};
    if (*s.text) n.insert("text", QString::fromUtf8(s.text));
    if (*s.sub) n.insert("sub", QString::fromUtf8(s.sub));
    if (s.topicId) n.insert("topic_id", s.topicId);
    if (s.appId) n.insert("app_id", s.appId);
    if (s.member) n.insert(kSender, s.member);
    n.insert("date", stamp(qint64(s.minutesAgo) * 60 * 1000));
    return n;
}

Inboxes& inboxesOf(DemoState& st) {
    return *st.area<Inboxes>(QStringLiteral("inbox"));
}

// Under the state's lock. A new inbox gets the seeded history.
Inbox& inboxOf(DemoState& st, qint64 userId) {
    Inboxes& all = inboxesOf(st);
    auto it = all.byUser.find(userId);
    if (it == all.byUser.end()) {
        Inbox inbox;
        for (const Seed& s : kSeeds) inbox.items.append(fromSeed(s));
        inbox.grewAt = QDateTime::currentMSecsSinceEpoch();
        it = all.byUser.insert(userId, inbox);
    }
    return *it;
}

void push(Inbox& inbox, QJsonObject notice) {
    if (!notice.contains("date")) notice.insert("date", stamp(0));
    inbox.items.prepend(notice);
    while (inbox.items.size() > kKeep) inbox.items.removeLast();
}

const DemoArea area("notifications", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/me/notifications", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        std::lock_guard g(s->mutex());
        Inbox& inbox = inboxOf(*s, me->id);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - inbox.grewAt >= kNewEveryMs) {
            inbox.grewAt = now;
            push(inbox, fromSeed(kLater[inbox.told++ % std::size(kLater)]));
        }
        QJsonArray items;
        for (QJsonObject n : inbox.items) {
            if (n.contains(kSender)) n.insert("avatar", memberAvatar(r, n.take(kSender).toInteger()));
            items.append(n);
        }
        return Response::json(QJsonObject{{"items", items}});
    });
});

}  // namespace

void addNotice(DemoState& state, qint64 userId, QJsonObject notice) {
    std::lock_guard g(state.mutex());
    push(inboxOf(state, userId), std::move(notice));
}

}  // namespace dev
