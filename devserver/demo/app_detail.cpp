// The app detail page's backend: favourites per account, the release files of the
// projects' GitHub and Gitee pages, usage notices, more screenshots, and the
// administrator's release-data sync.
#include "demo/app_releases.h"
#include "demo/catalog.h"
#include "demo/favorites.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <vector>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

struct File {
    const char* name;
    // Size in units of 1048576 bytes, rounded as a download page would show it; sizeOf() makes a
    // byte count of it.
    double mb;
};

// Links an app to one published version. addRelease() turns it into the page's data, and
// appReleaseFileSize() finds the same files again from their download path.
struct Release {
    // The app's id in the catalogue; addRelease() compares it with the "id" of the detail.
    qint64 id;
    // Goes into the download path as it is. Neither it nor a file name may contain a slash, or
    // appReleaseFileSize() would count too many path parts.
    const char* tag;
    const char* date;  // published, UTC
    std::vector<File> files;
};

// Release files as the projects publish them.
const std::vector<Release>& githubReleases() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid. A row takes effect on a detail page only if the catalogue gives that app a
    // "repo"; see addRelease().
    static const std::vector<Release> table = {
        {1102,
         "31.0.1",
         "2025-01-10 19:22:05",
         {{"OBS-Studio-31.0.1-Windows-Installer.exe", 126.4},
          {"OBS-Studio-31.0.1-Windows.zip", 163.2},
          {"OBS-Studio-31.0.1-macOS-Apple.dmg", 151.7},
          {"OBS-Studio-31.0.1-macOS-Intel.dmg", 156.9},
          {"OBS-Studio-31.0.1-Ubuntu-24.04-x86_64.deb", 5.3},
          {"OBS-Studio-31.0.1-Sources.tar.gz", 80.6}}},
        {1110,
         "24.09",
         "2024-11-29 15:03:41",
         {{"7z2409-x64.exe", 1.57},
          {"7z2409-arm64.exe", 1.59},
          {"7z2409.exe", 1.31},
          {"7z2409-x64.msi", 1.88},
          {"7z2409-linux-x64.tar.xz", 1.53},
          {"7z2409-mac.tar.xz", 1.89}}},
        {1112,
         "v8.7.5",
         "2024-12-31 23:41:12",
         {{"npp.8.7.5.Installer.x64.exe", 5.86},
          {"npp.8.7.5.Installer.arm64.exe", 5.58},
          {"npp.8.7.5.Installer.exe", 5.07},
          {"npp.8.7.5.portable.x64.zip", 7.02},
          {"npp.8.7.5.checksums.sha256", 0.002}}},
        {1114,
         "v2.47.1.windows.1",
         "2024-11-25 16:11:08",
         {{"Git-2.47.1-64-bit.exe", 65.9},
          {"Git-2.47.1-arm64.exe", 60.1},
          {"PortableGit-2.47.1-64-bit.7z.exe", 59.0},
          {"MinGit-2.47.1-64-bit.zip", 40.8}}},
        {1115,
         "v0.87.1",
         "2024-12-17 18:30:55",
         {{"PowerToysSetup-0.87.1-x64.exe", 268.3},
          {"PowerToysSetup-0.87.1-arm64.exe", 262.7},
          {"PowerToysUserSetup-0.87.1-x64.exe", 267.9},
          {"PowerToysUserSetup-0.87.1-arm64.exe", 262.2}}},
        {1117,
         "v17.0.0",
         "2024-12-09 08:12:40",
         {{"ShareX-17.0.0-setup.exe", 8.9}, {"ShareX-17.0.0-portable.zip", 11.4}}},
        {1118,
         "v12.1.0",
         "2022-07-03 10:45:19",
         {{"Flameshot-12.1.0-win64.msi", 39.6},
          {"Flameshot-12.1.0-win64.zip", 41.7},
          {"Flameshot-12.1.0.dmg", 31.5},
          {"Flameshot-12.1.0.x86_64.AppImage", 43.9},
          {"flameshot-12.1.0-1.ubuntu-22.04.amd64.deb", 0.95}}},
        {1119,
         "2.7.9",
         "2024-06-18 03:14:26",
         {{"KeePassXC-2.7.9-Win64.msi", 40.1},
          {"KeePassXC-2.7.9-Win64.zip", 51.8},
          {"KeePassXC-2.7.9-x86_64.AppImage", 45.3},
          {"KeePassXC-2.7.9-arm64.dmg", 29.1},
          {"KeePassXC-2.7.9-x86_64.dmg", 30.4},
          {"KeePassXC-2.7.9-src.tar.xz", 8.2},
          {"KeePassXC-2.7.9-Win64.msi.DIGEST", 0.001}}},
        {1122,
         "release-5.0.3",
         "2024-12-15 11:58:02",
         {{"qbittorrent_5.0.3_x64_setup.exe", 36.7},
          {"qbittorrent_5.0.3_lt20_x64_setup.exe", 36.9},
          {"qbittorrent-5.0.3.dmg", 35.1},
          {"qbittorrent-5.0.3_x86_64.AppImage", 104.8}}},
        {1123,
         "v1.8.19",
         "2023-10-15 14:25:37",
         {{"Motrix-Setup-1.8.19.exe", 80.3},
          {"Motrix-1.8.19-win.zip", 112.6},
          {"Motrix-1.8.19.dmg", 98.2},
          {"Motrix-1.8.19-arm64.dmg", 93.8},
          {"Motrix-1.8.19.AppImage", 104.1},
          {"Motrix_1.8.19_amd64.deb", 76.7}}},
        {1124,
         "v1.16.1",
         "2024-11-05 21:09:48",
         {{"LocalSend-1.16.1-windows-x86-64.exe", 13.2},
          {"LocalSend-1.16.1-windows-x86-64.msix", 15.9},
          {"LocalSend-1.16.1-windows-x86-64.zip", 20.4},
          {"LocalSend-1.16.1.dmg", 33.8},
          {"LocalSend-1.16.1-linux-x86-64.AppImage", 22.7},
          {"LocalSend-1.16.1-linux-x86-64.deb", 13.6},
          {"LocalSend-1.16.1-android-arm64v8.apk", 19.9},
          {"LocalSend-1.16.1-android-armeabi-v7a.apk", 18.4}}},
        {1125,
         "v1.29.2",
         "2025-01-07 07:36:10",
         {{"syncthing-windows-amd64-v1.29.2.zip", 11.6},
          {"syncthing-windows-arm64-v1.29.2.zip", 10.7},
          {"syncthing-macos-universal-v1.29.2.zip", 22.4},
          {"syncthing-linux-amd64-v1.29.2.tar.gz", 11.5},
          {"syncthing-linux-arm64-v1.29.2.tar.gz", 10.5},
          {"sha256sum.txt.asc", 0.004}}},
        {1126,
         "Audacity-3.7.1",
         "2024-12-18 12:00:31",
         {{"audacity-win-3.7.1-64bit.exe", 44.3},
          {"audacity-macOS-3.7.1-universal.dmg", 76.5},
          {"audacity-linux-3.7.1-x64-22.04.AppImage", 66.8},
          {"audacity-sources-3.7.1.tar.gz", 71.2}}},
        {1129,
         "1.9.0",
         "2024-12-01 17:45:22",
         {{"HandBrake-1.9.0-x86_64-Win_GUI.exe", 26.5},
          {"HandBrake-1.9.0-arm64-Win_GUI.exe", 24.9},
          {"HandBrake-1.9.0.dmg", 40.2},
          {"HandBrake-1.9.0-x86_64.flatpak", 29.8}}},
        {1132,
         "0.10.9",
         "2024-05-06 09:20:14",
         {{"Logseq-win-x64-0.10.9.exe", 186.2},
          {"Logseq-darwin-arm64-0.10.9.dmg", 163.5},
          {"Logseq-darwin-x64-0.10.9.dmg", 168.9},
          {"Logseq-linux-x64-0.10.9.AppImage", 177.1},
          {"Logseq-android-0.10.9.apk", 24.6}}},
        {1133,
         "v3.1.24",
         "2024-11-18 10:02:59",
         {{"Joplin-Setup-3.1.24.exe", 232.6},
          {"Joplin-3.1.24.dmg", 219.3},
          {"Joplin-3.1.24-arm64.dmg", 211.5},
          {"Joplin-3.1.24.AppImage", 185.7}}},
        {1135,
         "v7.24.0",
         "2025-01-17 04:51:30",
         {{"calibre-64bit-7.24.0.msi", 177.6},
          {"calibre-7.24.0.dmg", 299.1},
          {"calibre-7.24.0-x86_64.txz", 170.3}}},
        {1137,
         "v4.6",
         "2024-10-01 13:33:03",
         {{"rufus-4.6.exe", 1.45},
          {"rufus-4.6p.exe", 1.45},
          {"rufus-4.6_arm64.exe", 4.71},
          {"rufus-4.6_x86.exe", 1.44}}},
        {1138,
         "v1.0.99",
         "2024-07-24 15:40:18",
         {{"ventoy-1.0.99-windows.zip", 16.3},
          {"ventoy-1.0.99-linux.tar.gz", 17.9},
          {"ventoy-1.0.99-livecd.iso", 24.1},
          {"sha256.txt", 0.001}}},
        {1140,
         "v2.0.3",
         "2025-01-05 12:26:47",
         {{"Clash.Verge_2.0.3_x64-setup.exe", 36.2},
          {"Clash.Verge_2.0.3_arm64-setup.exe", 33.5},
          {"Clash.Verge_2.0.3_x64.dmg", 42.8},
          {"Clash.Verge_2.0.3_aarch64.dmg", 40.9},
          {"Clash.Verge_2.0.3_amd64.deb", 38.6},
          {"Clash.Verge-2.0.3-1.x86_64.rpm", 38.7}}},
        {1141,
         "v2.1.4",
         "2024-08-12 06:18:09",
         {{"Umi-OCR_Paddle_v2.1.4.7z.exe", 129.6},
          {"Umi-OCR_Rapid_v2.1.4.7z.exe", 86.3},
          {"Umi-OCR_Linux_Paddle_2.1.4.tar.xz", 180.2}}},
        {1144,
         "v3.1",
         "2024-12-05 20:07:56",
         {{"scrcpy-win64-v3.1.zip", 5.7},
          {"scrcpy-win32-v3.1.zip", 5.5},
          {"scrcpy-linux-x86_64-v3.1.tar.gz", 14.9},
          {"scrcpy-macos-aarch64-v3.1.tar.gz", 7.3},
          {"scrcpy-macos-x86_64-v3.1.tar.gz", 7.8},
          {"scrcpy-server-v3.1", 0.09}}},
        {1146, "v0.27.4", "2024-12-14 18:12:45", {{"NewPipe_v0.27.4.apk", 11.2}}},
        {1147, "v3.2", "2024-11-03 14:44:02", {{"aegis-v3.2.apk", 7.4}, {"aegis-v3.2.apk.sig", 0.001}}},
        {1149,
         "24.11",
         "2024-11-24 05:30:16",
         {{"anki-24.11-windows-qt6.exe", 161.3},
          {"anki-24.11-mac-apple-qt6.dmg", 138.0},
          {"anki-24.11-mac-intel-qt6.dmg", 144.7},
          {"anki-24.11-linux-qt6.tar.zst", 137.2}}},
        {1150,
         "24.3.3",
         "2025-01-19 22:10:35",
         {{"dbeaver-ce-24.3.3-x86_64-setup.exe", 125.9},
          {"dbeaver-ce-24.3.3-macos-aarch64.dmg", 131.2},
          {"dbeaver-ce-24.3.3-macos-x86_64.dmg", 133.6},
          {"dbeaver-ce_24.3.3_amd64.deb", 122.4}}},
        {1152,
         "v1.21.3231.0",
         "2024-12-03 19:55:12",
         {{"Microsoft.WindowsTerminal_1.21.3231.0_8wekyb3d8bbwe.msixbundle", 56.5},
          {"Microsoft.WindowsTerminal_1.21.3231.0_x64.zip", 18.9},
          {"Microsoft.WindowsTerminal_1.21.3231.0_arm64.zip", 17.6}}},
        {1153,
         "3.5.2rel",
         "2023-10-25 09:08:33",
         {{"SumatraPDF-3.5.2-64-install.exe", 7.6},
          {"SumatraPDF-3.5.2-64.zip", 7.2},
          {"SumatraPDF-3.5.2-install.exe", 6.5}}},
        {1154,
         "4.3-stable",
         "2024-08-15 12:21:50",
         {{"Godot_v4.3-stable_win64.exe.zip", 58.4},
          {"Godot_v4.3-stable_macos.universal.zip", 126.2},
          {"Godot_v4.3-stable_linux.x86_64.zip", 60.7},
          {"Godot_v4.3-stable_android_editor.apk", 125.3}}},
        {9203,
         "v0.5.8-rc1",
         "2025-01-16 01:48:26",
         {{"OllamaSetup.exe", 745.1},
          {"ollama-windows-amd64.zip", 1324.6},
          {"ollama-windows-arm64.zip", 25.7},
          {"Ollama-darwin.zip", 185.5},
          {"ollama-linux-amd64.tgz", 1689.3},
          {"ollama-linux-arm64.tgz", 1540.8}}},
    };
    return table;
}

