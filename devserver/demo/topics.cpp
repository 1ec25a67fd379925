// The community board: "/topics" paged by board, tab ("new", "hot", "digest"), search text
// and author, with the pinned topics on first pages; one topic whole; likes, views,
// moderation marks, reports, edits and deletion with the author's, moderators' and
// administrators' rights. Guests see the first ten topics, cut short.
#include "demo/topics.h"

#include "demo/catalog.h"
#include "demo/inbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

constexpr int kPerPage = 20;
// Smaller than a page, so guests always get a single page. Pinned topics are kept apart and don't
// use up any of the ten.
constexpr int kGuestLimit = 10;
constexpr int kGuestCut = 60;
// Bodies this long come cut even for members; the whole one is at "/topics/<id>".
constexpr int kLongBody = 700;
// What remains of a body that is cut. Without "full_text" a list cuts whatever exceeds this
// length; with it, only bodies above kLongBody, and those also shrink to this length.
constexpr int kLongCut = 260;

// The id goes into the records and also picks the avatar file, while seeds refer to a member by
// position in kMembers, not by id.
struct Member {
    qint64 id;
    const char* name;
    bool admin;
};

// The demo accounts take ids 1 ("demo") and 2 ("admin"); the other authors are members
// who never sign in here.
const Member kMembers[] = {
    {2, "管理员", true},        {1, "演示用户", false},     {101, "小蓝鲸", false},
    {102, "阿泽", false},       {103, "程序员老王", false}, {104, "momo", false},
    {105, "Kiki", false},       {106, "开源爱好者", false}, {107, "折腾党小林", false},
    {108, "夜猫子阿飞", false}, {109, "橘子汽水", false},   {110, "数码大叔", false},
};

// Returns UTF-8 literals, so the result can be kept but has to be converted with fromUtf8. An
// unknown key, such as a board name an edit stored unchecked, gets the label of the chat board.
const char* boardName(const QString& key) {
    static const QList<std::pair<const char*, const char*>> names = {
        {"notice", "公告"},  {"project", "项目分享"}, {"help", "求助问答"},
        {"exp", "使用心得"}, {"chat", "灌水闲聊"},    {"feedback", "意见反馈"}};
    for (const auto& [k, n] : names)
        if (key == QLatin1String(k)) return n;
    return "灌水闲聊";
}

// What a seeded topic carries besides its text.
enum class Ref { None, App, Repo, Article, Topic };

// The rows of kSeeds fill these fields by position, so a new field belongs at the end with a
// default; put anywhere else, it would shift the values of existing rows. The project default is
// -1 because 0 is a real index.
struct Seed {
    const char* board;
    int member;  // index into kMembers
    const char* title;
    const char* content;
    int hoursAgo;
    int likes, comments, views;
    bool pinned = false;
    bool digest = false;
    // Used only when shots is above 0; the id alone adds no pictures.
    qint64 shotsOf = 0;  // pictures: screenshots of this catalogue app
    int shots = 0;
    int project = -1;  // index into kProjects
    Ref ref = Ref::None;
    qint64 refId = 0;  // app id, article id, index into kRepos, or index of the seed
};

// A topic gets a copy of these values when it is seeded, so changing a stored topic never touches
// this table.
struct Project {
    const char* postId;  // a text, as the backend sends it; "" when not listed
    const char* name;
    const char* repo;
    const char* homepage;
    const char* summary;
    const char* status;
};

// Seeds point here by position, for example 5 for LocalSend and 6 for TrafficMonitor. Add new rows
// at the end, or the project cards move to the wrong topics.
const Project kProjects[] = {
    {"1141", "Umi-OCR", "hiroi-sora/Umi-OCR", "", "离线文字识别工具，截图就能提取文字，不联网更安心。",
     "listed"},
    {"", "PicView", "Ruben2776/PicView", "https://picview.org", "启动飞快的看图软件，支持几乎所有图片格式。",
     "pending"},
    {"1144", "Scrcpy", "Genymobile/scrcpy", "", "在电脑上显示并操控安卓手机，投屏流畅延迟低。", "listed"},
    {"", "番茄钟小窗", "", "https://tomato.example.org", "", "pending"},
    {"", "ClipOne", "clipone-dev/clipone", "", "", "rejected"},
    {"1124", "LocalSend", "localsend/localsend", "", "局域网里互传文件，手机电脑都能用，不用数据线。",
     "listed"},
    {"", "TrafficMonitor", "zhongyang219/TrafficMonitor", "", "在任务栏显示网速、CPU 和内存占用的小工具。",
     "pending"},
};

// The repo text must have the form "owner/name": repoRef splits it at the slash to get the display
// name and the avatar file.
struct RepoRef {
    const char* repo;
    const char* description;
    const char* zh;
    const char* language;
    int stars;
    qint64 postId;
};

// Addressed by position through Seed::refId: 0 is rustdesk, 1 ollama and 2 btop. The index isn't
// checked, so removing a row means correcting the seeds as well.
const RepoRef kRepos[] = {
    {"rustdesk/rustdesk", "An open-source remote desktop application", "开源的远程桌面软件，可以自己搭服务器",
     "Rust", 97500, 0},
    {"ollama/ollama", "Get up and running with large language models.", "一条命令在本机跑大模型", "Go",
     158000, 9203},
    {"aristocratos/btop", "A monitor of resources", "好看又实用的电脑资源监视器", "C++", 26700, 0},
};

// The columns are id, title and summary. Unlike the other tables this one is searched by id, so
// the order of its rows doesn't matter.
const char* const kArticleTitles[][3] = {
    {"3421", "GitHub资源下载攻略", "发布页里一长串文件看花了眼？教你三步认出适合自己电脑的那一个。"},
    {"3410", "2025 年度开源软件精选：这 12 款值得一直留在电脑里",
     "从播放器到笔记，从截图到密码管理，我们把一年里被装得最多、口碑最好的开源软件挑了出来。"},
};

