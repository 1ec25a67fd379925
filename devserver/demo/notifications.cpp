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

// Newest first.
const Seed kSeeds[] = {
    {"reply", 101, "阿泽 回复了你的帖子",
     "我也遇到过，把索引里的移动硬盘勾上就能搜到了，设置在「工具 → 选项 → 索引」。",
     "Everything 搜不到移动硬盘里的文件怎么办？", 6102, 0, 12},
    {"like", 102, "程序员老王 赞了你的帖子", "", "分享一个超好用的截图工具 Flameshot", 6105, 0, 58},
    {"favup", 0, "你收藏的 OBS Studio 发布了新版本",
     "v31.0.1 修复了录屏偶尔卡顿的问题，还支持了更多硬件编码器。", "", 0, 1102, 180},
    {"review", 0, "你推荐的项目审核通过啦", "「LocalSend」已经上架，感谢你的分享！", "", 0, 1124, 1440 + 35},
    {"reply", 104, "Kiki 回复了你的评论", "Krita 的笔刷可以导入 .bundle 文件，我常用的几套放在帖子里了。",
     "有没有适合板绘新手的笔刷推荐？", 6108, 0, 1440 * 2 + 90},
    {"fixed", 0, "你反馈的失效链接已修复", "「Krita」的网盘链接已经换成新的，可以重新下载了。", "", 0, 1105,
     1440 * 2 + 300},
    {"system", 0, "Brivane开源集 新版上线",
     "社区和消息中心来了！有人回复或点赞你时会在这里提醒，不想看的类型可以在通知设置里关掉。", "", 0, 0,
     1440 * 3 + 60},
    {"vip", 0, "会员还有 3 天到期", "续费后网盘高速下载继续不限次数，感谢你对 Brivane 的支持。", "", 0, 0,
     1440 * 5},
    {"like", 103, "momo 赞了你的帖子", "", "新手求助：怎么判断下载的是不是官方安装包？", 6111, 0, 1440 * 6},
    {"review", 0, "你推荐的项目没有通过审核", "「某某下载器」不是开源项目，暂时不能上架。换一个试试吧！", "",
     0, 0, 1440 * 9},
    {"system", 0, "春节期间下载线路调整公告",
     "假期里部分镜像线路会维护，下载慢的话可以在「下载加速」里换一条线路。", "", 0, 0, 1440 * 21},
};

// What the community says while the demo runs, in turn.
const Seed kLater[] = {
    {"reply", 106, "Linux新手 回复了你的帖子", "试了你说的方法，终于装好了，谢谢！",
     "Ubuntu 上怎么装 AppImage？", 6114, 0, 0},
    {"like", 108, "小鹿 赞了你的帖子", "", "我的桌面整理方案：三个开源小工具就够了", 6117, 0, 0},
    {"reply", 2, "小蓝鲸 回复了你的帖子", "可以试试 Syncthing，手机和电脑之间自动同步，不用经过网盘。",
     "有什么好用的文件同步工具？", 6120, 0, 0},
    {"like", 107, "阿杰 赞了你的帖子", "", "录屏软件横评：OBS、ShareX 和 Captura", 6123, 0, 0},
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