// Holds a whole Release so that assetsOf() can serve both hosts. The outer id is the one that is
// compared with the app's.
struct Gitee {
    qint64 id;
    // The full address of the project page. It is shown as the link and also serves as the base of
    // the file addresses, which therefore lead to Gitee itself and not to this server.
    const char* url;
    int stars;
    int forks;
    Release release;
};

// Mirrors on Gitee; GPT-SoVITS is only there in this demo.
const std::vector<Gitee>& giteeReleases() {
    static const std::vector<Gitee> table = {
        {1123,
         "https://gitee.com/agalwood/Motrix",
         1530,
         221,
         {1123,
          "v1.8.19",
          "2023-10-16 02:10:00",
          {{"Motrix-Setup-1.8.19.exe", 80.3},
           {"Motrix-1.8.19.dmg", 98.2},
           {"Motrix-1.8.19.AppImage", 104.1}}}},
        {1141,
         "https://gitee.com/hiroi-sora/Umi-OCR",
         2680,
         312,
         {1141,
          "v2.1.4",
          "2024-08-12 08:00:00",
          {{"Umi-OCR_Paddle_v2.1.4.7z.exe", 129.6}, {"Umi-OCR_Rapid_v2.1.4.7z.exe", 86.3}}}},
        {1702,
         "https://gitee.com/rvc-boss/gpt-sovits",
         4210,
         688,
         {1702,
          "20250106",
          "2025-01-06 15:30:00",
          {{"GPT-SoVITS-v2-20250106.7z", 2450.0}, {"GPT-SoVITS-v2-20250106-nvidia50.7z", 2610.0}}}},
    };
    return table;
}