// The body of the seed at index 9. It is well over kLongCut, which gives lists a topic that really
// gets shortened.
const char* kLongText =
    "用了三个月 Linux 当主力系统，说说真实感受。\n\n"
    "先说结论：日常办公、上网、写代码完全没问题，打游戏和用国内的一些专业软件还是得回 Windows。\n\n"
    "一、装系统。现在的发行版安装真的很简单了，我用的是 Ventoy 做的启动盘，一个 U "
    "盘里放了好几个系统镜像，想试哪个就启动哪个。分区的时候建议把 /home "
    "单独分出来，以后重装系统数据不丢。\n\n"
    "二、软件。浏览器、VS Code、OBS、GIMP、LibreOffice 这些都有原生版本，Flatpak 装起来也方便。"
    "微信和 QQ 现在也有官方的 Linux 版了，虽然功能少一点，但聊天传文件够用。\n\n"
    "三、输入法。这是我折腾最久的地方。最后用的 fcitx5 加上雾凇拼音词库，体验已经非常接近 Windows "
    "上的输入法了，云联想没有，但本地词库足够大。\n\n"
    "四、驱动。我的笔记本是 N 卡，装闭源驱动一条命令搞定。外接显示器、蓝牙耳机都正常，"
    "唯一的问题是指纹识别用不了。\n\n"
    "五、续航。默认设置下续航比 Windows 少一个小时左右，装了 TLP 以后基本持平。\n\n"
    "六、遇到问题怎么办。多搜英文关键词，Arch Wiki 是宝藏，哪怕你用的不是 Arch。"
    "社区里问问题记得带上系统版本和报错信息，大家才好帮你。\n\n"
    "总之，如果你平时主要是上网和办公，不妨拿一台旧电脑先试试，说不定就回不去了。";

