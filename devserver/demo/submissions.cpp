// Submitted projects: the demo account has a few in every review state.
#include "demo/submissions.h"

#include "demo/app_comments.h"

#include <mutex>

namespace dev {

namespace {

// An empty note means the record gets no "admin_note" at all, and hoursAgo is turned into
// "created_at" when the store is filled, so the ages stay relative to that moment.
struct Seed {
    const char* name;
    const char* repo;
    const char* homepage;
    const char* description;
    const char* status;
    const char* note;
    int hoursAgo;
};

// Kept from youngest to oldest, because the records are appended in this order and the list has to
// be newest first.
const Seed kSeeds[] = {
    {"Umi-OCR", "https://github.com/hiroi-sora/Umi-OCR", "",
     "免费离线的文字识别工具，截图就能识别，支持批量处理。", "pending", "", 6},
    {"LocalSend", "https://github.com/localsend/localsend", "https://localsend.org",
     "局域网内跨平台互传文件，不用数据线也不用登录账号。", "approved", "已经上架啦，感谢推荐！", 3 * 24},
    {"某某破解版合集", "", "https://example.com/downloads", "常用软件的免激活版本打包下载。", "rejected",
     "只收录开源软件，破解和来源不明的安装包不能上架。", 9 * 24},
    {"Motrix", "https://github.com/agalwood/Motrix", "https://motrix.app",
     "支持 HTTP、BT、磁力链接的全能下载工具。", "hold", "", 20 * 24},
};

}  // namespace

// The reference outlives the lock taken here, so a caller that uses the list afterwards must hold
// the lock itself. submissionsBy does, which makes this a second lock on the same thread and
// relies on the mutex being recursive.
Submissions& submissionsOf(DemoState& st) {
    std::lock_guard g(st.mutex());
    auto store = st.area<Submissions>(QStringLiteral("submissions"));
    if (!store->seeded) {
        store->seeded = true;
        const auto demo = st.findUser(QString::fromLatin1(kDemoUser));
        for (const Seed& s : kSeeds) {
            if (!demo) break;
            // Ids count up from 5001 in seed order, so the first seed gets 5001 and the fourth
            // 5004. JSON numbers are doubles, which hold integers of this size exactly.
            QJsonObject item{{"id", double(store->nextId++)},
                             {"user_id", double(demo->id)},
                             {"name", QString::fromUtf8(s.name)},
                             {"repo_url", QString::fromUtf8(s.repo)},
                             {"homepage", QString::fromUtf8(s.homepage)},
                             {"description", QString::fromUtf8(s.description)},
                             {"status", QString::fromUtf8(s.status)},
                             {"created_at", commentStamp(s.hoursAgo)}};
            if (*s.note) item.insert("admin_note", QString::fromUtf8(s.note));
            store->items.append(item);
        }
    }
    return *store;
}

QList<QJsonObject> submissionsBy(DemoState& st, qint64 userId) {
    std::lock_guard g(st.mutex());
    QList<QJsonObject> out;
    for (const QJsonObject& item : submissionsOf(st).items)
        if (qint64(item.value("user_id").toDouble()) == userId) out.append(item);
    return out;
}

}  // namespace dev