// Apps whose release data the backend has not fetched yet: an administrator's sync does it.
const QList<qint64> kUnsynced = {1155, 9466};

// Shared by the detail part, which reads it, and the sync route, which takes ids out. Nothing puts
// an id back, so a synced app stays synced while this state lives.
struct DetailState {
    // A copy of the constant list, so that ids can be removed without touching the constant.
    QSet<qint64> unsynced{kUnsynced.begin(), kUnsynced.end()};
};

// FNV-1a on UTF-16 units. The same text gives the same number in every run, which qHash() with its
// per-process seed does not promise, so sizes and counts made from it stay the same after a
// restart.
qint64 stableHash(const QString& text) {
    quint32 h = 2166136261u;
    // Unsigned arithmetic wraps around by definition; with a signed type the multiplication would
    // overflow.
    for (QChar c : text) h = (h ^ c.unicode()) * 16777619u;
    // Widened from an unsigned value, so the result is not negative and the callers' remainders
    // are not either.
    return qint64(h);
}

// Adds 0 to 65535 bytes taken from the name, so the sizes do not look rounded: 1.31 becomes
// 1373634 bytes plus that. The detail page and appReleaseFileSize() both come here, which keeps
// the announced size and the one looked up by path equal.
qint64 sizeOf(const File& f) {
    return qint64(f.mb * 1048576) + stableHash(QString::fromLatin1(f.name)) % 65536;
}