// A row's position decides its topic id, 5001 plus the index, and is what Ref::Topic points at:
// the forward with refId 9 means topic 5010. Inserting a row in the middle renumbers the later
// topics and misdirects that forward. The rows needn't be in date order, since seed() sorts the
// result.
const Seed kSeeds[] = {
    {"notice", 0, "社区公约：发帖前请先看这里",
     "欢迎来到Brivane子社区！为了让大家都有好的交流体验，请遵守以下几点：\n1. "
     "分享开源软件时附上项目地址，方便大家核实；\n"
     "2. 求助时写清楚系统版本和具体问题；\n3. 禁止发布广告引流、破解盗版内容；\n4. 友善交流，不人身攻击。\n"
     "发现违规内容可以点帖子右上角的「···」举报，我们会尽快处理。#社区公约",
     720, 268, 41, 9821, true, true},
    {"notice", 0, "新功能上线：下载加速线路可以自己测速了",
     "在「我的 → 下载加速」里，现在可以一键测试每条线路的速度，自动挑最快的那条。详细说明见 "
     "https://brivane.example.org/archives/3402 ，有问题欢迎在评论区反馈。",
     50, 132, 26, 4310, true},
    {"project", 2, "Umi-OCR",
     "截图就能识别文字，完全离线，不用担心隐私。我拿来识别 PDF 扫描件，准确率很高，还支持批量。#OCR", 3, 86,
     12, 1520, false, true, 1141, 2, 0},
    {"help", 5, "Windows 11 右键菜单怎么改回经典样式？",
     "新电脑装的 "
     "Win11，右键菜单每次都要点「显示更多选项」，太麻烦了。有没有开源小工具能一键改回去？最好不用改注册表。",
     1, 5, 7, 210},
    {"exp", 3, "用了半年 KeePassXC，聊聊密码管理",
     "以前所有网站都是同一个密码，直到有次邮箱被撞库……现在用 KeePassXC "
     "给每个网站生成不同的随机密码，数据库放在网盘同步，"
     "手机上用 KeePassDX "
     "打开同一个文件。浏览器插件自动填充也很顺手。唯一要记住的就是主密码，千万别忘了！#密码管理",
     6, 64, 18, 1302, false, true},
    {"chat", 8, "今天终于把家里的旧电脑装成了 NAS",
     "一台十年前的台式机，加了两块硬盘，装了 "
     "OpenMediaVault，现在全家的照片都自动备份过去了。电费一个月大概十几块，比买成品 "
     "NAS 划算多了。",
     8, 41, 15, 890, false, false, 1125, 3},
    {"project", 7, "推荐一个任务栏显示网速的小工具",
     "TrafficMonitor 可以在任务栏直接显示网速、CPU "
     "和内存，占用很小，皮肤也能自己换。作者还在更新，强烈推荐。",
     10, 33, 6, 640, false, false, 0, 0, 6},
    {"feedback", 4, "建议：下载管理里能不能加个「全部暂停」",
     "有时候同时下好几个大文件，想临时把网速让给视频会议，只能一个个点暂停。希望加一个全部暂停 / "
     "全部继续的按钮。",
     12, 22, 4, 318},
    {"help", 9, "OBS 录屏没有声音是怎么回事？",
     "录出来的视频只有画面没有声音，设置里桌面音频选的是默认设备。用的是 USB 耳机，是不是要单独选？", 14, 3,
     9, 402, false, false, 1102, 1},
    {"exp", 6, "三个月 Linux 主力机使用报告", kLongText, 20, 156, 48, 3320, false, true},
    {"chat", 10, "大家电脑上必装的开源软件有哪些？",
     "我先来：7-Zip、VLC、Notepad++、ShareX、Everything（虽然不开源）。你们呢？", 22, 58, 63, 2104},
    {"project", 1, "LocalSend",
     "局域网互传文件神器，手机拍的照片一键传到电脑，比微信传文件快多了，还不压缩画质。", 24, 47, 8, 980,
     false, false, 1124, 2, 5},
    {"help", 2, "Ventoy 启动盘在新电脑上识别不到",
     "用 Ventoy 做的启动盘，旧电脑能启动，新买的笔记本 BIOS 里看不到。已经关了安全启动，还是不行。", 26, 2, 5,
     233, false, false, 0, 0, -1, Ref::App, 1138},
    {"exp", 7, "Scrcpy 投屏打游戏的几个小技巧",
     "1. 加参数 --max-fps 60 可以让画面更流畅；\n2. 用 --turn-screen-off 投屏时关掉手机屏幕，省电又不烫；\n"
     "3. 有线连接延迟最低，无线投屏记得在同一个 5G Wi-Fi 下。",
     30, 39, 11, 760, false, false, 1144, 2},
    {"chat", 3, "转发：三个月 Linux 主力机使用报告", "写得很实在，准备周末拿旧笔记本试试。", 31, 12, 2, 180,
     false, false, 0, 0, -1, Ref::Topic, 9},
    {"project", 8, "PicView",
     "一个启动飞快的看图软件，打开几十兆的大图也不卡，支持 WebP、AVIF、HEIC。界面很简洁，推荐给大家。", 34,
     18, 3, 410, false, false, 0, 0, 1},
    {"feedback", 5, "深色模式下有些文字看不太清",
     "在深色模式下，帖子里的灰色小字对比度有点低，晚上看有点费眼睛，希望调整一下。", 36, 9, 2, 154},
    {"help", 10, "有没有好用的开源视频剪辑软件？",
     "想给孩子剪点生活视频，要求不高，能加字幕和背景音乐就行。Shotcut 和 Kdenlive 哪个更适合新手？", 40, 6,
     14, 512, false, false, 1127, 2},
    {"chat", 11, "分享一下我的桌面",
     "换了新壁纸，任务栏用 TranslucentTB 变透明了，右下角是 Twinkle Tray 调亮度。", 44, 72, 21, 1450, false,
     false, 1142, 1},
    {"exp", 2, "用 Ollama 在本地跑大模型的体验",
     "16G 内存的笔记本跑 7B 的模型完全没问题，回答速度还可以。配合 Open WebUI "
     "有了网页界面，和用在线的差不多，最重要的是数据不出本机。#AI",
     48, 95, 27, 2210, false, true, 0, 0, -1, Ref::Repo, 1},
    {"project", 9, "番茄钟小窗",
     "自己写的番茄钟小工具，窗口可以置顶，25 分钟到了会轻轻提醒。欢迎大家试用提意见～", 50, 7, 3, 120, false,
     false, 0, 0, 3},
    {"help", 6, "Bitwarden 和 KeePassXC 选哪个？",
     "想开始用密码管理器，看了一圈就这两个最多人推荐。主要在电脑和安卓手机上用，需要同步。", 54, 4, 16, 640},
    {"chat", 4, "推荐：GitHub资源下载攻略", "新手必看，终于知道发布页那一堆文件该下哪个了。", 56, 15, 3, 260,
     false, false, 0, 0, -1, Ref::Article, 3421},
    {"feedback", 9, "希望搜索能支持拼音首字母",
     "比如搜「bq」能找到「便签」类的软件，手机上的应用商店大多都支持了。", 60, 11, 5, 200},
    {"exp", 10, "给爸妈的电脑装了这几个软件",
     "SumatraPDF 看电子书、VLC 看电影、7-Zip 解压、Firefox 上网，"
     "再把桌面图标调大，老人用起来顺手多了。",
     62, 44, 9, 830, false, false, 1153, 1},
    {"help", 3, "qBittorrent 下载速度一直是 0",
     "添加了种子以后一直在连接，速度为 0。换了好几个种子都这样，是不是端口的问题？", 66, 1, 6, 190},
    {"project", 5, "ClipOne", "一个剪贴板历史管理工具，可以搜索以前复制过的内容。还在开发中，欢迎提需求。",
     70, 3, 1, 88, false, false, 0, 0, 4},
    {"chat", 7, "有人玩 Mindustry 吗？", "塔防加工厂，一不小心就玩到凌晨两点……有没有一起联机的？", 72, 26, 19,
     530, false, false, 1157, 2},
    {"exp", 11, "Obsidian 用户转 Logseq 的一些心得",
     "Logseq 是大纲式的，一开始不太习惯，但双链和每日日志用起来真香。"
     "导入 Markdown 文件基本无损，插件生态也在变好。",
     76, 31, 7, 610},
    {"notice", 0, "本周精选：五款提升效率的小工具",
     "本周编辑推荐：PowerToys、Everything、ShareX、Ditto、Twinkle Tray。都已上架，点进详情就能下载。", 80, 57,
     10, 2450},
    {"help", 8, "怎么把安卓手机的照片自动备份到电脑？", "不想用网盘，有没有局域网内自动同步的办法？", 84, 5,
     8, 301, false, false, 0, 0, -1, Ref::App, 1125},
    {"chat", 2, "今天的 GitHub 热榜好多 AI 项目",
     "十个里面有七个是 AI 相关的，感觉每天都有新工具冒出来，根本试不过来。", 88, 14, 12, 420},
    {"project", 3, "Scrcpy", "在电脑上操控安卓手机，打字、传文件都方便，延迟非常低。", 90, 52, 9, 1180, false,
     false, 1144, 1, 2},
    {"feedback", 6, "应用详情页的截图能不能放大看", "截图太小看不清细节，希望点一下能全屏查看。", 94, 8, 3,
     170},
    {"exp", 4, "我的录屏工作流",
     "OBS 录制 → Shotcut 剪辑 → HandBrake 压缩。全部开源免费，做网课视频完全够用。#录屏", 98, 37, 6, 720,
     false, false, 1102, 3},
    {"help", 11, "7-Zip 解压中文文件名乱码", "从同事那里拿到的压缩包，解压出来文件名全是乱码，有什么办法吗？",
     102, 2, 4, 260},
    {"chat", 9, "周末去参加了一个开源线下聚会",
     "现场好多大佬，听了一场关于如何给开源项目做贡献的分享，收获很大。", 106, 29, 5, 390, false, false, 1114,
     1},
    {"project", 10, "btop 资源监视器", "比任务管理器好看多了，终端里也能看 CPU、内存、网络和磁盘。", 110, 19,
     2, 350, false, false, 0, 0, -1, Ref::Repo, 2},
    {"exp", 5, "Anki 背单词三个月，词汇量涨了两千",
     "每天坚持 20 分钟，用的是别人分享的考研词库。间隔重复真的有用，忘记的单词会反复出现直到记住。", 114, 66,
     14, 1380, false, true, 1149, 1},
    {"help", 7, "VS Code 打开大文件很卡", "打开几百兆的日志文件直接卡死，有什么轻量的编辑器推荐？", 118, 3,
     11, 450},
    {"feedback", 3, "下载完成后希望能自动打开文件夹",
     "每次下载完都要自己去找文件，能不能加个选项自动打开所在文件夹？", 122, 13, 2, 210},
    {"chat", 5, "用了三年的机械键盘终于坏了", "换了个新的，顺便用 AutoHotkey 做了几个快捷键，效率翻倍。", 126,
     10, 7, 280},
    {"exp", 8, "家用远程桌面方案对比",
     "试了 RustDesk、向日葵、ToDesk。RustDesk 开源可以自建服务器，延迟和画质都不错，推荐有条件的自建。", 130,
     48, 16, 970, false, false, 0, 0, -1, Ref::Repo, 0},
    {"help", 4, "Krita 和 GIMP 哪个适合画画？",
     "想入门数字绘画，有数位板。听说 Krita 更适合绘画，GIMP 更适合修图？", 134, 6, 9, 330, false, false, 1105,
     1},
    {"project", 6, "LocalSend 安卓版也很好用",
     "不需要登录账号，打开就能发现同一网络下的设备。已经推荐给全家人了。", 138, 21, 4, 400, false, false, 0,
     0, 5},
    {"chat", 10, "有没有人用 Linux 玩游戏", "Steam 的 Proton 现在兼容性很好，我库里八成的游戏都能直接玩。",
     142, 33, 24, 760},
    {"feedback", 2, "希望社区能按热度排序", "现在有「热门」标签了，谢谢！再建议一下热门能按周统计。", 146, 5,
     1, 120},
    {"exp", 9, "Syncthing 多设备同步笔记",
     "手机、笔记本、台式机三端同步 Markdown 笔记，冲突很少，比网盘靠谱。", 150, 27, 5, 540, false, false,
     1125, 1},
    {"help", 5, "HandBrake 压缩视频怎么设置画质", "想把 4K 视频压到 1080P 发给朋友，预设太多看不懂。", 154, 4,
     7, 290, false, false, 1129, 1},
    {"chat", 3, "晒一下我的开源软件收藏夹", "按用途分了十几个文件夹，新电脑装机半小时搞定。", 158, 40, 11,
     880},
    {"notice", 0, "社区第一期「开源之星」评选结果",
     "感谢大家踊跃参与！本期获选的三位分享者已收到会员奖励，他们的帖子已加精。下一期评选将在月底开始。", 162,
     88, 20, 3120, false, true},
    {"exp", 2, "Flameshot 截图标注的几个快捷键",
     "Ctrl+C 直接复制、Ctrl+S 保存、按住 Shift 画直线。做教程截图特别方便。", 166, 22, 3, 430, false, false,
     1118, 1},
    {"help", 10, "Everything 搜不到移动硬盘里的文件", "移动硬盘是 exFAT 格式，Everything 好像只索引 NTFS？",
     170, 2, 5, 240},
    {"project", 11, "推荐 Motrix 下载器", "界面好看，支持 HTTP、BT、磁力链接，限速设置也很直观。", 174, 15, 3,
     360, false, false, 1123, 1},
    {"chat", 6, "第一次给开源项目提 PR 被合并了！",
     "只是修了文档里的一个错别字，但看到自己的名字出现在贡献者列表里还是很开心。", 178, 81, 22, 1620},
    {"feedback", 8, "建议增加软件更新提醒", "装了很多软件，希望能提醒哪些有新版本了。", 182, 17, 4, 260},
    {"exp", 7, "用 Stirling-PDF 搭了个家用 PDF 工具箱",
     "合并、拆分、压缩、转图片都能在浏览器里完成，文件不用上传到别人的服务器。", 186, 24, 6, 470},
    {"help", 9, "Rufus 和 Ventoy 有什么区别？", "都是做启动盘的，哪个更适合装多个系统？", 190, 3, 6, 300},
    {"chat", 11, "推荐一部讲开源的纪录片", "《Revolution OS》，讲 Linux 和自由软件运动的早期历史，很有意思。",
     194, 19, 6, 410},
    {"exp", 3, "Audacity 给录音降噪", "先选一段纯噪音「获取噪声样本」，再全选应用降噪，效果立竿见影。#录音",
     198, 35, 5, 690, false, false, 1126, 1},
    {"project", 4, "VLC media player", "万能播放器，什么格式都能放。", 202, 9, 1, 150, false, false, 0, 0, -1,
     Ref::App, 1101},
    {"help", 2, "Git 提交时提示 author identity unknown",
     "刚装好 Git，提交的时候报错说不知道我是谁。要怎么设置？", 206, 7, 3, 220},
    {"chat", 1, "演示用户的第一帖", "大家好，刚注册，以后多多指教！最近在找好用的笔记软件，有推荐吗？", 2, 3,
     2, 45},
    {"help", 1, "Zotero 怎么导出参考文献格式？", "写论文需要 GB/T 7714 格式，Zotero 里要装什么插件吗？", 100,
     2, 3, 140},
};

