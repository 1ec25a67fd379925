// GitHub look-ups of the demo backend: the hot lists by period, one repository, the
// plain-language explanation and the translated README (both slow, as the backend's
// translation is; some explanations fail once, so the client's retry shows), the owners'
// avatars, and project recommendations (POST "/submissions").
#include "demo/admin.h"
#include "demo/demo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <array>
#include <cstdint>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// Milliseconds, handed to withDelay. The flaky delay is also used for the 404 answers of the
// explanation and the README.
constexpr int kExplainDelayMs = 1500;
constexpr int kFlakyDelayMs = 900;
constexpr int kReadmeDelayMs = 2500;

// One row per repository, with texts in UTF-8. The row number matters beyond look-up: card() and
// flaky() choose by it which fields are dropped and which explanations fail, so a row inserted in
// the middle changes that for the rows after it. New rows are best added at the end.
struct Repo {
    const char* repo;
    const char* language;
    qint64 stars;
    qint64 forks;
    const char* version;
    const char* description;
    const char* zh;
    const char* cat;
    // A positive id also selects the picture in record(); 0 and -1 both fall back to the owner's
    // avatar. The value is sent unchanged as "post_id".
    qint64 postId;  // the catalogue app made from it; -1 refused
    const char* talk;
};

// Real projects with the figures they had in late 2025.
const Repo kRepos[] = {
    {"ollama/ollama", "Go", 158000, 13400, "v0.12.6",
     "Get up and running with Llama 3.3, DeepSeek-R1, Qwen 3 and other large language models.",
     "在自己电脑上一键运行各种大模型", "AI 工具", 9203,
     "它能让你在自己的电脑上跑 "
     "DeepSeek、通义千问这些大模型，装好以后一条命令就能聊天，数据不出电脑，没网也能用。"},
    {"open-webui/open-webui", "Python", 112000, 15600, "v0.6.34",
     "User-friendly AI Interface (Supports Ollama, OpenAI API, ...)",
     "像 ChatGPT 一样好用的本地大模型聊天界面", "AI 工具", 9393,
     "给本地大模型套上一个网页聊天界面，长得和 ChatGPT 差不多，还能传文件、记对话，全家人都能用浏览器访问。"},
    {"langgenius/dify", "TypeScript", 115000, 17500, "1.9.2",
     "Production-ready platform for agentic workflow development.", "拖拖拽拽就能搭出自己的 AI 应用",
     "AI 工具", 9387,
     "像搭积木一样做 AI 应用：把知识库、大模型和工具连起来，不会写代码也能做一个专属客服或助手。"},
    {"microsoft/vscode", "TypeScript", 176000, 34600, "1.105.1", "Visual Studio Code",
     "微软出品的免费代码编辑器", "开发工具", 1113,
     "写代码用的编辑器，轻巧、免费，装插件就能写几乎所有语言，很多程序员每天都开着它。"},
    {"rustdesk/rustdesk", "Rust", 97500, 14100, "1.4.3",
     "An open-source remote desktop application designed for self-hosting, as an alternative to TeamViewer.",
     "开源免费的远程桌面，能替代向日葵和 TeamViewer", "远程协助", 0,
     "帮家里人远程修电脑的好帮手：双方都装上，报一串号码就能连过去操作，还可以自己搭服务器，不怕被限速。"},
    {"localsend/localsend", "Dart", 68200, 3600, "v1.17.0",
     "An open-source cross-platform alternative to AirDrop", "手机电脑之间互传文件，不用数据线", "文件传输",
     1124, "同一个 Wi-Fi 下，手机、电脑、平板之间直接传照片和文件，不用登录、不走流量，像隔空投送一样。"},
    {"hiroi-sora/Umi-OCR", "Python", 35800, 3500, "v2.1.5",
     "OCR software, free and offline. 开源、免费的离线OCR软件。", "免费离线的截图识字工具", "效率工具", 1141,
     "截一张图就能把里面的文字变成可复制的文本，不联网也能用，还能批量识别整个文件夹的图片。"},
    {"AppFlowy-IO/AppFlowy", "Dart", 64800, 4600, "0.10.2",
     "Bring projects, wikis, and teams together with AI. AppFlowy is the AI collaborative workspace where "
     "you achieve more without losing control of your data.",
     "开源版的 Notion，笔记和任务都放在自己手里", "笔记", 0,
     "记笔记、列待办、做看板都在一个地方，和 Notion 很像，但数据可以只存在自己电脑上。"},
    {"immich-app/immich", "TypeScript", 80100, 4300, "v2.1.0",
     "High performance self-hosted photo and video management solution.",
     "自己搭的相册云盘，手机照片自动备份", "相册", 0,
     "把手机里的照片自动备份到家里的电脑或 NAS 上，能按人脸、地点找照片，像自己的私人相册云。"},
    {"jellyfin/jellyfin", "C#", 43800, 3900, "v10.11.0",
     "The Free Software Media System - Server Backend & API", "家庭影院服务器，电影电视剧随处看", "影音", 0,
     "把电脑里下载的电影、剧集整理成漂亮的海报墙，电视、手机、平板都能在家里随时点开看。"},
    {"signalapp/Signal-Android", "Java", 27300, 6400, "v7.60.2", "A private messenger for Android.",
     "注重隐私的加密聊天软件", "通讯", 0,
     "一款把隐私放在第一位的聊天软件，消息全程加密，连开发团队也看不到你聊了什么。"},
    {"element-hq/element-x-ios", "Swift", 1900, 190, "25.10.1", "Next generation Matrix client",
     "去中心化聊天网络 Matrix 的苹果客户端", "通讯", -1,
     "Matrix 是一个谁都能自己搭服务器的聊天网络，这是它给 iPhone 用的新一代客户端。"},
    {"aristocratos/btop", "C++", 26700, 800, "v1.4.5", "A monitor of resources", "好看又实用的电脑资源监视器",
     "系统工具", 0, "在终端里用彩色图表显示 CPU、内存、硬盘和网速，电脑卡的时候打开看看是谁在占资源。"},
    {"TeamNewPipe/NewPipe", "Java", 36500, 3300, "v0.28.0",
     "A libre lightweight streaming front-end for Android.", "没有广告的轻量视频客户端", "影音", 1146,
     "一个没有广告、不用登录的视频客户端，能后台播放、下载视频，手机旧一点也跑得动。"},
    {"koreader/koreader", "Lua", 22400, 1400, "v2025.08",
     "An ebook reader application supporting PDF, DjVu, EPUB, FB2 and many more formats, running on Cereal "
     "Reader, Kobo, Kindle, PocketBook, Android and Linux devices",
     "装进电子书阅读器的全能看书软件", "阅读", 0,
     "能装在 Kindle、Kobo 这些墨水屏阅读器上，PDF、EPUB 都能看，排版和字体想怎么调就怎么调。"},
    {"nextcloud/server", "PHP", 31700, 4500, "v32.0.1",
     "☁️ Nextcloud server, a safe home for all your data", "自己搭一个网盘，文件日历通讯录都能同步",
     "网盘", 0, "在自己的服务器上搭一个像百度网盘一样的东西，文件、日历、通讯录都能同步，不限速也不怕被封。"},
    {"louislam/uptime-kuma", "JavaScript", 76000, 6600, "2.0.2", "A fancy self-hosted monitoring tool",
     "网站挂没挂，它第一时间告诉你", "运维工具", 0,
     "帮你盯着网站和服务有没有挂掉，一旦打不开就发消息提醒你，界面清爽，几分钟就能装好。"},
    {"cli/cli", "Go", 41500, 6800, "v2.82.1", "GitHub’s official command line tool", "GitHub 官方命令行工具",
     "开发工具", 0, "在终端里直接开 Issue、看 PR、克隆仓库，不用打开网页，程序员用起来很顺手。"},
    {"ventoy/Ventoy", "C", 70200, 4600, "v1.1.07", "A new bootable USB solution.",
     "一个 U 盘装下所有系统镜像", "系统工具", 1138,
     "做一次启动盘，以后把各种系统镜像直接拷进 U 盘就能启动，重装系统再也不用反复格式化。"},
    {"zed-industries/zed", "Rust", 67100, 5500, "v0.209.5",
     "Code at the speed of thought – Zed is a high-performance, multiplayer code editor from the creators of "
     "Atom and Tree-sitter.",
     "速度飞快的新一代代码编辑器", "开发工具", 0,
     "用 Rust 写成的代码编辑器，打开大文件也不卡，还能和朋友实时一起写代码。"},
    {"vuejs/core", "TypeScript", 51200, 8700, "v3.5.22",
     "🖖 Vue.js is a progressive, incrementally-adoptable JavaScript framework for building UI on the web.",
     "做网页界面的流行框架 Vue", "开发框架", 0,
     "做网页界面的工具箱，上手简单，国内很多网站和小程序的前端都是用它写的。"},
    {"vbenjs/vue-vben-admin", "Vue", 30600, 8100, "v5.5.9",
     "A modern vue admin panel built with Vue3, Shadcn UI, Vite, TypeScript, and Monorepo.",
     "开箱即用的后台管理系统模板", "开发框架", 0,
     "做公司后台管理系统的现成模板，登录、菜单、表格都写好了，拿来改改就能用。"},
    {"JetBrains/kotlin", "Kotlin", 51500, 6100, "v2.2.21", "The Kotlin Programming Language.",
     "安卓开发的主力编程语言 Kotlin", "编程语言", 0,
     "这是一门编程语言本身的源代码，安卓手机上的很多应用都是用 Kotlin 写出来的。"},
    {"ohmyzsh/ohmyzsh", "Shell", 182000, 26200, "",
     "🙃 A delightful community-driven framework for managing your zsh configuration.",
     "让终端变好看又好用的配置合集", "效率工具", 0,
     "给命令行终端换上漂亮的主题和几百个小插件，敲命令时有提示、有颜色，用着舒服很多。"},
    {"freeCodeCamp/freeCodeCamp", "TypeScript", 431000, 42400, "",
     "freeCodeCamp.org's open-source codebase and curriculum. Learn math, programming, and computer science "
     "for free.",
     "免费学编程的在线课程", "学习", 0,
     "一个完全免费的编程学习网站，从网页入门到数据分析都有练习题，学完还能拿证书。"},
    {"facebook/react", "JavaScript", 240000, 49700, "v19.2.0",
     "The library for web and native user interfaces.", "做网页和 App 界面的 React", "开发框架", 0,
     "用来搭网页和手机 App 界面的工具库，世界上很多大网站都在用它。"},
    {"torvalds/linux", "C", 203000, 58200, "v6.18-rc3", "Linux kernel source tree", "Linux 操作系统的内核",
     "操作系统", 0, "安卓手机、服务器和很多路由器里跑的都是它，这里是整个 Linux 内核的源代码。"},
    {"tensorflow/tensorflow", "C++", 192000, 74900, "v2.20.0",
     "An Open Source Machine Learning Framework for Everyone", "谷歌开源的机器学习框架", "AI 框架", 0,
     "训练人工智能模型用的工具箱，识图、翻译、推荐这类功能背后很多都靠它。"},
    {"godotengine/godot", "C++", 104000, 23500, "4.5.1-stable",
     "Godot Engine – Multi-platform 2D and 3D game engine", "免费开源的游戏引擎", "游戏开发", 1154,
     "做 2D 和 3D 游戏的引擎，完全免费，做好的游戏能发布到电脑、手机和网页上。"},
    {"blender/blender", "C", 16000, 2600, "v4.5.4", "Official mirror of Blender", "免费的三维建模和动画软件",
     "设计", 1106, "做三维模型、动画和特效的专业软件，很多短片和游戏素材都是用它做的，而且完全免费。"},
    {"obsproject/obs-studio", "C", 66400, 8900, "32.0.1",
     "OBS Studio - Free and open source software for live streaming and screen recording", "录屏和直播必备",
     "影音", 1102, "录屏、直播都靠它，能把摄像头、屏幕、麦克风拼在一个画面里，主播们几乎人手一个。"},
    {"flutter/flutter", "Dart", 173000, 29500, "3.35.7",
     "Flutter makes it easy and fast to build beautiful apps for mobile and beyond",
     "一套代码做出手机和电脑应用", "开发框架", 0,
     "写一遍代码，就能同时做出安卓、苹果和电脑上的应用，界面还很流畅。"},
};