// `base` is the project page without a slash at its end. The order of files in the table is the
// order in the result, and `gitee` changes nothing but the name of the source.
QJsonArray assetsOf(const Release& r, const QString& base, bool gitee) {
    QJsonArray out;
    for (const File& f : r.files) {
        const QString name = QString::fromLatin1(f.name);
        // This path is taken apart again by appReleaseFileSize(), so the two have to change
        // together.
        const QString url =
            base + QStringLiteral("/releases/download/") + QString::fromLatin1(r.tag) + '/' + name;
        // Sizes go out as doubles because the largest files here exceed a 32-bit int. The download
        // count lies between 800 and 90799 and depends on name and tag alone, so a file mirrored
        // under the same name and tag shows the same count on both hosts.
        out.append(QJsonObject{
            {"name", name},
            {"size", double(sizeOf(f))},
            {"url", url},
            {"download_count", double(800 + stableHash(name + r.tag) % 90000)},
            {"updated_at", QString::fromLatin1(r.date)},
            {"sources", QJsonArray{QJsonObject{
                            {"key", "official"},
                            {"name", gitee ? QStringLiteral("Gitee 官方") : QStringLiteral("GitHub 官方")},
                            {"url", url}}}}});
    }
    return out;
}

// Added up from the finished assets, so "release_downloads" matches the counts listed beside it.
// An empty list gives 0.
double total(const QJsonArray& assets) {
    double n = 0;
    for (const QJsonValue& a : assets) n += a.toObject().value("download_count").toDouble();
    return n;
}