// UTC time with ten extra minutes subtracted, so 1 means 70 minutes ago and 0 means ten minutes
// ago. The fields have fixed widths from year down to second, so comparing two stamps as text
// compares their times.
QString stamp(int hoursAgo) {
    return QDateTime::currentDateTimeUtc()
        .addSecs(-qint64(hoursAgo) * 3600 - 600)
        .toString("yyyy-MM-dd HH:mm:ss");
}

// The origin follows the address the client itself used, so links work from another device or
// through a forwarded port; without a Host header it falls back to the loopback address.
QString site(const Request& r) {
    const QString host = r.header("Host");
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1:8787") : host);
}

// The "{site}" prefix stays in the stored record and is replaced only when an answer is built,
// because the host isn't known until a request arrives.
QJsonObject author(const Member& m) {
    return QJsonObject{{"id", m.id},
                       {"name", QString::fromUtf8(m.name)},
                       {"avatar", QStringLiteral("{site}/avatars/member%1.png").arg(m.id)},
                       {"is_admin", m.admin}};
}

QJsonObject projectOf(const Project& p) {
    QJsonObject out{{"name", QString::fromUtf8(p.name)},
                    {"repo", QString::fromUtf8(p.repo)},
                    {"homepage", QString::fromUtf8(p.homepage)},
                    {"summary", QString::fromUtf8(p.summary)},
                    {"status", QString::fromUtf8(p.status)}};
    // The key is left out for a project that isn't listed, so its presence alone tells whether
    // there is a page to open.
    if (*p.postId) out.insert("post_id", QString::fromLatin1(p.postId));
    return out;
}

// For "aristocratos/btop" the name becomes "btop" and the avatar
// "{site}/avatars/aristocratos.png".
QJsonObject repoRef(const RepoRef& r) {
    const QString full = QString::fromLatin1(r.repo);
    return QJsonObject{{"type", "repo"},
                       {"repo", full},
                       {"name", full.section('/', 1)},
                       {"description", QString::fromUtf8(r.description)},
                       {"zh", QString::fromUtf8(r.zh)},
                       {"language", QString::fromLatin1(r.language)},
                       {"stars", r.stars},
                       {"post_id", r.postId},
                       {"avatar", QStringLiteral("{site}/avatars/") + full.section('/', 0, 0) + ".png"}};
}

// Picture numbers start at 1: app 1141 with a count of 2 gives "1141-1.png" and "1141-2.png". A
// count of 0 gives an empty array.
QJsonArray shotsOf(qint64 appId, int count) {
    QJsonArray out;
    for (int n = 1; n <= count; ++n) out.append(QStringLiteral("{site}/shots/%1-%2.png").arg(appId).arg(n));
    return out;
}