// The hot lists: repositories by full name, in rank order.
const QMap<QString, QStringList>& lists() {
    // The keys are the accepted values of "since". Each name needs a row in kRepos, because the
    // trending route passes the result of indexOf straight to card(), and a name without a row
    // would come back as -1.
    static const QMap<QString, QStringList> m = {
        {"daily",
         {"ollama/ollama", "open-webui/open-webui", "langgenius/dify", "rustdesk/rustdesk",
          "localsend/localsend", "hiroi-sora/Umi-OCR", "AppFlowy-IO/AppFlowy", "immich-app/immich",
          "jellyfin/jellyfin", "signalapp/Signal-Android", "element-hq/element-x-ios", "aristocratos/btop",
          "TeamNewPipe/NewPipe", "koreader/koreader", "nextcloud/server", "louislam/uptime-kuma",
          "zed-industries/zed", "vbenjs/vue-vben-admin", "JetBrains/kotlin"}},
        {"weekly",
         {"langgenius/dify", "immich-app/immich", "rustdesk/rustdesk", "zed-industries/zed", "ollama/ollama",
          "cli/cli", "ventoy/Ventoy", "louislam/uptime-kuma", "microsoft/vscode", "flutter/flutter",
          "AppFlowy-IO/AppFlowy", "vuejs/core"}},
        {"monthly",
         {"open-webui/open-webui", "ollama/ollama", "microsoft/vscode", "jellyfin/jellyfin",
          "koreader/koreader", "nextcloud/server", "aristocratos/btop", "localsend/localsend",
          "ohmyzsh/ohmyzsh", "godotengine/godot", "obsproject/obs-studio", "blender/blender"}},
        {"top",
         {"freeCodeCamp/freeCodeCamp", "facebook/react", "ohmyzsh/ohmyzsh", "torvalds/linux",
          "tensorflow/tensorflow", "microsoft/vscode", "flutter/flutter", "ollama/ollama",
          "godotengine/godot", "vuejs/core", "JetBrains/kotlin", "obsproject/obs-studio"}},
    };
    return m;
}

