// The backend's GitHub search of the demo: GET "/github/search" with q and limit answers
// the matching repositories, best name match first, then by stars.
#include "demo/github_search.h"

#include "demo/catalog.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace dev {

namespace {

// The strings are UTF-8, so record() reads them with fromUtf8; Latin-1 would garble the Chinese
// ones.
struct Repo {
    const char* repo;
    const char* description;
    int stars;
    int forks;
    const char* language;
    const char* version;
    // zh, cat and talk are searched as well as sent, which is how a Chinese query finds a project
    // with an English description.
    const char* zh;
    const char* cat;
    const char* talk;
};

// clang-format off
const Repo kRepos[] = {
    {"videolan/vlc", "VLC media player", 15400, 3700, "C", "3.0.21", "什么格式都能播的万能播放器", "影音",
     "装上它，电脑里的视频基本都能直接打开看。"},
    {"mpv-player/mpv", "Command line video player", 29800, 3000, "C", "v0.39.0", "轻巧的命令行视频播放器", "影音",
     "界面极简，但画质和流畅度口碑很好的播放器。"},
    {"clsid2/mpc-hc", "Media Player Classic", 12300, 560, "C++", "2.3.8", "经典的 Windows 本地播放器", "影音",
     "老牌播放器，打开快，占用小。"},
    {"jellyfin/jellyfin", "The Free Software Media System", 38900, 3400, "C#", "v10.10.3", "自建家庭影音库的媒体服务器", "影音",
     "把家里的电影剧集整理成海报墙，手机电视都能看。"},
    {"flameshot-org/flameshot", "Powerful yet simple to use screenshot software", 25600, 1700, "C++", "v12.1.0",
     "好用的截图和标注工具", "图像", "截完图可以直接画箭头、打马赛克再发出去。"},
    {"ShareX/ShareX", "ShareX is a free and open source program that lets you capture or record any area of your screen",
     31200, 3300, "C#", "v17.0.0", "截图、录屏、上传一条龙", "图像", "截图录屏功能齐全，还能自动上传生成链接。"},
    {"CapSoftware/Cap", "Open source Loom alternative. Beautiful, shareable screen recordings.", 9800, 620, "TypeScript",
     "cap-v0.3.9", "开源的录屏分享工具", "影音", "录一段屏幕讲解，生成链接发给别人看。"},
    {"obsproject/obs-studio", "OBS Studio - Free and open source software for live streaming and screen recording",
     62100, 8100, "C", "31.0.0", "直播和录屏的专业软件", "影音", "主播和做教程的人几乎都在用它录屏、推流。"},
    {"Stirling-Tools/Stirling-PDF", "#1 Locally hosted web application that allows you to perform various operations on PDF files",
     52400, 4300, "Java", "v0.36.6", "本地运行的 PDF 全能工具箱", "办公", "合并、拆分、转换、加水印，PDF 的事它都能办。"},
    {"pdfarranger/pdfarranger", "Small python-gtk application, which helps the user to merge or split PDF documents",
     4100, 230, "Python", "1.11.0", "拖拽合并、拆分 PDF 页面", "办公", "像整理照片一样拖动 PDF 的页面顺序。"},
    {"sumatrapdfreader/sumatrapdf", "SumatraPDF reader", 14300, 1800, "C++", "3.5.2", "小巧飞快的 PDF 阅读器", "办公",
     "打开 PDF、电子书几乎是秒开。"},
    {"agalwood/Motrix", "A full-featured download manager.", 48200, 5200, "JavaScript", "v1.8.19", "全能下载器，支持 BT 和磁力", "网络",
     "下载链接、种子、磁力都能丢给它。"},
    {"aria2/aria2", "aria2 is a lightweight multi-protocol & multi-source, cross platform download utility", 37000, 3600,
     "C++", "release-1.37.0", "多协议多线程的命令行下载器", "网络", "很多下载软件背后用的就是它。"},
    {"yt-dlp/yt-dlp", "A feature-rich command-line audio/video downloader", 94500, 7400, "Python", "2024.12.13",
     "命令行视频下载器，支持上千个网站", "影音", "把网页上的视频存到本地，一条命令就行。"},
    {"imputnet/cobalt", "best way to save what you love", 21700, 1600, "Svelte", "10.5", "网页版的视频下载器", "网络",
     "贴上链接就能下载视频，没有广告。"},
    {"keepassxreboot/keepassxc", "KeePassXC is a cross-platform community-driven port of the Windows application Keepass Password Safe",
     23400, 1500, "C++", "2.7.9", "离线的密码管理器", "安全", "所有密码加密存在自己电脑上，只记一个主密码。"},
    {"bitwarden/clients", "Bitwarden client apps (web, browser extension, desktop, and cli).", 9800, 1400, "TypeScript",
     "desktop-v2024.12.0", "跨设备同步的密码管理器", "安全", "手机电脑浏览器都能自动填密码。"},
    {"dani-garcia/vaultwarden", "Unofficial Bitwarden compatible server written in Rust", 41200, 1900, "Rust", "1.32.7",
     "自建的轻量密码同步服务", "安全", "在自己的服务器上搭一个密码库，配合 Bitwarden 使用。"},
    {"ollama/ollama", "Get up and running with Llama 3.3, DeepSeek-R1, Phi-4, Gemma 2, and other large language models.",
     121000, 9800, "Go", "v0.5.7", "在本机运行大模型", "AI", "一条命令就能在自己电脑上跑 DeepSeek、Llama 这些模型。"},
    {"ggml-org/llama.cpp", "LLM inference in C/C++", 72400, 10400, "C++", "b4524", "用 C++ 跑大模型推理", "AI",
     "很多本地大模型工具的底层引擎。"},
    {"open-webui/open-webui", "User-friendly AI Interface (Supports Ollama, OpenAI API, ...)", 70200, 8700, "JavaScript",
     "v0.5.4", "好看的本地大模型聊天界面", "AI", "给 Ollama 配一个像 ChatGPT 一样的网页界面。"},
    {"lobehub/lobe-chat", "Lobe Chat - an open-source, modern-design AI chat framework.", 51300, 11000, "TypeScript",
     "v1.47.0", "颜值很高的 AI 聊天应用", "AI", "一个界面里用多家大模型，还能装插件。"},
    {"AUTOMATIC1111/stable-diffusion-webui", "Stable Diffusion web UI", 148000, 27500, "Python", "v1.10.1",
     "AI 绘图的网页界面", "AI", "输入一句话就能生成图片，AI 绘图的入门首选。"},
    {"comfyanonymous/ComfyUI", "The most powerful and modular diffusion model GUI, api and backend with a graph/nodes interface.",
     65100, 6900, "Python", "v0.3.10", "节点式的 AI 绘图工具", "AI", "像搭积木一样连节点，精细控制 AI 出图流程。"},
    {"lllyasviel/Fooocus", "Focus on prompting and generating", 43000, 6000, "Python", "v2.5.5", "上手简单的 AI 绘图", "AI",
     "不用调参数，写好提示词就能出不错的图。"},
    {"rustdesk/rustdesk", "An open-source remote desktop application designed for self-hosting, as an alternative to TeamViewer.",
     81300, 11000, "Rust", "1.3.6", "开源的远程桌面", "系统工具", "远程帮家人修电脑，不用再找收费软件。"},
    {"localsend/localsend", "An open-source cross-platform alternative to AirDrop", 58900, 3000, "Dart", "v1.16.1",
     "局域网互传文件", "网络", "手机和电脑连同一个 Wi-Fi 就能互相传文件。"},
    {"Genymobile/scrcpy", "Display and control your Android device", 118000, 10900, "C", "v3.1", "电脑上投屏并控制安卓手机",
     "系统工具", "用数据线或无线把手机画面投到电脑上，还能用键鼠操作。"},
    {"microsoft/PowerToys", "Windows system utilities to maximize productivity", 115000, 6700, "C#", "v0.87.1",
     "微软官方的 Windows 效率工具集", "系统工具", "取色、批量改名、窗口布局，一堆小工具合在一起。"},
    {"AppFlowy-IO/AppFlowy", "Bring projects, wikis, and teams together with AI. AppFlowy is the AI collaborative workspace where you achieve more without losing control of your data.",
     60100, 4100, "Dart", "0.8.0", "开源的 Notion 替代品", "办公", "写笔记、管任务、做知识库，数据在自己手里。"},
    {"excalidraw/excalidraw", "Virtual whiteboard for sketching hand-drawn like diagrams", 90100, 8500, "TypeScript",
     "v0.17.3", "手绘风格的在线白板", "办公", "画流程图、示意图，看起来像手画的一样。"},
    {"pot-app/pot-desktop", "A cross-platform software for text translation and recognition.", 12600, 520, "JavaScript",
     "2.7.10", "划词翻译和截图识字", "办公", "选中文字就能翻译，截图还能识别文字。"},
    {"hiroi-sora/Umi-OCR", "OCR software, free and offline.", 31800, 3100, "Python", "v2.1.4", "免费离线的文字识别", "图像",
     "截图、图片、PDF 里的字都能认出来，不用联网。"},
};
// clang-format on

QJsonObject record(const Repo& r, qint64 postId) {
    // The full name splits at the slash: "videolan/vlc" gives the owner "videolan" and the name
    // "vlc". postId is 0 for a repository that no catalogue app uses.
    const QString full = QString::fromUtf8(r.repo);
    return QJsonObject{{"repo", full},
                       {"name", full.section('/', 1)},
                       {"owner", full.section('/', 0, 0)},
                       {"url", QStringLiteral("https://github.com/") + full},
                       {"description", QString::fromUtf8(r.description)},
                       {"stars", r.stars},
                       {"forks", r.forks},
                       {"language", QString::fromUtf8(r.language)},
                       // Pictures from outside would leave the loopback; the cards draw their own.
                       {"avatar", ""},
                       {"owner_avatar", ""},
                       {"version", QString::fromUtf8(r.version)},
                       {"zh", QString::fromUtf8(r.zh)},
                       {"cat", QString::fromUtf8(r.cat)},
                       {"talk", QString::fromUtf8(r.talk)},
                       {"post_id", postId}};
}

// 0 for the best match: the name itself, then a name containing q, then any other text.
int rank(const QJsonObject& repo, const QString& q) {
    // Expects q trimmed and in lower case, as githubSearch passes it; a capital letter in q would
    // never match here.
    const QString name = repo.value("name").toString().toLower();
    if (name == q) return 0;
    // Tests the full name, so a hit in the owner counts too: "obs-studio" ranks
    // obsproject/obs-studio 0, "obsproject" ranks it 1, and a word found only in its description
    // 2.
    if (repo.value("repo").toString().toLower().contains(q)) return 1;
    return 2;
}

// One field containing q is enough. The query is compared as a single piece and not split into
// words, so "pdf merge" needs exactly that text somewhere. q must be in lower case here too.
bool matches(const QJsonObject& repo, const QString& q) {
    for (const char* key : {"repo", "description", "zh", "cat", "talk", "language"})
        if (repo.value(QLatin1String(key)).toString().toLower().contains(q)) return true;
    return false;
}

// Filters the records first, then sorts them all, and only then cuts the list, so the limit keeps
// the best matches and not merely the first ones found.
Response githubSearch(DemoState& state, const Request& r) {
    const QString q = r.queryValue("q").trimmed().toLower();
    // Each string contains the empty string, so without this test a blank query would match the
    // whole table.
    if (q.isEmpty()) return Response::error(400, QStringLiteral("请输入要搜索的关键词"));
    bool ok = false;
    int limit = r.queryValue("limit").toInt(&ok);
    // A missing or unreadable limit gives 10. Numbers are pulled into the range 1 to 30: 0 becomes
    // 1 and 100 becomes 30.
    limit = ok ? std::clamp(limit, 1, 30) : 10;
    QList<QJsonObject> found;
    // The records are built anew for each search, so "post_id" follows the catalogue as it is now.
    for (const QJsonObject& repo : demoRepos(state))
        if (matches(repo, q)) found.append(repo);
    // For "pdf", Stirling-PDF (52400 stars), sumatrapdf (14300) and pdfarranger (4100) come first
    // because their names contain it. Umi-OCR follows them despite its 31800 stars, since only its
    // explanation mentions PDF. The stable sort leaves repositories equal in rank and stars in
    // table order.
    std::stable_sort(found.begin(), found.end(), [&q](const QJsonObject& a, const QJsonObject& b) {
        const int ra = rank(a, q), rb = rank(b, q);
        // Stars are compared only within the same rank. Equal stars must give false both ways, as
        // the sort needs a strict order, so the last comparison can't become >=.
        if (ra != rb) return ra < rb;
        return a.value("stars").toInt() > b.value("stars").toInt();
    });
    QJsonArray items;
    for (qsizetype i = 0; i < found.size() && i < limit; ++i) items.append(found.at(i));
    // "total" counts the matches before the cut, so it can be larger than the number of items and
    // shows that more exist.
    return Response::json(QJsonObject{{"items", items}, {"total", int(found.size())}});
}

// Registers the one route of this area. The handler keeps a pointer to the state, which must
// outlive it.
const DemoArea area("github_search", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("GET", "/github/search", [s](const Request& r) {
        // demoRepos locks the same mutex again further down. That works because the mutex is
        // recursive; a plain one would block here.
        std::lock_guard g(s->mutex());
        return githubSearch(*s, r);
    });
});

}  // namespace

// Returns a fresh list in table order, which the caller may change freely. It takes the lock
// itself, so callers can come with or without it.
QList<QJsonObject> demoRepos(DemoState& state) {
    std::lock_guard g(state.mutex());
    // Maps the repository name in lower case to the app's id. Reading the catalogue once spares a
    // pass over it for each repository.
    QHash<QString, qint64> apps;
    for (const QJsonValue& v : catalogOf(state).index()) {
        const QJsonObject card = v.toObject();
        const QString repo = card.value("repo").toString().toLower();
        // Apps without a repository are skipped. If two apps name the same one, the later card
        // replaces the earlier.
        if (!repo.isEmpty()) apps.insert(repo, qint64(card.value("id").toDouble()));
    }
    QList<QJsonObject> out;
    // The table's name is put in lower case as well, since the keys are; otherwise "ShareX/ShareX"
    // could never be found. Names without an app get 0.
    for (const Repo& r : kRepos) out.append(record(r, apps.value(QString::fromUtf8(r.repo).toLower(), 0)));
    return out;
}

}  // namespace dev