// Builds the stored form of one seed. Nothing in it depends on a viewer or host; topicFor and
// withSite add those parts per request. The member, project and repository indexes are used
// unchecked and must fit their tables.
QJsonObject seeded(DemoState& st, const Seed& s, qint64 id) {
    const Member& m = kMembers[s.member];
    QJsonObject t{{"id", id},
                  {"kind", s.project >= 0 ? "project" : "post"},
                  {"board", QString::fromLatin1(s.board)},
                  {"title", QString::fromUtf8(s.title)},
                  {"content", QString::fromUtf8(s.content)},
                  {"author", author(m)},
                  {"date", stamp(s.hoursAgo)},
                  {"likes", s.likes},
                  {"comments", s.comments},
                  {"views", s.views},
                  {"pinned", s.pinned},
                  {"digest", s.digest},
                  {"images", s.shots > 0 ? shotsOf(s.shotsOf, s.shots) : QJsonArray()}};
    // Tied to the same condition as "kind" above, so a seeded topic of kind "project" always has
    // its project object.
    if (s.project >= 0) t.insert("project", projectOf(kProjects[s.project]));
    switch (s.ref) {
        case Ref::None:
            break;
        case Ref::App: {
            Catalog& catalog = catalogOf(st);
            const auto card = catalog.card(s.refId);
            // An app the catalogue doesn't have still yields a reference with its id. Type and id
            // are inserted afterwards, so they hold in both cases.
            QJsonObject ref = card.value_or(QJsonObject{{"id", s.refId}});
            ref.insert("type", "app");
            ref.insert("id", s.refId);
            t.insert("ref", ref);
            break;
        }
        case Ref::Repo:
            // For repositories refId is an index into kRepos, not an id.
            t.insert("ref", repoRef(kRepos[s.refId]));
            break;
        case Ref::Article:
            for (const auto& a : kArticleTitles) {
                // The ids are stored as text and compared as numbers. If no row matches, the topic
                // simply has no "ref".
                if (QString::fromLatin1(a[0]).toLongLong() != s.refId) continue;
                t.insert("ref", QJsonObject{{"type", "article"},
                                            {"id", s.refId},
                                            {"title", QString::fromUtf8(a[1])},
                                            {"summary", QString::fromUtf8(a[2])},
                                            {"url", QStringLiteral("{site}/archives/%1").arg(s.refId)}});
            }
            break;
        case Ref::Topic: {
            // Reads the seed table rather than the store, so it doesn't matter whether the quoted
            // topic has been built yet. The result is a copy: editing or deleting topic 5010 later
            // leaves the card of its forward as it was.
            const Seed& o = kSeeds[s.refId];
            QJsonObject inner{{"type", "topic"},
                              {"id", 5001 + s.refId},
                              {"author", QString::fromUtf8(kMembers[o.member].name)},
                              {"title", QString::fromUtf8(o.title)},
                              {"content", QString::fromUtf8(o.content).left(160)},
                              {"images", o.shots > 0 ? shotsOf(o.shotsOf, o.shots) : QJsonArray()}};
            t.insert("ref", inner);
            break;
        }
    }
    return t;
}

// Picked by comment number plus topic index, modulo the table size, so neighbouring topics start
// at different lines and long threads repeat them.
const char* const kSayings[] = {
    "学到了，收藏一下。",
    "我也遇到过同样的问题，后来重装了一遍就好了。",
    "感谢分享！已经装上了，确实好用。",
    "请问 Mac 上也能用吗？",
    "可以试试官方文档里的常见问题，写得挺详细的。",
    "这个我用了两年了，一直很稳定。",
    "同问，蹲一个答案。",
    "楼主写得很清楚，顶一下 #干货",
    "更新到最新版以后就没这个问题了。",
    "补充一个：设置里可以改成中文界面。",
};

// The comments of a seeded topic: every third one answers an earlier one.
void seedComments(TopicStore& store, qint64 topicId, int count, int salt) {
    // operator[] creates the list when the topic has none. The reference stays usable because no
    // other key is added to the hash inside this function.
    QList<QJsonObject>& list = store.comments[topicId];
    for (int n = 0; n < count; ++n) {
        // Skips the first two members, the accounts that can sign in, and spreads the rest by
        // arithmetic, so the threads have the same authors on every start. With 12 members, n = 1
        // and salt = 3 give 2 + 8 % 10, which is index 10.
        const Member& m = kMembers[2 + (n * 5 + salt) % (int(std::size(kMembers)) - 2)];
        // Applies to n = 2, 5, 8 and so on, so the modulo never divides by zero and its result is
        // below n, a comment already in the list. For n = 2 and salt = 3 it is 17 % 2, the comment
        // at index 1. The others get parent 0, meaning top level.
        const qint64 parent = n % 3 == 2 ? list.at((n * 7 + salt) % n).value("id").toInteger() : 0;
        // Appending keeps the thread oldest first: comment 0 is dated 40 hours back and each next
        // one an hour later. From number 40 on the age is clamped to 0, so long threads never
        // reach into the future.
        list.append(
            QJsonObject{{"id", store.nextComment++},
                        {"parent", parent},
                        {"user_id", m.id},
                        {"author", QString::fromUtf8(m.name)},
                        {"avatar", QStringLiteral("{site}/avatars/member%1.png").arg(m.id)},
                        {"is_admin", m.admin},
                        {"content", QString::fromUtf8(kSayings[(n + salt) % int(std::size(kSayings))])},
                        {"date", stamp(std::max(0, 40 - n))}});
    }
}

// Runs with the state's lock held, from topicsOf.
void seed(DemoState& st, TopicStore& store) {
    // Set before the work starts, so a topicsOf call made during seeding, on the same thread,
    // would get the store back instead of seeding it again without end.
    store.seeded = true;
    for (int i = 0; i < int(std::size(kSeeds)); ++i) {
        store.topics.append(seeded(st, kSeeds[i], 5001 + i));
        // Creates exactly as many comments as the seed's counter says, so the number on the topic
        // and the length of its thread agree from the start.
        seedComments(store, 5001 + i, kSeeds[i].comments, i);
    }
    // Establishes the newest-first order that addTopic then keeps by prepending. The list handler
    // relies on it, since its default tab doesn't sort. Being stable, the sort leaves topics with
    // equal dates in seed order.
    std::stable_sort(store.topics.begin(), store.topics.end(),
                     [](const QJsonObject& a, const QJsonObject& b) {
                         return a.value("date").toString() > b.value("date").toString();
                     });
}