// Ignores case, as GitHub does with repository names, so "OLLAMA/Ollama" finds row 0. Gives -1
// when there is no such row, which callers must check before they use the result as an index.
int indexOf(const QString& fullName) {
    for (int i = 0; i < int(std::size(kRepos)); ++i)
        if (fullName.compare(QLatin1String(kRepos[i].repo), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Base of the picture addresses, taken from the host the client asked so that they resolve for
// that client as well.
QString site(const Request& r) {
    const QString host = r.header("Host");
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1:8787") : host);
}

// The whole record, as "/github/repo" answers it.
QJsonObject record(int i, const Request& r) {
    // There is no range check here: the index must come from a successful indexOf.
    const Repo& x = kRepos[i];
    const QString full = QString::fromUtf8(x.repo);
    // The part before the slash is the owner and the rest is the name: "hiroi-sora/Umi-OCR" gives
    // "hiroi-sora" and "Umi-OCR".
    const QString owner = full.section('/', 0, 0);
    // A repository with a catalogue app shows that app's icon, as ollama does with 9203.png. For
    // the others, such as rustdesk with post id 0, the picture is the one drawn from the owner's
    // name by the avatar route below.
    const QString avatar = x.postId > 0
                               ? site(r) + QStringLiteral("/icons/%1.png").arg(x.postId)
                               : site(r) + QStringLiteral("/avatars/") + owner + QStringLiteral(".png");
    // All keys are present here even when a value is empty: ohmyzsh has no version and sends an
    // empty string. In the cards, by contrast, a dropped field is missing altogether.
    return QJsonObject{
        {"repo", full},
        {"name", full.section('/', 1)},
        {"owner", owner},
        {"url", QStringLiteral("https://github.com/") + full},
        {"description", QString::fromUtf8(x.description)},
        {"stars", x.stars},
        {"forks", x.forks},
        {"language", QString::fromUtf8(x.language)},
        {"avatar", avatar},
        {"version", QString::fromUtf8(x.version)},
        {"zh", QString::fromUtf8(x.zh)},
        {"cat", QString::fromUtf8(x.cat)},
        {"talk", QString::fromUtf8(x.talk)},
        {"post_id", x.postId},
    };
}

// The lists' cards: no fork count or version, and only every other one comes explained;
// a few have no Chinese line yet.
QJsonObject card(int i, const Request& r) {
    // Starting from the full record keeps the fields that both answers share identical.
    QJsonObject c = record(i, r);
    c.remove("forks");
    c.remove("version");
    // Goes by the row in kRepos, not the rank in a list, so a repository looks the same in each
    // list. Row 0 (ollama) keeps its explanation, while row 1 (open-webui) loses it.
    if (i % 2) {
        c.remove("talk");
        c.remove("cat");
    }
    // Hits rows 3, 10, 17, 24 and 31. Row 3 (vscode) is odd as well and so loses all three texts;
    // row 10 (Signal) loses just this line.
    if (i % 7 == 3) c.remove("zh");
    return c;
}

// Some explanations fail the first time they are asked for in a run.
bool flaky(int i) {
    // Rows 1, 5, 9 and so on. They are all odd, so their cards come without the explanation and a
    // client has to ask for it, which is where the failure shows.
    return i % 4 == 1;
}

QString readme(int i) {
    const Repo& x = kRepos[i];
    const QString name = QString::fromUtf8(x.repo).section('/', 1);
    // The three texts go into one arg() call, which fills all places in a single pass. With
    // chained calls, a "%1" or "%2" inside an inserted text would be taken for a place to fill.
    return QStringLiteral(
               "# %1\n\n%2\n\n## 它能做什么\n• %3\n• 支持 Windows、macOS 和 Linux，大部分功能开箱即用。\n"
               "• 完全开源，代码公开在 GitHub 上，社区一直在更新。\n\n## 怎么开始\n1. "
               "到「发布」页面下载适合你电脑的安装包。\n"
               "2. 安装后按提示完成第一次设置。\n3. 遇到问题可以先看常见问题，再去 Issues 里搜一搜。\n\n"
               "## 许可证\n本项目使用开源许可证发布，可以免费使用。以上内容由 Brivane 根据英文说明翻译整理。")
        .arg(name, QString::fromUtf8(x.zh), QString::fromUtf8(x.talk));
}

// A GitHub-style identicon: a 5 × 5 mirrored pattern in one colour, as a PNG.
QByteArray identicon(const QString& seed) {
    // The 32-bit FNV-1a hash, fed with UTF-16 units instead of bytes. Unsigned overflow wraps by
    // definition, so a name gives the same picture on any machine and nothing has to be stored.
    uint32_t h = 2166136261u;
    for (const QChar c : seed) h = (h ^ c.unicode()) * 16777619u;
    // Five cells of 14 pixels and a margin of 7 on both sides make 84 pixels.
    const int cell = 14, pad = 7, side = 5 * cell + 2 * pad;
    // Each channel takes one byte of the hash and lands between 60 and 209, so the ink is always
    // darker than the background of 240. A hash byte of 200 gives 60 + 200 % 150 = 110.
    const std::array<uint8_t, 3> ink{uint8_t(60 + (h >> 24) % 150), uint8_t(60 + (h >> 16) % 150),
                                     uint8_t(60 + (h >> 8) % 150)};
    QByteArray raw;
    for (int y = 0; y < side; ++y) {
        // PNG puts a filter byte before each row; 0 means the row is stored unfiltered. A row is
        // thus 1 + 84 * 3 = 253 bytes and the whole image 84 * 253 = 21252.
        raw.append('\0');
        for (int x = 0; x < side; ++x) {
            const int cx = (x - pad) / cell, cy = (y - pad) / cell;
            // The lower bounds need a test of their own, because integer division rounds towards
            // zero: at x = 0, (0 - 7) / 14 is 0 and would pass for the first column. On the right,
            // x = 77 gives column 5 and is out.
            const bool inside = x >= pad && y >= pad && cx < 5 && cy < 5;
            // Mirrors the right half onto the left: columns 3 and 4 use the bits of columns 1 and
            // 0.
            const int col = cx < 3 ? cx : 4 - cx;
            // The 15 lowest bits of the hash, three per row, switch the cells on. The test for
            // inside must come first: in the right margin col is -1, and in the top row that would
            // be a shift by a negative count, which is undefined.
            const bool on = inside && ((h >> (cy * 3 + col)) & 1);
            for (int k = 0; k < 3; ++k) raw.append(char(on ? ink[k] : 240));
        }
    }
    // The CRC-32 that PNG asks for, computed bit by bit without a table, which is fast enough for
    // images of this size.
    const auto crc = [](const QByteArray& data) {
        uint32_t c = 0xFFFFFFFFu;
        for (const char b : data) {
            // The cast matters where char is signed: a byte such as 0x89 would otherwise extend
            // its sign into the upper bits and spoil the sum.
            c ^= uint8_t(b);
            // 0 - (c & 1) is all ones when the lowest bit is set and 0 otherwise, so the
            // polynomial is applied just in the first case, without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    // Most significant byte first, as PNG numbers and the zlib checksum require: 84 becomes 00 00
    // 00 54.
    const auto be32 = [](uint32_t v) {
        QByteArray b(4, '\0');
        for (int k = 0; k < 4; ++k) b[k] = char(v >> (24 - 8 * k));
        return b;
    };
    // The length counts the data alone, but the checksum covers the type as well. Mixing the two
    // up makes decoders reject the file.
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(uint32_t(data.size())) + body + be32(crc(body));
    };
    // zlib stream of stored blocks: no compressor needed.
    QByteArray z("\x78\x01", 2);
    // Adler-32, the checksum at the end of a zlib stream. It runs over the raw image bytes, not
    // over the block headers added below, and its first sum starts at 1.
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes because its length field has 16 bits. The 21252
    // bytes of this image fit into one block; a larger image would be split.
    for (qsizetype at = 0; at < raw.size(); at += 65535) {
        const qsizetype n = std::min<qsizetype>(65535, raw.size() - at);
        // The lowest bit marks the last block, and the two type bits above it stay 0 for stored
        // data.
        z.append(char(at + n >= raw.size() ? 1 : 0));
        // The length and then its complement, both with the low byte first, unlike the other
        // numbers in the file. For 21252, which is 0x5304, that is 04 53 FB AC.
        z.append(char(n & 0xFF)).append(char(n >> 8)).append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
        z.append(raw.mid(at, n));
    }
    // The second sum goes into the upper half, and the whole is written high byte first.
    z.append(be32((b << 16) | a));
    QByteArray header = be32(side) + be32(side);
    // Eight bits per channel and colour type 2, plain RGB, to match the three bytes written per
    // pixel; then the standard compression and filter methods and no interlacing. With width and
    // height this makes the 13 bytes IHDR must have.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", {});
}

// The body is kept as the client sent it, so a reader must trim its fields again through text().
struct Submission {
    qint64 id = 0;
    qint64 userId = 0;
    QJsonObject body;
};

struct ReposDemo {
    // Holds row numbers of kRepos. The set belongs to the whole demo state and not to a user: once
    // one user has seen the failure, the next request gets the explanation, whoever sends it.
    QSet<int> explained;  // flaky repositories that have failed once already
    QList<Submission> submissions;
    qint64 nextId = 501;
};

// The returned reference points into the shared state, so callers hold the lock for as long as
// they use it.
ReposDemo& reposOf(DemoState& st) {
    return *st.area<ReposDemo>(QStringLiteral("repos"));
}

// A missing field, one of another type and one of blanks all come back as an empty string, so a
// single isEmpty() covers them. A name sent as the number 5 counts as missing.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

const dev::DemoArea area("repos", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/github/trending", [](const Request& r) {
        const QString since = r.queryValue("since", "daily");
        // Without this test an unknown period would look like an empty list with a success status,
        // since value() gives an empty default for a missing key.
        if (!lists().contains(since)) return Response::error(400, QStringLiteral("不认识的时间范围"));
        QJsonArray items;
        for (const QString& name : lists().value(since)) items.append(card(indexOf(name), r));
        return Response::json(QJsonObject{{"items", items}, {"since", since}});
    });
    server.demoRoute("GET", "/github/repo", [](const Request& r) {
        const int i = indexOf(r.queryValue("repo"));
        if (i < 0) return Response::error(404, QStringLiteral("没有找到这个仓库"));
        return Response::json(record(i, r));
    });
    server.demoRoute("GET", "/github/zh", [s](const Request& r) {
        const int i = indexOf(r.queryValue("repo"));
        if (i < 0) return Response::error(404, QStringLiteral("没有找到这个仓库")).withDelay(kFlakyDelayMs);
        {
            // The lock covers just the look-up and change of the set. The texts come from constant
            // data and need none.
            std::lock_guard g(s->mutex());
            ReposDemo& d = reposOf(*s);
            // The repository is noted before the error goes out, so the failure happens once per
            // run. For jellyfin, row 9, the first request gets a 503 after 0.9 seconds and the
            // next one the explanation after 1.5.
            if (flaky(i) && !d.explained.contains(i)) {
                d.explained.insert(i);
                return Response::error(503, QStringLiteral("翻译服务有点忙，稍后再试"))
                    .withDelay(kFlakyDelayMs);
            }
        }
        const Repo& x = kRepos[i];
        return Response::json(QJsonObject{{"talk", QString::fromUtf8(x.talk)},
                                          {"cat", QString::fromUtf8(x.cat)},
                                          {"zh", QString::fromUtf8(x.zh)}})
            .withDelay(kExplainDelayMs);
    });
    server.demoRoute("GET", "/github/readme_zh", [](const Request& r) {
        const int i = indexOf(r.queryValue("repo"));
        if (i < 0)
            return Response::error(404, QStringLiteral("这个项目还没有说明文档")).withDelay(kFlakyDelayMs);
        return Response::json(QJsonObject{{"text", readme(i)}}).withDelay(kReadmeDelayMs);
    });
    // The captured name is the only input to the picture, so any name that fits the pattern gets
    // one and there is no 404. The pattern has no slash, so the name is a single path segment.
    server.demoRouteRaw("GET", "/avatars/([A-Za-z0-9_.-]+)\\.png", [](const Request& r) {
        return Response::text(identicon(r.captures.value(0)), 200, "image/png");
    });
    server.demoRoute("POST", "/submissions", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        if (text(body, "name").isEmpty() || text(body, "repo_url").isEmpty())
            return Response::error(400, QStringLiteral("缺少项目名称或地址"));
        // Counted after trimming, so blanks around a short reason do not help it over the limit.
        if (text(body, "reason").size() < 4)
            return Response::error(400, QStringLiteral("推荐理由至少写 4 个字"));
        // Held from the search for duplicates to the end, so two equal requests at the same time
        // cannot both find the list without their project.
        std::lock_guard g(s->mutex());
        ReposDemo& d = reposOf(*s);
        // Compares the trimmed addresses exactly, and only among this user's own entries. Another
        // user may recommend the same project, and an address that differs in case or by a final
        // slash counts as a new one.
        for (const Submission& old : d.submissions)
            if (old.userId == me->id && text(old.body, "repo_url") == text(body, "repo_url"))
                return Response::error(409, QStringLiteral("你已经推荐过这个项目了，等等审核结果吧"));
        d.submissions.append({d.nextId, me->id, body});
        // The reviewers see it in the console.
        dev::addSubmission(*s, *me, body);
        // The id stored above and the one answered are the same because the counter moves on only
        // here: the first recommendation gets 501 and leaves 502 for the next.
        return Response::json(QJsonObject{{"id", d.nextId++}, {"status", "pending"}});
    });
    st.addStatsProvider([s](qint64 userId, QJsonObject& stats) {
        std::lock_guard g(s->mutex());
        int n = 0;
        // The comparison counts as 1 or 0, so this adds up the user's own entries.
        for (const Submission& x : reposOf(*s).submissions) n += x.userId == userId;
        stats.insert("submissions", stats.value("submissions").toInt() + n);
    });
});

}  // namespace