// Release files come from the GitHub stand-in at the backend's own address, so that the
// official download works offline; without a Host they name GitHub itself.
QString githubWeb(const Request& req) {
    const QString host = req.header("Host");
    // Both forms end without a slash, since addRelease() puts one before the repository.
    return host.isEmpty() ? QStringLiteral("https://github.com") : QStringLiteral("http://") + host;
}

// Knows release candidates only, in lower case: "v0.5.8-rc1" is one, "v2.47.1.windows.1" is not.
bool isPreReleaseTag(const char* tag) {
    return QString::fromLatin1(tag).contains(QLatin1String("-rc"));
}

// Changes the detail in place in three steps: GitHub's release, then Gitee's, then a publication
// date for GitHub data that still has none. The order matters, as the later steps look at what the
// earlier ones left.
void addRelease(QJsonObject& d, const QString& web) {
    const qint64 id = qint64(d.value("id").toDouble());
    const QString repo = d.value("repo").toString();
    for (const Release& r : githubReleases()) {
        // Without a repository there is no path to build file addresses from, so the release is
        // passed over.
        if (r.id != id || repo.isEmpty()) continue;
        // Starts from what the catalogue already says about the project, so its other fields
        // survive. This is a copy and has to be put back into `d` below.
        QJsonObject gh = d.value("github").toObject();
        // With "owner/name" as the repository, the path has exactly the parts that
        // appReleaseFileSize() expects.
        const QJsonArray assets = assetsOf(r, web + QLatin1Char('/') + repo, false);
        gh.insert("assets", assets);
        gh.insert("latest_tag", QString::fromLatin1(r.tag));
        gh.insert("prerelease", isPreReleaseTag(r.tag));
        gh.insert("published_at", QString::fromLatin1(r.date));
        gh.insert("release_downloads", total(assets));
        d.insert("github", gh);
    }
    for (const Gitee& g : giteeReleases()) {
        if (g.id != id) continue;
        const QJsonArray assets = assetsOf(g.release, QString::fromLatin1(g.url), true);
        // Unlike the GitHub data this object is written whole, with no regard to an earlier
        // "gitee" value, and the app needs no "repo" for it.
        d.insert("gitee", QJsonObject{{"url", QString::fromLatin1(g.url)},
                                      {"homepage", QString::fromLatin1(g.url)},
                                      {"stars", g.stars},
                                      {"forks", g.forks},
                                      {"latest_tag", QString::fromLatin1(g.release.tag)},
                                      {"published_at", QString::fromLatin1(g.release.date)},
                                      {"prerelease", false},
                                      {"release_downloads", total(assets)},
                                      {"assets", assets}});
        // With "github" gone the date step below finds an empty object and does not create a new
        // one.
        if (id == 1702) d.remove("github");
    }
    // Read again, because the steps above may have filled or removed it. Apps without a row in the
    // release table get their catalogue date here; the test for emptiness keeps apps without
    // GitHub data from gaining an object that holds nothing but a date.
    QJsonObject gh = d.value("github").toObject();
    if (!gh.isEmpty() && !gh.contains("published_at")) {
        gh.insert("published_at", d.value("modified").toString());
        d.insert("github", gh);
    }
}