// Walks the whole value and rebuilds it, leaving the argument untouched, so stored records keep
// their placeholder and can serve any host. Only a string that begins with "{site}" changes, by
// swapping those 6 characters for the origin; the word inside a longer text stays. Numbers,
// booleans and null pass through.
QJsonValue withOrigin(const QJsonValue& v, const QString& origin) {
    if (v.isString()) {
        QString s = v.toString();
        return s.startsWith(QLatin1String("{site}")) ? QJsonValue(s.replace(0, 6, origin)) : v;
    }
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& e : v.toArray()) out.append(withOrigin(e, origin));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), withOrigin(it.value(), origin));
        return out;
    }
    return v;
}

// Gives 0 when the author or its id is missing, which matches no account of the demo.
qint64 authorId(const QJsonObject& t) {
    return t.value("author").toObject().value("id").toInteger();
}

// The index is valid only under the lock and until the list changes: prepending a topic or
// removing one moves the others.
int findTopic(TopicStore& store, qint64 id) {
    for (int i = 0; i < store.topics.size(); ++i)
        if (store.topics.at(i).value("id").toInteger() == id) return i;
    return -1;
}

// Runs `answer` on the topic of the path under the lock; 404 when there is none.
Response onTopic(DemoState& st, const Request& r, const std::function<Response(TopicStore&, int)>& answer) {
    // Held until the handler has returned, so its index and references stay valid meanwhile.
    // Handlers call topicFor and topicsOf, which lock again, hence the recursive mutex.
    Locked g(st.mutex());
    TopicStore& store = topicsOf(st);
    // The route lets only digits through, but a number too large for 64 bits converts to 0, finds
    // no topic and ends in the same 404.
    const int i = findTopic(store, r.captures.value(0).toLongLong());
    if (i < 0) return Response::error(404, QStringLiteral("帖子不存在或已被删除"));
    return answer(store, i);
}

// The colon keeps the pairs apart: without it, user 1 with topic 15003 and user 11 with topic 5003
// would both give "115003".
QString likeKey(qint64 user, qint64 topic) {
    return QStringLiteral("%1:%2").arg(user).arg(topic);
}

// A comment weighs as much as 50 views and a like as much as 30. The seeded Umi-OCR topic scores
// 86 * 3 + 12 * 5 + 1520 / 10 = 470. Age plays no part, so an old topic keeps its rank until
// others overtake it.
double heat(const QJsonObject& t) {
    return t.value("likes").toDouble() * 3 + t.value("comments").toDouble() * 5 +
           t.value("views").toDouble() / 10;
}

// Looks for the search text as one piece, so two words match only when they stand together exactly
// as typed.
bool matches(const QJsonObject& t, const QString& q) {
    return t.value("title").toString().contains(q, Qt::CaseInsensitive) ||
           t.value("content").toString().contains(q, Qt::CaseInsensitive);
}

// The topic as a list shows it: cut for guests, and cut when it is very long.
QJsonObject listed(DemoState& st, const QJsonObject& t, const std::optional<User>& viewer, bool fullText) {
    // topicFor returns a copy, so the cuts below shorten the answer and not the stored topic.
    QJsonObject out = topicFor(st, t, viewer);
    const QString content = out.value("content").toString();
    // Guests get the first 60 characters whatever "full_text" says, and "guest_locked" marks that
    // signing in would show more. A shorter text falls through to the next branch and comes whole.
    if (!viewer && content.size() > kGuestCut) {
        out.insert("content", content.left(kGuestCut));
        out.insert("more", true);
        out.insert("guest_locked", true);
    } else if (!fullText || content.size() > kLongBody) {
        // A member's body of 500 characters is cut to 260 by default and comes whole with
        // "full_text"; one of 800 is cut to 260 either way. "more" is set only when something was
        // really removed.
        if (content.size() > kLongCut) {
            out.insert("content", content.left(kLongCut));
            out.insert("more", true);
        }
    }
    return out;
}

