// The store's articles: guides and stories with an HTML body, paged for the list, whole for
// the reading page, the newest six on the home page. Covers and the pictures inside the
// bodies are drawn here, once per address.
#include "demo/catalog.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <mutex>

namespace dev {

namespace {

// Both the records and withHost depend on this exact text. coverUrl, pictureUrl and card put it in
// front of their paths, and withHost searches the finished answer for it. The body of article 3421
// spells the same address out inside a link, so a change here has to be made there too, or that
// link no longer matches the search and keeps the old host.
constexpr const char* kSite = "http://127.0.0.1:8787";

// A plain aggregate, filled by position in kArticles, so a new field or a new order means touching
// every record. The pointers refer to string literals and stay valid for the whole run.
struct Article {
    int id;
    const char* title;
    const char* summary;
    const char* author;
    int minutes;  // 0: the record has none
    // Sent out as written. Nothing sorts by it: the order of the list and the choice for the home
    // page come from the position in kArticles, so a new record must be placed by hand where its
    // date belongs. The ids don't follow the dates (301 stands between 3410 and 3402).
    const char* date;
    // A hue in degrees for QColor::fromHsv, so 0 to 359. drawCover uses it unchanged, while
    // drawPicture shifts it and wraps the sum.
    int hue;
    // HTML in a raw string, so quotes and line breaks stand as they are. full() replaces only the
    // markers for N = 1 and N = 2.
    const char* body;  // "{img:N}" stands for the article's N-th picture
};

// Newest first.
const Article kArticles[] = {
    {3421, "GitHub资源下载攻略", "发布页里一长串文件看花了眼？教你三步认出适合自己电脑的那一个。",
     "Brivane 编辑部", 6, "2025-12-20 09:30:00", 212, R"(
<p>在 GitHub 上下载软件，最让新手头疼的就是项目的「Releases」发布页：同一个版本下面往往挂着十几个文件，名字又长又像。其实只要认准三个线索——<strong>系统</strong>、<strong>架构</strong>和<strong>文件类型</strong>，就能很快找到属于你的那一个。</p>
<h2>第一步：看系统</h2>
<p>文件名里通常带着系统的名字或缩写：</p>
<ul>
<li><strong>Windows</strong>：win、windows、win64，文件多以 <code>.exe</code>、<code>.msi</code> 或 <code>.zip</code> 结尾；</li>
<li><strong>macOS</strong>：mac、macos、darwin、osx，常见 <code>.dmg</code> 和 <code>.pkg</code>；</li>
<li><strong>Linux</strong>：linux，常见 <code>.AppImage</code>、<code>.deb</code>、<code>.rpm</code> 和 <code>.tar.gz</code>；</li>
<li><strong>安卓</strong>：android，几乎都是 <code>.apk</code>。</li>
</ul>
{img:1}
<h2>第二步：看架构</h2>
<p>架构说的是电脑的处理器类型。绝大多数 Windows 电脑是 <strong>x64</strong>（也写作 amd64、x86_64）；新款的苹果电脑和部分轻薄本是 <strong>arm64</strong>（也写作 aarch64）；带 x86、i386、win32 字样的是给很老的 32 位系统准备的，一般用不上。</p>
<p>拿不准的话，可以在 Windows 的「设置 → 系统 → 系统信息」里查看「系统类型」，一眼就能看到。</p>
<h2>第三步：看文件类型</h2>
<ol>
<li><strong>安装包</strong>（setup、installer、.msi）：双击安装，会出现在开始菜单里，最省心；</li>
<li><strong>便携版</strong>（portable、.zip）：解压就能用，不写注册表，适合放在 U 盘里随身带；</li>
<li><strong>源代码</strong>（Source code）：给开发者自己编译用的，普通用户不要下。</li>
</ol>
{img:2}
<h3>还是拿不准？</h3>
<p>在 Brivane开源集 里点「下载」时，我们已经替你做了这件事：适合本机的那个文件会排在最前面，并标上「适合本机」。如果官方下载太慢，还可以在<a href="http://127.0.0.1:8787/archives/3402">「下载加速」</a>里挑一条更快的线路。</p>
<blockquote>小提示：下载完成后，杀毒软件偶尔会对没有签名的开源软件报警。先到项目主页确认下载地址是官方的，再放心使用。</blockquote>
)"},
    {3410, "2025 年度开源软件精选：这 12 款值得一直留在电脑里",
     "从播放器到笔记，从截图到密码管理，我们把一年里被装得最多、口碑最好的开源软件挑了出来。", "阿泽", 9,
     "2025-12-19 10:00:00", 28, R"(
<p>又到年底，我们翻了翻这一年的下载榜和评论区，挑出 12 款「装上就不想卸」的开源软件。它们有一个共同点：<strong>免费、没有广告、更新勤快</strong>，而且都有一群热心的维护者。</p>
{img:1}
<h2>影音娱乐</h2>
<p><strong>VLC media player</strong> 依然是万能播放器的代名词，几乎什么格式都能直接播；想要更现代的界面，可以试试 <strong>mpv</strong> 的各种前端。<strong>OBS Studio</strong> 则是录屏和直播的首选，游戏主播和网课老师都离不开它。</p>
<h2>办公学习</h2>
<ul>
<li><strong>LibreOffice</strong>：完整的办公套件，打开 Word、Excel、PPT 文档毫无压力；</li>
<li><strong>Obsidian 的开源替代 Logseq</strong>：双链笔记，适合喜欢整理知识的你；</li>
<li><strong>Zotero</strong>：写论文必备的文献管理工具。</li>
</ul>
<h2>效率工具</h2>
<p><strong>PowerToys</strong> 给 Windows 补上了一大堆好用的小功能：窗口分区、批量重命名、取色器……<strong>Everything</strong> 虽然不是开源软件，但它的开源替代 <strong>fsearch</strong> 在 Linux 上同样快得惊人。截图推荐 <strong>ShareX</strong> 和 <strong>Flameshot</strong>，标注、贴图、长截图一应俱全。</p>
{img:2}
<h2>安全与隐私</h2>
<p>密码管理器 <strong>KeePassXC</strong> 把所有密码加密保存在你自己的电脑上；<strong>Bitwarden</strong> 则可以在手机和电脑之间同步。两者都经过了公开的安全审计。</p>
<h3>写在最后</h3>
<p>开源软件的背后是无数志愿者的业余时间。如果某个软件帮到了你，不妨去项目主页点一个 Star，或者在 Brivane开源集 的评论区留下你的使用体验——这对维护者来说是最好的鼓励。</p>
)"},
    {301, "新手指南：怎么判断一个开源软件靠不靠谱", "看星标、看更新时间、看发布包，三步就够。",
     "Brivane 编辑部", 4, "2025-12-18 05:00:00", 200, R"(
<p>开源软件千千万，质量参差不齐。怎么一眼看出一个项目值不值得装？记住下面三步。</p>
<h2>看星标</h2>
<p>Star（星标）数量代表有多少人关注这个项目。几千颗星以上的项目，通常已经被大量用户验证过。当然，星标少不代表不好，新项目也可能是宝藏。</p>
{img:1}
<h2>看更新时间</h2>
<p>打开项目主页，看看最近一次提交和最近一次发布是什么时候。一年以上没有动静的项目，遇到问题可能就没人修了。</p>
<h2>看发布包</h2>
<ul>
<li>有没有给你的系统准备好现成的安装包；</li>
<li>发布说明写得是否清楚；</li>
<li>Issues 里的问题有没有人回复。</li>
</ul>
<p>这三步都过关的项目，基本可以放心使用。Brivane开源集 上架的软件也都经过了这样的筛选。</p>
)"},
    {3402, "下载太慢怎么办？一文看懂「下载加速」和线路测速",
     "同一个文件，换条线路可能快十倍。带你了解加速线路是怎么工作的。", "Brivane 编辑部", 5,
     "2025-12-17 08:00:00", 160, R"(
<p>很多开源软件的安装包放在 GitHub 上，而 GitHub 的下载服务器在国内访问时快时慢。Brivane开源集 的「下载加速」会把同一个文件交给多条镜像线路，测一测哪条最快，再用最快的那条帮你下载。</p>
<h2>线路是什么</h2>
<p>一条线路就是一个镜像服务器：它替你去 GitHub 取文件，再转发给你。不同线路所在的机房、网络运营商都不一样，所以在不同的时间、不同的地区，速度差别会很大。</p>
{img:1}
<h2>测速是怎么进行的</h2>
<ol>
<li>每条线路只下载文件开头的一小段（32 KB），记下用了多长时间；</li>
<li>测不通、返回网页而不是文件的线路会被剔除；</li>
<li>剩下的线路按速度排序，最快的标上「推荐」。</li>
</ol>
<p>测速结果会保存 6 个小时，这期间再下载同一个文件就不用重新测了。</p>
<h2>几个常见问题</h2>
<h3>线路安全吗？</h3>
<p>线路只负责搬运文件，不会改动内容。下载完成后，Brivane开源集 还会检查文件大小和格式，发现不对劲会提醒你重新下载。</p>
<h3>所有线路都很慢？</h3>
<p>可以稍后再试，或者换用网盘下载。部分热门软件我们也准备了网盘链接。</p>
{img:2}
)"},
    {3395, "第一次用 Linux？从这五个问题开始", "装哪个发行版、软件去哪里装、游戏能不能玩……写给想尝鲜的你。",
     "程序员老王", 8, "2025-12-16 19:20:00", 290, R"(
<p>越来越多的人开始在旧电脑上装 Linux：免费、轻快、不用担心盗版。但第一次接触难免一头雾水。我们把评论区里被问得最多的五个问题整理成了这篇文章。</p>
<h2>1. 装哪个发行版？</h2>
<p>新手推荐 <strong>Linux Mint</strong> 或 <strong>Ubuntu</strong>：界面和 Windows 相近，遇到问题网上的答案也最多。喜欢折腾的话，可以以后再试 Fedora、Arch 等。</p>
{img:1}
<h2>2. 软件去哪里装？</h2>
<p>Linux 有自己的「应用商店」——软件中心，大部分常用软件都能一键安装。另外还有几种通用格式：</p>
<ul>
<li><strong>AppImage</strong>：下载后加上可执行权限就能运行，像 Windows 的便携版；</li>
<li><strong>Flatpak</strong>：在 Flathub 上能找到几千款软件，自动更新；</li>
<li><strong>deb / rpm</strong>：分别对应 Ubuntu 系和 Fedora 系的安装包。</li>
</ul>
<h2>3. 能玩游戏吗？</h2>
<p>借助 Steam 的 Proton 兼容层，如今大部分 Windows 游戏都能在 Linux 上运行。可以先到 ProtonDB 查一查你想玩的游戏评价如何。</p>
<h2>4. 微信、QQ 怎么办？</h2>
<p>QQ 和微信都已推出官方的 Linux 版，日常聊天没有问题。</p>
<h2>5. 装坏了怎么办？</h2>
<p>先用 U 盘「试用模式」体验，满意了再安装。重要文件记得提前备份。</p>
{img:2}
)"},
    {302, "用 Ollama 在自己电脑上跑大模型", "不需要显卡也能体验本地 AI。", "小蓝鲸", 7, "2025-12-14 07:00:00",
     140, R"(
<p>想体验 AI 聊天，又不想把对话交给别人的服务器？<strong>Ollama</strong> 可以让你在自己的电脑上运行开源大模型，一行命令就能开始。</p>
<h2>准备工作</h2>
<ul>
<li>内存：8 GB 能跑小模型，16 GB 以上更流畅；</li>
<li>显卡：不是必须的，有独立显卡会快很多；</li>
<li>硬盘：每个模型需要几 GB 的空间。</li>
</ul>
{img:1}
<h2>安装与运行</h2>
<ol>
<li>在 Brivane开源集 搜索「Ollama」，下载适合本机的安装包并安装；</li>
<li>打开终端，输入 <code>ollama run qwen2.5</code>，第一次会自动下载模型；</li>
<li>下载完成后直接在终端里和它对话。</li>
</ol>
<h2>想要图形界面？</h2>
<p>可以搭配 <strong>Open WebUI</strong> 或 <strong>Chatbox</strong> 等开源前端，用起来就像网页版的 AI 聊天一样。</p>
{img:2}
<p>本地模型的回答质量取决于模型大小和你的电脑配置，但胜在隐私和离线可用。不妨试试看！</p>
)"},
    {3380, "OBS 录屏入门：十分钟录出清晰的网课视频", "场景、来源、输出设置一次讲清，老师和学生都能用得上。",
     "Kiki", 0, "2025-12-12 21:00:00", 350, R"(
<p><strong>OBS Studio</strong> 是完全免费的开源录屏软件。第一次打开时满屏的按钮可能让人犯怵，其实录网课只需要弄明白两个概念：<strong>场景</strong>和<strong>来源</strong>。</p>
<h2>场景和来源</h2>
<p>场景就像一张画布，来源是你往画布上放的东西：屏幕、窗口、摄像头、图片、文字……一个场景可以放很多来源，还能调整它们的位置和大小。</p>
{img:1}
<h2>推荐设置</h2>
<ul>
<li>输出分辨率：1920×1080；</li>
<li>帧率：30 帧就够用，录游戏再选 60；</li>
<li>录像格式：选 mkv，万一软件崩溃视频也不会损坏，录完再「封装」成 mp4。</li>
</ul>
<h2>小技巧</h2>
<p>在「设置 → 热键」里给开始和停止录制绑定快捷键，录课时就不用来回切窗口了。麦克风杂音大？给音频来源加一个「噪声抑制」滤镜，效果立竿见影。</p>
)"},
    {3371, "密码太多记不住？试试开源密码管理器", "一个主密码管住所有账号，还能自动生成高强度密码。",
     "开源爱好者", 6, "2025-12-10 12:00:00", 110, R"(
<p>所有网站用同一个密码，是最常见也最危险的习惯：一个网站泄露，所有账号都跟着遭殃。密码管理器可以帮你给每个网站生成不同的强密码，而你只需要记住一个主密码。</p>
<h2>两款值得信赖的开源选择</h2>
<h3>KeePassXC</h3>
<p>密码库是一个加密文件，保存在你自己的电脑上，不经过任何服务器。适合注重隐私、愿意自己备份的人。</p>
<h3>Bitwarden</h3>
<p>支持电脑、手机、浏览器之间自动同步，免费版就很够用；愿意折腾的话，还可以把服务器搭在自己家里。</p>
{img:1}
<h2>开始使用</h2>
<ol>
<li>设置一个足够长、只有你知道的主密码（可以是一句话）；</li>
<li>从浏览器里导入已保存的密码；</li>
<li>以后注册新账号时，让它替你生成密码。</li>
</ol>
<p>别忘了开启两步验证，给重要账号再加一把锁。</p>
)"},
    {3365, "给旧电脑续命：五款轻量又好用的开源软件", "老笔记本开机慢、软件卡？换上这些轻量替代品。", "阿泽",
     5, "2025-12-08 18:40:00", 60, R"(
<p>电脑用了五六年，开个浏览器都要等半天？与其换新，不如先把「重量级」软件换成轻量的开源替代品。</p>
<ul>
<li><strong>SumatraPDF</strong>：只有几 MB 的 PDF 阅读器，打开大文件也不卡；</li>
<li><strong>Notepad++</strong>：轻快的文本编辑器，代替臃肿的编辑器；</li>
<li><strong>7-Zip</strong>：压缩解压全能，没有广告弹窗；</li>
<li><strong>mpv</strong>：极简播放器，老电脑播 4K 也流畅；</li>
<li><strong>Thunderbird</strong>：邮件客户端，比网页邮箱更省资源。</li>
</ul>
{img:1}
<p>另外，关掉不需要的开机启动项、把机械硬盘换成固态硬盘，都是花小钱办大事的好办法。</p>
)"},
    {3352, "开源是什么？写给普通用户的十分钟科普", "免费就是开源吗？开源软件安全吗？一次说明白。",
     "Brivane 编辑部", 10, "2025-12-05 09:00:00", 250, R"(
<p>「开源」指的是软件的源代码公开，任何人都可以查看、学习、修改，并在遵守许可证的前提下再分发。</p>
<h2>开源等于免费吗？</h2>
<p>大部分开源软件可以免费使用，但开源强调的是<strong>自由</strong>而不只是价格：你可以知道软件在做什么，也可以在作者不再维护时接手它。</p>
{img:1}
<h2>开源软件安全吗？</h2>
<p>源代码公开意味着全世界的开发者都能帮忙检查问题，知名项目的漏洞往往修得很快。但这不代表可以随便下载——一定要从官方渠道获取安装包。</p>
<h2>常见的开源许可证</h2>
<ul>
<li><strong>MIT</strong>、<strong>Apache 2.0</strong>：宽松，几乎可以随意使用；</li>
<li><strong>GPL</strong>：修改后再发布，也必须开源；</li>
<li><strong>AGPL</strong>：连通过网络提供服务，也要公开源码。</li>
</ul>
<h2>我能为开源做什么？</h2>
<p>不会写代码也没关系：报告问题、改进文档、帮忙翻译、给项目点 Star、向身边的人推荐，都是对开源的贡献。</p>
{img:2}
)"},
    {3340, "截图工具横评：ShareX、Flameshot 与 Snipaste 怎么选",
     "标注、贴图、长截图、录 GIF……三款热门截图工具对比。", "Kiki", 7, "2025-12-02 15:30:00", 320, R"(
<p>截图是每天都要用的小功能，系统自带的截图往往不够用。我们试用了三款热门工具，结论先放在前面：<strong>Windows 用户首选 ShareX，跨平台选 Flameshot。</strong></p>
<h2>ShareX</h2>
<p>功能多到让人眼花：滚动长截图、录屏录 GIF、文字识别、自动上传……适合愿意花点时间配置的用户。</p>
{img:1}
<h2>Flameshot</h2>
<p>界面简洁，截图后直接在画面上标注，Windows、macOS、Linux 都能用。</p>
<h2>Snipaste</h2>
<p>「贴图」功能非常好用，可以把截图钉在屏幕上当参考。不过它并不开源，这里只作对比。</p>
<table border="1" cellpadding="6">
<tr><th>功能</th><th>ShareX</th><th>Flameshot</th></tr>
<tr><td>长截图</td><td>支持</td><td>不支持</td></tr>
<tr><td>录 GIF</td><td>支持</td><td>不支持</td></tr>
<tr><td>跨平台</td><td>仅 Windows</td><td>全平台</td></tr>
</table>
)"},
    {3331, "从零开始搭一个家庭相册：Immich 上手记", "手机照片自动备份到家里的电脑，体验不输商业云相册。",
     "程序员老王", 12, "2025-11-28 20:10:00", 180, R"(
<p>手机里几万张照片，云相册空间又不够？<strong>Immich</strong> 是一个可以自己搭建的开源相册，功能对标商业云相册：自动备份、人脸识别、按地点浏览、分享给家人。</p>
<h2>需要准备什么</h2>
<ul>
<li>一台常开的电脑或 NAS（旧电脑也行）；</li>
<li>足够大的硬盘；</li>
<li>会一点点命令行（照着文档复制粘贴即可）。</li>
</ul>
{img:1}
<h2>安装步骤</h2>
<ol>
<li>安装 Docker；</li>
<li>下载官方提供的配置文件，改好照片的存放目录；</li>
<li>运行一条命令启动服务，在浏览器里打开管理页面；</li>
<li>手机上安装 Immich 客户端，登录后打开自动备份。</li>
</ol>
<h2>用了一个月的感受</h2>
<p>备份速度很快，搜索「海边」「猫」都能找到对应的照片。唯一要注意的是<strong>一定要做好硬盘备份</strong>——自己的数据，自己负责。</p>
{img:2}
)"},
    {3322, "开源字体推荐：写文档、做海报都好看", "思源黑体、霞鹜文楷、得意黑……免费商用的中文字体清单。",
     "小蓝鲸", 4, "2025-11-24 11:00:00", 20, R"(
<p>做 PPT、海报时找不到免费可商用的中文字体？下面这些开源字体都可以放心使用。</p>
<ul>
<li><strong>思源黑体 / 思源宋体</strong>：字重齐全，正文、标题都合适；</li>
<li><strong>霞鹜文楷</strong>：温润的楷体风格，适合读书笔记和长文排版；</li>
<li><strong>得意黑</strong>：有个性的斜体黑体，做标题很抢眼。</li>
</ul>
{img:1}
<p>安装方法很简单：下载字体文件后双击，点「安装」即可。</p>
)"},
    {3310, "浏览器也能很清爽：三款开源浏览器上手对比",
     "Firefox、Brave、Ungoogled Chromium，隐私和速度怎么取舍。", "开源爱好者", 6, "2025-11-20 16:45:00", 10,
     R"(
<p>浏览器是我们用得最多的软件，也是收集数据最多的软件。这三款开源浏览器各有侧重：</p>
<h2>Firefox</h2>
<p>老牌开源浏览器，扩展丰富，同步功能完善，隐私保护默认开启。</p>
<h2>Brave</h2>
<p>基于 Chromium，自带广告拦截，打开网页明显更快。</p>
<h2>Ungoogled Chromium</h2>
<p>去掉了所有与谷歌服务相关的部分，适合对隐私要求很高的用户，不过更新需要自己留意。</p>
{img:1}
)"},
};

// The path has to fit the "/covers/" route registered at the end of the file, which reads the id
// back out of it.
QString coverUrl(int id) {
    return QString::fromLatin1(kSite) + QStringLiteral("/covers/%1.png").arg(id);
}

// The id comes first and the picture number second, and serve reads its captures in that order.
// Picture 2 of article 3421 gets "/article-img/3421-2.png".
QString pictureUrl(int id, int n) {
    return QString::fromLatin1(kSite) + QStringLiteral("/article-img/%1-%2.png").arg(id).arg(n);
}

// Builds the short record shared by the list, the home page and, through full(), the reading page,
// so a key added here shows up in all three. The Chinese texts need fromUtf8; the address and the
// date are plain ASCII, for which fromLatin1 is enough.
QJsonObject card(const Article& a) {
    QJsonObject o{{"id", a.id},
                  {"title", QString::fromUtf8(a.title)},
                  {"summary", QString::fromUtf8(a.summary)},
                  {"cover", coverUrl(a.id)},
                  {"date", QString::fromLatin1(a.date)},
                  {"url", QString::fromLatin1(kSite) + QStringLiteral("/archives/%1").arg(a.id)},
                  {"author", QString::fromUtf8(a.author)}};
    // The key is left out rather than sent as 0, as with article 3380, so a reader of the record
    // has to cope with its absence.
    if (a.minutes > 0) o.insert("minutes", a.minutes);
    return o;
}

// The card plus the whole body under "content". The picture markers become img tags here, at
// request time, so the table itself stays free of picture addresses.
QJsonObject full(const Article& a) {
    QJsonObject o = card(a);
    // Each raw string starts with a line break right after its opening bracket and ends with one;
    // trimming takes both off.
    QString body = QString::fromUtf8(a.body).trimmed();
    // A marker that the body doesn't have is simply not found, so articles with one picture need
    // no special case. A third picture would need a higher limit here, or "{img:3}" would appear
    // as text.
    for (int n = 1; n <= 2; ++n)
        body.replace(QStringLiteral("{img:%1}").arg(n),
                     QStringLiteral("<p><img src=\"%1\"/></p>").arg(pictureUrl(a.id, n)));
    o.insert("content", body);
    return o;
}

// Returns a pointer into the static table, which callers may keep but don't own, or nullptr for an
// unknown id. The routes pass the result of toInt(), which is 0 when the digits don't fit an int;
// no article has id 0, so such a request ends as not found.
const Article* find(int id) {
    for (const Article& a : kArticles)
        if (a.id == id) return &a;
    return nullptr;
}

// The cover: the article's colour in a gradient with soft shapes and a mock page.
QImage drawCover(const Article& a) {
    const QSize size(960, 540);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Saturation and value are fixed and only the hue differs, so all covers have the same
    // strength of colour. The gradient runs from a lighter to a darker shade of it: darker(125)
    // divides the value by 1.25, taking 235 down to about 188.
    const QColor base = QColor::fromHsv(a.hue, 150, 235);
    QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base.darker(125));
    // A new QImage holds uninitialized pixels. This fill covers all of them and has to come before
    // the translucent shapes, which blend with what is already there.
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Both circles reach past the edges and are cut off by the image. This one has its centre at
    // (816, 54) with a radius of 260, so only part of it shows in the upper right corner.
    p.drawEllipse(QPointF(size.width() * 0.85, size.height() * 0.1), 260, 260);
    p.drawEllipse(QPointF(size.width() * 0.05, size.height() * 0.95), 200, 200);
    // A page with lines of text.
    const QRectF page(size.width() * 0.18, size.height() * 0.2, size.width() * 0.64, size.height() * 0.66);
    // The shadow is the page's own shape moved 10 right and 12 down. It must be drawn before the
    // page, which then covers all but the edge that sticks out.
    p.setBrush(QColor(20, 22, 28, 60));
    p.drawRoundedRect(page.translated(10, 12), 26, 26);
    p.setBrush(QColor(255, 253, 247));
    p.drawRoundedRect(page, 26, 26);
    p.setBrush(base);
    p.drawRoundedRect(QRectF(page.left() + 40, page.top() + 40, page.width() * 0.5, 34), 17, 17);
    p.setBrush(QColor(220, 224, 232));
    for (int i = 0; i < 5; ++i) {
        // The 80 is a margin of 40 on both sides. The page is 614.4 wide, so the five lines
        // measure 534.4, 474.4, 414.4, 534.4 and 474.4, which gives the ragged edge of real text.
        // The last one ends 296 below the top of the page, inside its height of 356.4.
        const double w = page.width() - 80 - (i % 3) * 60;
        p.drawRoundedRect(QRectF(page.left() + 40, page.top() + 110 + i * 42, w, 18), 9, 9);
    }
    return image;
}

// A picture inside the body: a mock screen with a highlighted step.
QImage drawPicture(const Article& a, int n) {
    const QSize size(1280, 720);
    QImage image(size, QImage::Format_RGB32);
    // Gives every pixel a value before painting starts, since the image is created uninitialized
    // and the shapes below leave gaps between them.
    image.fill(QColor(244, 246, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each picture number turns the hue by 40 degrees, so the pictures of one article differ from
    // each other and from the cover. The remainder keeps it in range: hue 350 with n = 2 gives
    // 430, which becomes 70.
    const QColor accent = QColor::fromHsv((a.hue + n * 40) % 360, 170, 220);
    p.setBrush(accent.darker(110));
    p.drawRect(QRectF(0, 0, size.width(), 70));
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(40 + i * 34, 35), 11, 11);
    for (int row = 0; row < 3; ++row) {
        const QRectF item(80, 130 + row * 180, size.width() - 160, 140);
        // The row whose index equals n % 3 is the highlighted one: picture 1 marks the middle row,
        // picture 2 the bottom one. The icon's brush below repeats the same test, so the two must
        // be changed together.
        p.setBrush(row == n % 3 ? accent.lighter(150) : QColor(255, 255, 255));
        p.drawRoundedRect(item, 22, 22);
        p.setBrush(row == n % 3 ? accent : QColor(210, 215, 224));
        p.drawRoundedRect(QRectF(item.left() + 30, item.top() + 30, 80, 80), 18, 18);
        p.setBrush(QColor(200, 205, 214));
        p.drawRoundedRect(QRectF(item.left() + 140, item.top() + 38, item.width() * 0.5, 22), 11, 11);
        p.drawRoundedRect(QRectF(item.left() + 140, item.top() + 80, item.width() * 0.3, 18), 9, 9);
    }
    return image;
}

// The finished PNG files, keyed by request path. Covers and body pictures share one map because
// their paths can't coincide. The mutex guards the map and has to be held for as long as an
// iterator into it is in use.
struct Pictures {
    std::mutex mutex;
    QMap<QString, QByteArray> byPath;
};

// The records name the demo's usual address; answers carry the one asked for.
Response withHost(Response answer, const Request& r) {
    const QString host = r.header("Host");
    if (!host.isEmpty() && host != QLatin1String("127.0.0.1:8787"))
        answer.body.replace(QByteArray(kSite), "http://" + host.toUtf8());
    return answer;
}

// A missing value, one that isn't a number or one too big for an int gives def, while a number
// outside the range is moved to the nearer limit: per_page=500 becomes 50, per_page=abc becomes
// 12. def is returned unchecked, and lo must not be greater than hi, as std::clamp requires.
int intQuery(const Request& r, const QString& key, int def, int lo, int hi) {
    bool ok = false;
    const int v = r.queryValue(key).toInt(&ok);
    return ok ? std::clamp(v, lo, hi) : def;
}

// Everything the articles offer is set up in this one function: the home page part, the list, the
// reading page and the two picture routes. The routes' handlers run later, once per request, so
// they capture what they need by value and take nothing from this function's locals by reference.
const DemoArea area("articles", [](DevServer& server, DemoState& st) {
    catalogOf(st).addHomePart([](QJsonObject& home) {
        QJsonArray newest;
        for (const Article& a : kArticles) {
            // Taking the first six gives the newest six only because the table is kept newest
            // first.
            if (newest.size() >= 6) break;
            newest.append(card(a));
        }
        home.insert("articles", newest);
    });
    server.demoRoute("GET", "/articles", [](const Request& r) {
        // The upper limits also keep the arithmetic below within an int: 100000 pages of 50 make
        // 5,000,000 at most.
        const int page = intQuery(r, "page", 1, 1, 100000);
        const int perPage = intQuery(r, "per_page", 12, 1, 50);
        const int count = int(std::size(kArticles));
        // Division rounded up: 14 articles at 12 per page give (14 + 11) / 12 = 2 pages. The max
        // keeps the answer at one page even if the table were empty.
        const int pages = std::max(1, (count + perPage - 1) / perPage);
        QJsonArray items;
        // Page 2 at 12 per page covers indexes 12 and 13, stopped by count. A page past the end
        // starts beyond count, so the loop never runs and the answer has an empty list with the
        // true totals, not an error.
        for (int i = (page - 1) * perPage; i < count && i < page * perPage; ++i)
            items.append(card(kArticles[i]));
        return withHost(Response::json(QJsonObject{{"items", items}, {"pages", pages}, {"total", count}}), r);
    });
    server.demoRoute("GET", "/articles/([0-9]+)", [](const Request& r) {
        const Article* a = find(r.captures.value(0).toInt());
        if (!a) return Response::error(404, QStringLiteral("文章不存在或已下线"));
        return withHost(Response::json(full(*a)), r);
    });
    // serve keeps its own copy of this handle, and both picture routes keep a copy of serve, so
    // they all work on the same map and mutex.
    auto pictures = st.area<Pictures>(QStringLiteral("article-pictures"));
    // Common handler of both picture routes; cover tells which drawing to make. The article is
    // looked up before the cache, so an unknown id is answered with 404 without taking the lock or
    // drawing anything.
    const auto serve = [pictures](const Request& r, bool cover) {
        const Article* a = find(r.captures.value(0).toInt());
        if (!a) return Response::error(404, QStringLiteral("没有这个图片"));
        // Held through drawing and encoding as well, so two requests for the same new picture
        // can't both draw it; the second waits and finds it stored. The price is that requests for
        // other pictures wait too.
        std::lock_guard g(pictures->mutex);
        auto it = pictures->byPath.find(r.path);
        // The path alone can serve as the key because it contains everything the drawing depends
        // on: the kind, the article and, for body pictures, the number. The second capture is read
        // only for body pictures, since the cover pattern has just one group.
        if (it == pictures->byPath.end())
            it = pictures->byPath.insert(
                r.path, pngBytes(cover ? drawCover(*a) : drawPicture(*a, r.captures.value(1).toInt())));
        Response answer = Response::text(*it, 200, "image/png");
        // Clients may reuse a picture for a day (86400 seconds), so a change to the drawing code
        // may not be visible at once in a browser that already has the old one.
        answer.withHeader("Cache-Control", "public, max-age=86400");
        return answer;
    };
    server.demoRouteRaw("GET", "/covers/([0-9]+)\\.png",
                        [serve](const Request& r) { return serve(r, true); });
    server.demoRouteRaw("GET", "/article-img/([0-9]+)-([0-9]+)\\.png",
                        [serve](const Request& r) { return serve(r, false); });
});

}  // namespace

}  // namespace dev