// Three apps have a notice, and each has a different shape: with a button text, without one, and
// with nothing but blanks as content. Whoever reads "usage_notice" has to cope with all three;
// other apps have no such key.
void addNotice(QJsonObject& d) {
    const qint64 id = qint64(d.value("id").toDouble());
    if (id == 1138)
        d.insert(
            "usage_notice",
            QJsonObject{{"content",
                         "<p>Ventoy 安装时会<strong>清空整个 U 盘</strong>，请先把里面的文件备份到别处。</p>"
                         "<p>装好以后，把 ISO 文件直接复制进 U 盘就能启动，详见"
                         "<a href=\"https://www.ventoy.net/cn/doc_start.html\">官方教程</a>。</p>"},
                        {"url", "https://www.ventoy.net/cn/doc_start.html"},
                        {"button", "Ventoy 使用教程"}});
    // No "button" here, and the markup includes a paragraph that says just "undefined".
    if (id == 1702)
        d.insert("usage_notice",
                 QJsonObject{{"content",
                              "<p>整合包有 2 GB 多，解压后约 8 GB；推荐 NVIDIA 显卡和 6 GB 以上显存。</p>"
                              "<p>undefined</p><p>第一次启动会下载模型，请耐心等几分钟。</p>"},
                             {"url", "https://www.yuque.com/baicaigongchang1145haoyuangong/ib3g1e"}});
    // The content consists of blanks, so the link is all this notice has to offer.
    if (id == 1137) d.insert("usage_notice", QJsonObject{{"content", "  "}, {"url", "https://rufus.ie/zh/"}});
}

// Phone apps get upright pictures, desktop apps a few more of different shapes and formats.
void addScreenshots(QJsonObject& d) {
    const qint64 id = qint64(d.value("id").toDouble());
    // Ends in a hyphen; each picture adds its number and extension. The number is part of the file
    // name and not a position in the list.
    const QString base = QStringLiteral("http://127.0.0.1:8787/shots/%1-").arg(id);
    QStringList os;
    // Put into lower case so that the comparison below does not depend on how the catalogue spells
    // the systems.
    for (const QJsonValue& v : d.value("os").toArray()) os << v.toString().toLower();
    // all_of() is true for an empty list, so without the first test an app that names no system
    // would pass for a phone app.
    const bool phoneOnly = !os.isEmpty() && std::all_of(os.begin(), os.end(), [](const QString& o) {
        return o == QLatin1String("android") || o == QLatin1String("ios");
    });
    if (phoneOnly) {
        // Replaces the catalogue's pictures, while the desktop branch below adds to them.
        d.insert("screenshots", QJsonArray{base + "3.jpg", base + "7.webp", base + "11.png"});
        return;
    }
    QJsonArray shots = d.value("screenshots").toArray();
    // The three tests are independent: 1110 is divisible by 2, 3 and 5 and gains all three
    // pictures, 1117 by none of them and keeps what it had.
    if (id % 2 == 0) shots.append(base + "3.jpg");
    if (id % 3 == 0) shots.append(base + "4.webp");
    if (id % 5 == 0) shots.append(base + "6.webp");
    d.insert("screenshots", shots);
}

}  // namespace

// Gives the size the detail page announced for a file, or -1 if the path is no known download.
// Owner and repository are not compared, and Gitee's files are not looked up here.
qint64 appReleaseFileSize(const QString& path) {
    // "/<owner>/<repo>/releases/download/<tag>/<name>": the tag and the name find the file.
    const QStringList parts = path.split(QLatin1Char('/'));
    // The leading slash makes parts[0] empty, so a full path has 7 parts. The count is tested
    // first because the indexes that follow rely on it.
    if (parts.size() != 7 || parts[3] != QLatin1String("releases") || parts[4] != QLatin1String("download"))
        return -1;
    for (const Release& r : githubReleases()) {
        // Goes on after a release with the right tag but without the file, since two projects may
        // use the same tag.
        if (parts[5] != QLatin1String(r.tag)) continue;
        for (const File& f : r.files)
            if (parts[6] == QLatin1String(f.name)) return sizeOf(f);
    }
    return -1;
}