// Registers the board's routes. The handlers capture a plain pointer to the state, so the state
// must outlive them. They settle sign-in first, then take the lock, mostly through onTopic, before
// touching the store.
const DemoArea area("topics", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;

    server.demoRoute("GET", "/topics", [s](const Request& r) {
        const auto viewer = s->userOf(r);
        const QString tab = r.queryValue("tab", "new");
        const QString board = r.queryValue("board");
        const QString q = r.queryValue("q").trimmed();
        const QString user = r.queryValue("user");
        // Text that isn't a number converts to 0 and is raised to 1, as are negative pages.
        const int page = std::max(1, r.queryValue("page", "1").toInt());
        const bool fullText = r.queryValue("full_text") == u"1";
        qint64 authorFilter = 0;
        // "me" needs a session, while a numeric id works for guests too. An id nobody has isn't an
        // error; it just gives an empty list.
        if (user == u"me") {
            if (!viewer) return Response::error(401, QStringLiteral("请先登录"));
            authorFilter = viewer->id;
        } else if (!user.isEmpty()) {
            bool ok = false;
            authorFilter = user.toLongLong(&ok);
            if (!ok || authorFilter <= 0) return Response::error(400, QStringLiteral("用户不存在"));
        }
        Locked g(s->mutex());
        TopicStore& store = topicsOf(*s);
        // Pinned topics are set apart only in plain board views. In a search or an author's list
        // they stay among the others in date order, since they are ordinary hits there. A board
        // filter still counts as a plain view.
        const bool main = authorFilter == 0 && q.isEmpty();
        QList<QJsonObject> chosen, pinned;
        for (const QJsonObject& t : store.topics) {
            if (!board.isEmpty() && t.value("board").toString() != board) continue;
            if (authorFilter != 0 && authorId(t) != authorFilter) continue;
            if (!q.isEmpty() && !matches(t, q)) continue;
            // Tested before the pinned check, so pinning alone doesn't bring a topic into the
            // digest tab: of the two pinned seeds, only the one that also has the digest mark
            // shows there.
            if (tab == u"digest" && !t.value("digest").toBool()) continue;
            // A pinned topic leaves the paged list entirely: it isn't counted in "total" or
            // "pages", and it can't appear twice on page 1.
            if (main && t.value("pinned").toBool()) {
                pinned.append(t);
                continue;
            }
            chosen.append(t);
        }
        // Pinned topics aren't ranked, and equal scores stay newest first thanks to the stable
        // sort. A tab name other than "hot" or "digest" behaves like "new".
        if (tab == u"hot")
            std::stable_sort(chosen.begin(), chosen.end(),
                             [](const QJsonObject& a, const QJsonObject& b) { return heat(a) > heat(b); });
        // Cut after sorting, so on the hot tab guests see the ten hottest topics, not the ten
        // newest reordered. "pages" and "total" below are computed from the shortened list.
        if (!viewer && chosen.size() > kGuestLimit) chosen = chosen.mid(0, kGuestLimit);
        // Rounds up: 40 topics give 59 / 20 = 2 pages and 41 give 60 / 20 = 3. An empty list still
        // reports one page.
        const int pages = std::max<int>(1, (int(chosen.size()) + kPerPage - 1) / kPerPage);
        QJsonArray items;
        // Past the last page mid() returns an empty list, so the answer is an empty page rather
        // than an error.
        for (const QJsonObject& t : chosen.mid((page - 1) * kPerPage, kPerPage))
            items.append(listed(*s, t, viewer, fullText));
        QJsonObject answer{{"items", items}, {"pages", pages}, {"total", int(chosen.size())}};
        // Later pages leave the "pinned" key out, so a client that appends pages doesn't receive
        // these topics again.
        if (page == 1) {
            QJsonArray pins;
            for (const QJsonObject& t : pinned) pins.append(listed(*s, t, viewer, fullText));
            answer.insert("pinned", pins);
        }
        return Response::json(withSite(answer, r));
    });

    server.demoRoute("GET", "/topics/([0-9]+)", [s](const Request& r) {
        // Signing in is optional here. Members get the text uncut however long it is, and reading
        // doesn't count as a view; that is a request of its own.
        const auto viewer = s->userOf(r);
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            QJsonObject t = topicFor(*s, store.topics.at(i), viewer);
            if (!viewer) {
                // Guests read only the beginning.
                const QString content = t.value("content").toString();
                if (content.size() > kGuestCut) {
                    t.insert("content", content.left(kGuestCut));
                    t.insert("more", true);
                    t.insert("guest_locked", true);
                }
            }
            return Response::json(withSite(t, r));
        });
    });

    server.demoRoute("POST", "/topics/([0-9]+)/like", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            // A reference into the store, so the insert below changes the stored topic itself and
            // not a copy.
            QJsonObject& t = store.topics[i];
            const QString key = likeKey(me->id, t.value("id").toInteger());
            // One route both likes and unlikes: the set of keys remembers who liked what, and a
            // second request from the same user takes the like back.
            const bool liked = !store.likes.contains(key);
            if (liked)
                store.likes.insert(key);
            else
                store.likes.remove(key);
            // The seeded counts have no keys behind them, so the number is moved by one instead of
            // being taken from the set's size. The floor keeps it from going below 0.
            const int likes = std::max(0, t.value("likes").toInt() + (liked ? 1 : -1));
            t.insert("likes", likes);
            const qint64 author = t.value("author").toObject().value("id").toInteger();
            // Only a new like of someone else's topic is announced; taking one back or liking your
            // own is silent. Liking again after an unlike sends another notice.
            if (liked && author != me->id) {
                const QString who = me->displayName.isEmpty() ? me->name : me->displayName;
                addNotice(*s, author,
                          QJsonObject{{"type", "like"},
                                      {"title", who + QStringLiteral(" 赞了你的帖子")},
                                      {"sub", t.value("title")},
                                      {"avatar", me->avatar},
                                      {"topic_id", t.value("id")}});
            }
            return Response::json(QJsonObject{{"liked", liked}, {"likes", likes}});
        });
    });

    // Needs no account and remembers no viewer, so each request adds one, also when the same
    // person repeats it.
    server.demoRoute("POST", "/topics/([0-9]+)/view", [s](const Request& r) {
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            QJsonObject& t = store.topics[i];
            t.insert("views", t.value("views").toInt() + 1);
            return Response::json(QJsonObject{{"views", t.value("views")}});
        });
    });

    server.demoRoute("POST", "/topics/([0-9]+)/mod", [s](const Request& r) {
        const auto admin = s->requireAdmin(r);
        if (!admin) return admin.denial;
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            const QJsonObject body = r.json().toObject();
            QJsonObject& t = store.topics[i];
            for (const char* mark : {"pin", "digest"}) {
                // A mark missing from the body keeps its value, so pinning and the digest mark can
                // be changed separately.
                if (!body.contains(QLatin1String(mark))) continue;
                // The request says "pin" while the topic stores "pinned". Only the number 1 sets a
                // mark; toInt() gives 0 for a string or a JSON true, which clears it.
                t.insert(QLatin1String(mark) == u"pin" ? "pinned" : "digest",
                         body.value(QLatin1String(mark)).toInt() == 1);
            }
            return Response::json(QJsonObject{{"ok", true}});
        });
    });

    server.demoRoute("POST", "/topics/([0-9]+)/report", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        // Checked before the topic is looked up, so an empty reason gets a 400 even when the topic
        // doesn't exist.
        const QString reason = r.json().toObject().value("reason").toString().trimmed();
        if (reason.isEmpty()) return Response::error(400, QStringLiteral("请选择举报原因"));
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            const qint64 id = r.captures.value(0).toLongLong();
            // The title is copied into the report, so it still says what was reported after the
            // topic has been renamed or deleted. Repeated reports by one user are kept as separate
            // entries.
            store.reports.append(QJsonObject{{"topic_id", id},
                                             {"title", store.topics.at(i).value("title")},
                                             {"reason", reason.left(200)},
                                             {"reporter", me->id},
                                             {"date", stamp(0)}});
            return Response::json(QJsonObject{{"ok", true}});
        });
    });

    // An edit: the author or a moderator; only a moderator moves a topic to another board.
    server.demoRoute("POST", "/topics/([0-9]+)", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            QJsonObject& t = store.topics[i];
            // Runs under the lock on the stored topic, so ownership is checked against the record
            // that is about to change.
            if (authorId(t) != me->id && !me->admin)
                return Response::error(403, QStringLiteral("只能编辑自己的帖子"));
            const QJsonObject body = r.json().toObject();
            const QString title = body.value("title").toString().trimmed();
            if (title.size() < 2) return Response::error(400, QStringLiteral("标题至少 2 个字"));
            // A title above 80 characters is shortened without an error; only one below 2 is
            // refused.
            t.insert("title", title.left(80));
            // The body is taken as the complete new text, not as a set of changes: leaving out
            // "content" or "images" empties them. Counters, marks, author and date aren't touched.
            t.insert("content", body.value("content").toString().trimmed());
            QJsonArray images;
            for (const QJsonValue& v : body.value("images").toArray())
                if (v.isString() && !v.toString().trimmed().isEmpty()) images.append(v.toString().trimmed());
            t.insert("images", images);
            if (body.contains("board")) {
                // Judged by the key's presence, not by comparing boards, so an author's client has
                // to leave "board" out even when it is unchanged.
                if (!me->admin) return Response::error(403, QStringLiteral("只有版主可以移动帖子"));
                t.insert("board", body.value("board").toString().trimmed());
            }
            return Response::json(withSite(topicFor(*s, t, me.user), r));
        });
    });

    server.demoRoute("DELETE", "/topics/([0-9]+)", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            if (authorId(store.topics.at(i)) != me->id && !me->admin)
                return Response::error(403, QStringLiteral("只能删除自己的帖子"));
            // Removes only the topic record. Its comments and likes stay under the old id, where
            // the routes here no longer reach them because onTopic answers 404 first.
            store.topics.removeAt(i);
            return Response::json(QJsonObject{{"ok", true}});
        });
    });

    server.demoRoute("GET", "/topics/([0-9]+)/comments", [s](const Request& r) {
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            QJsonArray items;
            // value() hands out a copy and, unlike operator[], doesn't add an empty list for a
            // topic without comments. The thread goes out flat and oldest first, with "parent"
            // linking the replies, and always as one page.
            for (const QJsonObject& c : store.comments.value(store.topics.at(i).value("id").toInteger()))
                items.append(c);
            return Response::json(withSite(QJsonObject{{"items", items}, {"pages", 1}}, r));
        });
    });

    server.demoRoute("POST", "/topics/([0-9]+)/comments", [s](const Request& r) {
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        const QString content = body.value("content").toString().trimmed();
        // Both length checks use the trimmed text and need no store, so they come before the lock.
        if (content.size() < 1) return Response::error(400, QStringLiteral("说点什么再发吧"));
        if (content.size() > 1000) return Response::error(400, QStringLiteral("回复最多 1000 个字"));
        return onTopic(*s, r, [&](TopicStore& store, int i) {
            QJsonObject& t = store.topics[i];
            QList<QJsonObject>& list = store.comments[t.value("id").toInteger()];
            const qint64 parent = body.value("parent").toInteger();
            // Parent 0, also the result of a missing key, is a comment on the topic itself. Any
            // other value must name a comment of this same topic, so a reply can't hang on another
            // thread.
            if (parent != 0 && std::none_of(list.begin(), list.end(), [parent](const QJsonObject& c) {
                    return c.value("id").toInteger() == parent;
                }))
                return Response::error(404, QStringLiteral("要回复的评论不存在"));
            // The id is drawn only after the checks have passed, so a refused reply uses up no
            // number.
            const QJsonObject c{{"id", store.nextComment++},
                                {"parent", parent},
                                {"user_id", me->id},
                                {"author", me->displayName.isEmpty() ? me->name : me->displayName},
                                {"avatar", me->avatar},
                                {"is_admin", me->admin},
                                {"content", content},
                                {"date", QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss")}};
            list.append(c);
            // Taken from the list instead of adding one, which ties the counter, and with it the
            // topic's heat, to the comments that really exist.
            t.insert("comments", int(list.size()));
            return Response::json(c);
        });
    });

    // Adds to whatever "topics" already holds, so a count put there by another provider is kept.
    // The comparison contributes 1 or 0 per topic.
    st.addStatsProvider([s](qint64 userId, QJsonObject& stats) {
        Locked g(s->mutex());
        int n = 0;
        for (const QJsonObject& t : topicsOf(*s).topics) n += authorId(t) == userId;
        stats.insert("topics", stats.value("topics").toInt() + n);
    });
});

}  // namespace

// Belongs at the very end, on the finished answer. Storing its result would fix one client's host
// into the data.
QJsonValue withSite(const QJsonValue& value, const Request& request) {
    return withOrigin(value, site(request));
}

// The first caller fills the store; later ones get the same object. The lock taken here ends on
// return, so whoever uses the reference must hold the lock for as long as they do.
TopicStore& topicsOf(DemoState& st) {
    Locked g(st.mutex());
    TopicStore& store = *st.area<TopicStore>(QStringLiteral("topics"));
    if (!store.seeded) seed(st, store);
    return store;
}

QJsonObject addTopic(DemoState& st, const User& who, QJsonObject topic) {
    Locked g(st.mutex());
    TopicStore& store = topicsOf(st);
    // Id, author and date are always set here and replace any the caller passed, so a topic can't
    // be stored under another name or time.
    topic.insert("id", store.nextId++);
    topic.insert("author", QJsonObject{{"id", who.id},
                                       {"name", who.displayName.isEmpty() ? who.name : who.displayName},
                                       {"avatar", who.avatar},
                                       {"is_admin", who.admin}});
    topic.insert("date", QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss"));
    // Only gaps are filled, which lets a caller bring its own counters, and later code finds
    // numbers in any case.
    for (const char* zero : {"likes", "comments", "views"})
        if (!topic.contains(QLatin1String(zero))) topic.insert(QLatin1String(zero), 0);
    if (!topic.contains("images")) topic.insert("images", QJsonArray());
    // New topics go to the front, which keeps the list newest first without sorting again.
    store.topics.prepend(topic);
    // The answer is a decorated copy; what a caller adds to it, such as "pending", doesn't reach
    // the store.
    return topicFor(st, topic, who);
}

QJsonObject topicFor(DemoState& st, const QJsonObject& topic, const std::optional<User>& viewer) {
    Locked g(st.mutex());
    // The fields below depend on the viewer or derive from others, so they go on a copy and are
    // worked out anew for each answer. Stored, one user's "liked" or "mine" would show up for
    // everybody.
    QJsonObject out = topic;
    const qint64 id = topic.value("id").toInteger();
    const QString board = topic.value("board").toString();
    // Derived from the board key at this point, so moving a topic to another board needs no second
    // update.
    out.insert("board_name", QString::fromUtf8(boardName(board)));
    out.insert("url", QStringLiteral("{site}/?p=%1").arg(id));
    out.insert("track_visible", true);
    // The viewer is tested first, so for guests the likes aren't consulted and the id isn't read
    // from an empty optional; they get false here and for the two rights below.
    out.insert("liked", viewer && topicsOf(st).likes.contains(likeKey(viewer->id, id)));
    out.insert("mine", viewer && authorId(topic) == viewer->id);
    // Tells the client which controls to offer. The routes check the rights again themselves and
    // don't depend on this flag.
    out.insert("can_mod", viewer && viewer->admin);
    return out;
}

}  // namespace dev