namespace {

// Sets up three things that share the state: what this area adds to an app's detail, the
// favourites figure in a user's statistics, and the routes that change either. The lambdas hold a
// plain pointer to the state, so it must outlive them.
const DemoArea area("app_detail", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    // Both the detail part and the sync route capture this pointer by value, so they work on the
    // same set of ids.
    auto state = st.area<DetailState>(QStringLiteral("app_detail"));
    Catalog& catalog = catalogOf(st);
    {
        Locked g(st.mutex());
        // Takes no lock itself although it reads the unsynced ids and the favourites, so whoever
        // has a detail built must hold the mutex.
        catalog.addDetailPart([s, state](const Request& r, QJsonObject& d) {
            const qint64 id = qint64(d.value("id").toDouble());
            // An app not yet synced loses its GitHub data altogether, and addRelease() is skipped,
            // so it gets neither Gitee data nor a substitute date.
            if (state->unsynced.contains(id)) {
                d.remove("github");
            } else {
                addRelease(d, githubWeb(r));
            }
            addNotice(d);
            addScreenshots(d);
            const std::optional<User> user = s->userOf(r);
            // A guest has no favourites: the test of `user` comes first and keeps the id from
            // being read.
            d.insert("favorited", user && favouritesOf(*s).has(user->id, id));
            // The catalogue's figure is a starting value; favourites made in the demo are added on
            // top and not written back to it. The favourite routes calculate their answer in the
            // same way.
            d.insert("favorites", d.value("favorites").toDouble() + favouritesOf(*s).added(id));
        });
    }
    st.addStatsProvider([s](qint64 userId, QJsonObject& stats) {
        // The provider locks for itself; the mutex is recursive, so a caller on the same thread
        // may already hold it.
        Locked g(s->mutex());
        stats.insert("favorites", int(favouritesOf(*s).of(userId).size()));
    });

    // Makes the handler for both methods, so adding and removing share the same checks and the
    // same answer. `add` is copied into the inner lambda, because the outer call is long over when
    // a request comes in.
    auto favourite = [s](bool add) {
        return [s, add](const Request& r) {
            Locked g(s->mutex());
            const auto user = s->requireUser(r);
            if (!user) return user.denial;
            const qint64 id = r.captures.value(0).toLongLong();
            // Serves two purposes: it shows that the app exists, and it supplies the starting
            // value for the count.
            const std::optional<QJsonObject> detail = catalogOf(*s).detail(id);
            if (!detail) return Response::error(404, QStringLiteral("应用不存在或已下架"));
            if (add)
                favouritesOf(*s).add(user->id, id);
            else
                favouritesOf(*s).remove(user->id, id);
            // added() is asked after the change, so the answer already contains it and the client
            // can show the number without loading the page again.
            const double count = detail->value("favorites").toDouble() + favouritesOf(*s).added(id);
            return Response::json(QJsonObject{{"favorited", add}, {"favorites", count}});
        };
    };
    server.demoRoute("POST", "/apps/([0-9]+)/favorite", favourite(true));
    server.demoRoute("DELETE", "/apps/([0-9]+)/favorite", favourite(false));

    // Administrators only (the demo's guard checks every /admin path).
    server.demoRoute("POST", "/admin/apps/([0-9]+)/sync", [s, state](const Request& r) {
        // Needed because the detail part reads the same set of ids that is changed here.
        Locked g(s->mutex());
        const qint64 id = r.captures.value(0).toLongLong();
        const std::optional<QJsonObject> card = catalogOf(*s).card(id);
        if (!card) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        const QString repo = card->value("repo").toString();
        // Tested before the id is taken out, so an app without a repository keeps its unsynced
        // state and the administrator sees the reason.
        if (repo.isEmpty()) return Response::error(422, QStringLiteral("这个应用没有填写 GitHub 仓库"));
        // This is the whole sync: nothing is fetched, the mark is lifted and the next detail goes
        // through addRelease(). Repeating it does no harm, since removing an id that is not in the
        // set has no effect.
        state->unsynced.remove(id);
        return Response::json(QJsonObject{{"ok", true}, {"repo", repo}});
    });
});

}  // namespace

}  // namespace dev
