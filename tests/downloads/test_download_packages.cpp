/*
 * Checks how release files and download links become DownloadPackage values, and how official
 * addresses, download URLs and platform names are read. Most tests are table driven: a slot ending
 * in _data adds rows, and Qt runs the slot of the same name once per row, which fetches the
 * columns by name, so names and types must agree in both. Small helpers turn file names and JSON
 * text into records, and turn enum results into short strings that the rows can spell out. A row
 * that expects no package has "-" as its platform, and the test returns before looking at the
 * other columns.
 */
#include "downloads/download_packages.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTest>

namespace {

// The enumerator's value is the index into the table, so the names must stand in the order in
// which PackagePlatform declares its values. A new platform needs its name at the matching
// position, as nothing checks the index.
QString platformName(PackagePlatform p) {
    static const char* const names[] = {"android", "windows", "macos",     "linux",
                                        "ios",     "web",     "extension", "other"};
    return QLatin1String(names[static_cast<int>(p)]);
}

// An empty value and universal are different answers. "-" means that no architecture was
// recognised, as for app-1.0.pkg, while "universal" means that the name says so, as in
// app-1.0-universal.dmg.
QString archName(std::optional<PackageArch> a) {
    if (!a) return QStringLiteral("-");
    switch (*a) {
        case PackageArch::arm64:
            return QStringLiteral("arm64");
        case PackageArch::arm:
            return QStringLiteral("arm");
        case PackageArch::x64:
            return QStringLiteral("x64");
        case PackageArch::x86:
            return QStringLiteral("x86");
        // Universal leaves the switch and shares the final return. There is no default label, so a
        // compiler can warn when a new enumerator is not handled here.
        case PackageArch::universal:
            break;
    }
    return QStringLiteral("universal");
}

// A plain file name, or a whole record written as JSON.
QJsonObject assetOf(const QString& shown) {
    // The brace must be the very first character for the text to count as a record. Malformed JSON
    // gives an empty object without any error, so a typo in a row looks like a record that has no
    // name.
    if (shown.startsWith(QLatin1Char('{'))) return QJsonDocument::fromJson(shown.toUtf8()).object();
    // Even an empty text becomes a record with a "name" key. A record that lacks the key has to be
    // written as JSON, as the {"size":100} row does.
    return QJsonObject{{"name", shown}};
}

// Text that does not parse, or whose top level is not an object, comes back as an empty object, so
// a mistake in a literal shows up as a wrong result in the test and not here.
QJsonObject objectOf(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

// The class has no members and no init or cleanup slots, so tests share nothing through it and a
// new one can be put anywhere. A new _data slot must bear the exact name of its test plus the
// ending.
class TestDownloadPackages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classifiesReleaseFiles_data();
    void classifiesReleaseFiles();
    void assetKeepsTheGivenRecord();
    void classifiesLinks_data();
    void classifiesLinks();
    void resolvesOfficialUrl_data();
    void resolvesOfficialUrl();
    void resolveSkipsExcludedCandidates();
    void httpDownloadUrls_data();
    void httpDownloadUrls();
    void archOfPlatformNames_data();
    void archOfPlatformNames();
    void platformNameIsTheBuilds();
    void packagesCompareByIdentity();
};

// The expected titles and labels are the full display texts, so a change in wording, spacing or
// brackets in the classifier has to be repeated here.
void TestDownloadPackages::classifiesReleaseFiles_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("platform");  // "-" when no package results
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("installer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("archLabel");
    QTest::addColumn<QString>("variant");

    // The defaults describe a package about which nothing more is known, which lets a row stop
    // early. Arguments can be left out from the end only: a row with a variant but no architecture
    // label must pass "" for the label, as the NSIS row does.
    auto row = [](const char* asset, const char* platform, const char* arch = "-", const char* suffix = "",
                  bool installer = false, const char* title = "", const char* archLabel = "",
                  const char* variant = "") {
        // The asset text doubles as the row's tag, so a failure names the input that caused it.
        // Values must be streamed in the order of the addColumn calls above. The plain char
        // pointers are stored as QString, which is the type those columns ask for.
        QTest::newRow(asset) << QString::fromUtf8(asset) << platform << arch << suffix << installer
                             << QString::fromUtf8(title) << QString::fromUtf8(archLabel)
                             << QString::fromUtf8(variant);
    };
    // The remaining columns still need a value in the row, and the defaults supply them, though
    // the test does not read them for "-".
    auto none = [&](const char* asset) { row(asset, "-"); };

    // Windows installers and archives
    row("App-Setup-1.2.0-x64.exe", "windows", "x64", "exe", true, "Windows 安装版", "64 位（x64）");
    row("PowerToysUserSetup-0.76.0-arm64.exe", "windows", "arm64", "exe", true, "Windows 安装版", "ARM64");
    // With no architecture in the name the result stays open: the value is "-" and the label is
    // empty, rather than a guess at x64.
    row("rustup-init.exe", "windows", "-", "exe", true, "Windows 安装版");
    row("Firefox Setup 121.0.exe", "windows", "-", "exe", true, "Windows 安装版");
    row("app_1.2.0_x64_en-US.msi", "windows", "x64", "msi", true, "Windows 安装版", "64 位（x64）");
    row("node-v20.10.0-x86.msi", "windows", "x86", "msi", true, "Windows 安装版", "32 位（x86）");
    row("app_1.2.0_x64-setup.exe", "windows", "x64", "exe", true, "Windows 安装版", "64 位（x64）");
    // Here x86-64 is written with a hyphen. It has to be read as a whole, because its first part
    // alone would give x86. The x86_64 spelling in later rows depends on the same rule.
    row("localsend-1.14.0-windows-x86-64.exe", "windows", "x64", "exe", true, "Windows 安装版",
        "64 位（x64）");
    row("App.Installer.x64.msix", "windows", "x64", "msix", true, "Windows 安装版", "64 位（x64）");
    row("app.msixbundle", "windows", "-", "msixbundle", true, "Windows 安装版");
    row("app-1.0.appx", "windows", "-", "appx", true, "Windows 安装版");
    row("app-1.0-nsis-setup.exe", "windows", "-", "exe", true, "Windows 安装版", "", "NSIS");
    row("app-cuda-x64-setup.exe", "windows", "x64", "exe", true, "Windows 安装版", "64 位（x64）", "CUDA");
    row("winrar-x64-700sc.exe", "windows", "x64", "exe", true, "Windows 安装版", "64 位（x64）");
    // The .exe suffix alone does not settle the installer flag. A plain name such as
    // rustup-init.exe counts as an installer, "standalone" clears the flag and gives the archive
    // title, and "portable" in the next rows clears it and gives a title of its own.
    row("app-1.0-standalone.exe", "windows", "-", "exe", false, "Windows 压缩版");
    row("App-1.0-Portable.exe", "windows", "-", "exe", false, "Windows 免安装版");
    // The win64 word sets the platform but leaves the architecture open, whereas win32 in the next
    // row gives both Windows and x86.
    row("app-portable-win64.zip", "windows", "-", "zip", false, "Windows 免安装版");
    row("app-win32.zip", "windows", "x86", "zip", false, "Windows 压缩版", "32 位（x86）");
    row("app-1.0-windows-arm64.zip", "windows", "arm64", "zip", false, "Windows 压缩版", "ARM64");
    row("node-v20.10.0-win-x64.7z", "windows", "x64", "7z", false, "Windows 压缩版", "64 位（x64）");
    row("tool-cli-windows-x64.zip", "windows", "x64", "zip", false, "Windows 压缩版", "64 位（x64）",
        "命令行版");
    // The name contains more dots in cu12.2.0, yet the suffix must come out as zip. The variant is
    // plain CUDA, without the number that follows it in the name.
    row("llama-b1234-bin-win-cuda-cu12.2.0-x64.zip", "windows", "x64", "zip", false, "Windows 压缩版",
        "64 位（x64）", "CUDA");
    row("llama-b1234-bin-win-cpu-x64.zip", "windows", "x64", "zip", false, "Windows 压缩版", "64 位（x64）",
        "CPU");

    // Rust target triples
    row("ripgrep-14.1.0-x86_64-pc-windows-msvc.zip", "windows", "x64", "zip", false, "Windows 压缩版",
        "64 位（x64）");
    // A gnu word gives the glibc variant, and this row expects it for Windows as well. It has to
    // stand as a word of its own: gnueabihf in the 32-bit ARM row below yields no variant.
    row("ripgrep-14.1.0-x86_64-pc-windows-gnu.zip", "windows", "x64", "zip", false, "Windows 压缩版",
        "64 位（x64）", "glibc");
    row("ripgrep-14.1.0-i686-pc-windows-msvc.zip", "windows", "x86", "zip", false, "Windows 压缩版",
        "32 位（x86）");
    // A compressed tar keeps both parts of its suffix. Taking what follows the last dot would give
    // gz here instead of tar.gz.
    row("ripgrep-14.1.0-x86_64-unknown-linux-musl.tar.gz", "linux", "x64", "tar.gz", false, "Linux 压缩版",
        "64 位（x64）", "musl");
    row("ripgrep-14.1.0-aarch64-unknown-linux-gnu.tar.gz", "linux", "arm64", "tar.gz", false, "Linux 压缩版",
        "ARM64", "glibc");
    row("ripgrep-14.1.0-armv7-unknown-linux-gnueabihf.tar.gz", "linux", "arm", "tar.gz", false,
        "Linux 压缩版", "32 位 ARM");
    // The architecture label depends on the platform. The same x64 value reads 64 位（x64） for
    // Windows and Linux but Intel 芯片 for macOS, and arm64 becomes Apple 芯片 in place of ARM64.
    row("ripgrep-14.1.0-x86_64-apple-darwin.tar.gz", "macos", "x64", "tar.gz", false, "macOS 压缩版",
        "Intel 芯片");
    row("ripgrep-14.1.0-aarch64-apple-darwin.tar.gz", "macos", "arm64", "tar.gz", false, "macOS 压缩版",
        "Apple 芯片");
    // Several variants can apply at once. They are joined with " · ", here for the words sandbox,
    // cli and gnu, and the order of the parts is checked too.
    row("app-sandbox-cli-linux-gnu-x64.tar.gz", "linux", "x64", "tar.gz", false, "Linux 压缩版",
        "64 位（x64）", "沙盒版 · 命令行版 · glibc");

    // Linux packages
    row("app-1.2.0-linux-x86_64.tar.gz", "linux", "x64", "tar.gz", false, "Linux 压缩版", "64 位（x64）");
    // amd64 is another spelling of x64. The following rows do the same for armhf, which means arm,
    // and i386, which means x86.
    row("ripgrep_14.1.0-1_amd64.deb", "linux", "x64", "deb", true, "Linux 安装版", "64 位（x64）");
    row("app_1.2.0_armhf.deb", "linux", "arm", "deb", true, "Linux 安装版", "32 位 ARM");
    row("app_1.2.0_i386.deb", "linux", "x86", "deb", true, "Linux 安装版", "32 位（x86）");
    row("app-1.2.0.x86_64.rpm", "linux", "x64", "rpm", true, "Linux 安装版", "64 位（x64）");
    row("app-1.2.0.aarch64.rpm", "linux", "arm64", "rpm", true, "Linux 安装版", "ARM64");
    // The suffix is reported in lower case although the name has AppImage. Such a file runs as it
    // is, so it is no installer and gets the same title wording as the portable Windows files.
    row("MyApp.AppImage", "linux", "-", "appimage", false, "Linux 免安装版");
    row("Obsidian-1.5.3-arm64.AppImage", "linux", "arm64", "appimage", false, "Linux 免安装版", "ARM64");
    row("app.flatpak", "linux", "-", "flatpak", true, "Linux 安装版");
    row("app_1.0_amd64.snap", "linux", "x64", "snap", true, "Linux 安装版", "64 位（x64）");
    row("node-v20.10.0-linux-arm64.tar.xz", "linux", "arm64", "tar.xz", false, "Linux 压缩版", "ARM64");
    row("go1.21.5.linux-armv6l.tar.gz", "linux", "arm", "tar.gz", false, "Linux 压缩版", "32 位 ARM");
    // Not every such word becomes a variant: cuda gives one in the Windows rows, while rocm leaves
    // the variant empty.
    row("ollama-linux-amd64-rocm.tgz", "linux", "x64", "tgz", false, "Linux 压缩版", "64 位（x64）");
    row("app-1.0-fedora.rar", "linux", "-", "rar", false, "Linux 压缩版");
    // Platform words must match whole. darwinia begins with darwin, but the file is still for
    // Linux because of the separate linux word.
    row("darwinia-1.0-linux.tar.gz", "linux", "-", "tar.gz", false, "Linux 压缩版");

    // macOS
    row("app_1.2.0_arm64.dmg", "macos", "arm64", "dmg", true, "macOS 安装版", "Apple 芯片");
    row("app_1.2.0_x64.dmg", "macos", "x64", "dmg", true, "macOS 安装版", "Intel 芯片");
    row("app-1.0-universal.dmg", "macos", "universal", "dmg", true, "macOS 安装版", "通用版");
    row("app-1.0.pkg", "macos", "-", "pkg", true, "macOS 安装版");
    row("app-1.0-mac-universal.zip", "macos", "universal", "zip", false, "macOS 压缩版", "通用版");
    row("app-1.0-macos-universal2.zip", "macos", "universal", "zip", false, "macOS 压缩版", "通用版");
    // darwin ends in "win", so a search for that text anywhere in the name would wrongly take this
    // file for Windows.
    row("app-darwin-arm64.tar.gz", "macos", "arm64", "tar.gz", false, "macOS 压缩版", "Apple 芯片");
    row("node-v20.10.0-darwin-x64.tar.gz", "macos", "x64", "tar.gz", false, "macOS 压缩版", "Intel 芯片");
    row("app-1.0-osx.zip", "macos", "-", "zip", false, "macOS 压缩版");

    // Android
    row("app-arm64-v8a-release.apk", "android", "arm64", "apk", true, "安卓 安装版", "ARM64");
    row("app-armeabi-v7a-release.apk", "android", "arm", "apk", true, "安卓 安装版", "32 位 ARM");
    row("app-x86_64-release.apk", "android", "x64", "apk", true, "安卓 安装版", "64 位（x64）");
    row("app-x86-release.apk", "android", "x86", "apk", true, "安卓 安装版", "32 位（x86）");
    row("app-universal-release.apk", "android", "universal", "apk", true, "安卓 安装版", "通用版");
    row("app-fat.apk", "android", "universal", "apk", true, "安卓 安装版", "通用版");
    row("app-all-abis.apk", "android", "universal", "apk", true, "安卓 安装版", "通用版");
    // The counterpart of app-fat.apk: fat means universal when it stands alone, and fatcat must
    // not set the architecture.
    row("fatcat-1.0.apk", "android", "-", "apk", true, "安卓 安装版");
    row("app-armv8.apk", "android", "arm", "apk", true, "安卓 安装版", "32 位 ARM");
    // These suffixes are enough to tell the platform, but the files are not installed directly.
    // The installer flag is therefore false and the title names the kind of package.
    row("app.xapk", "android", "-", "xapk", false, "安卓 分包版");
    row("app.apks", "android", "-", "apks", false, "安卓 分包版");
    row("app.aab", "android", "-", "aab", false, "安卓 发布包");
    // A zip says nothing about its platform, so here both platform and architecture come from the
    // words in the name.
    row("app_android_arm64.zip", "android", "arm64", "zip", false, "安卓 压缩版", "ARM64");

    // iOS, extensions, web, other
    row("app.ipa", "ios", "-", "ipa", false, "iOS 应用包");
    row("app-ios.zip", "ios", "-", "zip", false, "iOS 压缩版");
    row("addon.crx", "extension", "-", "crx", false, "浏览器扩展 扩展文件");
    row("ublock_origin-1.55.0.xpi", "extension", "-", "xpi", false, "浏览器扩展 扩展文件");
    row("app-1.0-web.zip", "web", "-", "zip", false, "网页版 压缩版");
    row("app-1.0-webapp.tar.gz", "web", "-", "tar.gz", false, "网页版 压缩版");
    // A file that fits no platform is still kept as a package. Its title is then the file name in
    // its original case, while the suffix is lowered to bin.
    row("Data.BIN", "other", "-", "bin", false, "Data.BIN");
    row("app-1.0.zip", "other", "-", "zip", false, "app-1.0.zip");
    row("app-1.0.tar.bz2", "other", "-", "tar.bz2", false, "app-1.0.tar.bz2");
    // Neither the system nor the processor in this name is known, so the platform is other and the
    // architecture stays open instead of taking the nearest match.
    row("node-v20.10.0-aix-ppc64.tar.gz", "other", "-", "tar.gz", false, "node-v20.10.0-aix-ppc64.tar.gz");

    // Record hints: only archives consult them; a package suffix decides alone
    row(R"({"name":"app-1.0.zip","platform_name":"Windows"})", "windows", "-", "zip", false,
        "Windows 压缩版");
    row(R"({"name":"app.zip","platform":"Linux"})", "linux", "-", "zip", false, "Linux 压缩版");
    // A null platform_name counts as absent, so the lookup goes on to the platform key.
    row(R"({"name":"app.zip","platform_name":null,"platform":"macOS"})", "macos", "-", "zip", false,
        "macOS 压缩版");
    // Hints may be Chinese display texts and need not equal a platform's name: 安卓版 contains 安卓 and
    // is enough for Android.
    row(R"({"name":"app.zip","platform_name":"安卓版"})", "android", "-", "zip", false, "安卓 压缩版");
    row(R"({"name":"app.zip","platform_name":"浏览器扩展"})", "extension", "-", "zip", false,
        "浏览器扩展 压缩版");
    // The arch field fills in what the name leaves open. The platform is still other, so the title
    // remains the file name even though the architecture label is set.
    row(R"({"name":"app.zip","arch":"arm64"})", "other", "arm64", "zip", false, "app.zip", "ARM64");
    // When name and record disagree, the name wins: x64 from the file name is kept and arm64 from
    // the record is ignored.
    row(R"({"name":"app-x64.zip","arch":"arm64"})", "other", "x64", "zip", false, "app-x64.zip",
        "64 位（x64）");
    row(R"({"name":"app.exe","platform_name":"Linux"})", "windows", "-", "exe", true, "Windows 安装版");
    // Names are trimmed and compared without regard to case, so both .EXE and X64 are recognised
    // here.
    row(R"({"name":"  Tool-X64.EXE  "})", "windows", "x64", "exe", true, "Windows 安装版", "64 位（x64）");

    // Files a user does not download
    none("SHA256SUMS");
    none("app-1.2.0-sha256sums.txt");
    none("checksums.txt");
    // These names end in ordinary archive suffixes, so it is the words in them, such as sources or
    // sbom, that rule them out. Spaces, hyphens and underscores between the words must all work,
    // as the rows below show.
    none("app-1.0-sources.zip");
    none("source-code.zip");
    none("Source code.tar.gz");
    none("app-1.0-sbom.json");
    none("provenance.intoto.jsonl");
    none("app-1.0-debug-symbols.zip");
    none("app-1.0-debug_symbols.tar.gz");
    // The last suffix decides. A checksum beside an archive must not be taken for the archive,
    // although the rest of its name describes a perfectly good Linux build.
    none("ripgrep-14.1.0-x86_64-unknown-linux-musl.tar.gz.sha256");
    none("app.dmg.blockmap");
    none("latest.yml");
    // pkg is a macOS suffix only at the end of a name. Here it stands before tar.zst, and the file
    // gives no package.
    none("app-1.0-x86_64.pkg.tar.zst");
    none("README.txt");
    none("LICENSE");
    // Three ways of having no name: empty, blank, and a record without the key.
    none("");
    none("   ");
    none(R"({"size":100})");
}

void TestDownloadPackages::classifiesReleaseFiles() {
    QFETCH(QString, asset);
    QFETCH(QString, platform);
    const auto pkg = DownloadPackage::fromAsset(assetOf(asset));
    if (platform == QLatin1String("-")) {
        // The conditional keeps the message from reading an empty result, since the message may be
        // evaluated even when the check passes. On failure it shows the platform that was found.
        QVERIFY2(!pkg, qPrintable(pkg ? platformName(pkg->platform()) : QString()));
        return;
    }
    QFETCH(QString, arch);
    QFETCH(QString, suffix);
    QFETCH(bool, installer);
    QFETCH(QString, title);
    QFETCH(QString, archLabel);
    QFETCH(QString, variant);
    // QVERIFY returns from the test when it fails, so the lines below can read the package without
    // a further check.
    QVERIFY(pkg);
    QCOMPARE(platformName(pkg->platform()), platform);
    QCOMPARE(archName(pkg->arch()), arch);
    QCOMPARE(pkg->suffix(), suffix);
    QCOMPARE(pkg->installer(), installer);
    QVERIFY(!pkg->isOfficial());
    QCOMPARE(pkg->title(), title);
    QCOMPARE(pkg->archLabel(), archLabel);
    QCOMPARE(pkg->variantLabel(), variant);
}

// The comparison covers the whole object. The size must stay the text "12" and the nested sources
// list must survive, so classifying may not tidy, convert or drop fields.
void TestDownloadPackages::assetKeepsTheGivenRecord() {
    const QJsonObject asset = objectOf(R"({"name":"a.exe","size":"12","url":"https://x.org/a.exe",
        "sources":[{"key":"gh"}]})");
    const auto pkg = DownloadPackage::fromAsset(asset);
    QVERIFY(pkg);
    QCOMPARE(pkg->asset(), asset);
}

// A link gives one of two kinds of package: a file, classified by its name like a release asset,
// or an official entry that leads to a store or page. The rows show which kind wins and when a
// link is dropped.
void TestDownloadPackages::classifiesLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("officialFallback");
    QTest::addColumn<QString>("platform");  // "-" when no package results
    QTest::addColumn<bool>("official");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("assetName");  // the classified copy's name; "-" when absent

    // Unlike the asset rows, these have a separate tag, because what a link tests is hard to tell
    // from its JSON. The defaults suit a row without a result.
    auto row = [](const char* tag, const char* link, bool fallback, const char* platform,
                  bool official = false, const char* title = "", const char* assetName = "-") {
        QTest::newRow(tag) << QString::fromUtf8(link) << fallback << platform << official
                           << QString::fromUtf8(title) << QString::fromUtf8(assetName);
    };

    row("app store", R"({"url":"https://apps.apple.com/cn/app/id123"})", false, "ios", true,
        "iPhone / iPad 官方入口");
    row("testflight", R"({"url":"https://testflight.apple.com/join/abc"})", false, "ios", true,
        "iPhone / iPad 官方入口");
    row("google play", R"({"url":"https://play.google.com/store/apps/details?id=a.b"})", false, "android",
        true, "安卓 官方入口");
    row("f-droid", R"({"url":"https://f-droid.org/packages/a.b/"})", false, "android", true, "安卓 官方入口");
    row("chrome web store", R"({"url":"https://chromewebstore.google.com/detail/x/abc"})", false, "extension",
        true, "浏览器扩展");
    row("old chrome store", R"({"url":"https://chrome.google.com/webstore/detail/abc"})", false, "extension",
        true, "浏览器扩展");
    // On this host the path matters: addresses under /webstore are the extension store, and any
    // other page needs a hint, which this one lacks.
    row("chrome host elsewhere", R"({"url":"https://chrome.google.com/intl/zh-CN/"})", false, "-");
    row("edge add-ons", R"({"url":"https://microsoftedge.microsoft.com/addons/detail/abc"})", false,
        "extension", true, "浏览器扩展");
    row("mozilla add-ons", R"({"url":"https://addons.mozilla.org/firefox/addon/x/"})", false, "extension",
        true, "浏览器扩展");
    row("setup file anywhere", R"({"url":"https://dl.example.cn/v1/app-1.0-setup.exe"})", false, "windows",
        false, "Windows 安装版", "app-1.0-setup.exe");
    row("file name decoded", R"({"url":"https://dl.example.cn/%E5%AE%89%E8%A3%85-x64.msi"})", false,
        "windows", false, "Windows 安装版", "安装-x64.msi");
    // The path is split at its real slashes first and the last part is decoded afterwards. With
    // the steps swapped, a%2Fb-setup.exe would be cut down to b-setup.exe.
    row("encoded slash stays in the name", R"({"url":"https://dl.example.cn/x/a%2Fb-setup.exe"})", false,
        "windows", false, "Windows 安装版", "a/b-setup.exe");
    // After the final slash the last path part is empty, so there is no file name to classify.
    row("trailing slash", R"({"url":"https://dl.example.cn/app-setup.exe/"})", false, "-");
    row("zip without hints", R"({"url":"https://dl.example.cn/app-1.0.zip"})", false, "-");
    // The same address gave nothing in the row above, as a zip without a platform is dropped.
    // Coming from the official provider it is kept as a file of platform other.
    row("official zip", R"({"url":"https://dl.example.cn/app-1.0.zip","provider":"official"})", false,
        "other", false, "app-1.0.zip", "app-1.0.zip");
    // The label supplies the platform, but the result is an official entry and not a file, unlike
    // a link to an .exe. On github.com, in the next row, the same label is not enough.
    row("labelled zip", R"({"url":"https://dl.example.cn/app-1.0.zip","label":"Windows 版"})", false,
        "windows", true, "Windows 官方入口");
    row("labelled archive on github",
        R"({"url":"https://github.com/o/r/releases/download/v1/app-1.0.zip","label":"Windows 版"})", false,
        "-");
    row("github exe is a file", R"({"url":"https://github.com/o/r/releases/download/v1/app.exe"})", false,
        "windows", false, "Windows 安装版", "app.exe");
    row("official page", R"({"url":"https://example.org/","provider":"official"})", false, "-");
    // A page becomes the web version when it comes from the official provider and the caller also
    // allows the fallback. The rows before and after each leave out one of the two.
    row("official page, web app", R"({"url":"https://example.org/","provider":"official"})", true, "web",
        true, "网页版");
    row("web page, not official", R"({"url":"https://example.org/"})", true, "-");
    row("online use", R"({"url":"https://example.org/app","label":"在线使用"})", false, "web", true,
        "网页版");
    row("web edition", R"({"url":"https://example.org/app","name":"网页版"})", false, "web", true, "网页版");
    // The platform field is asked before the label, so macOS wins over Windows.
    row("hint order", R"({"url":"https://example.org/app","platform":"macOS","label":"Windows"})", false,
        "macos", true, "macOS 官方入口");
    row("null hint skipped", R"({"url":"https://example.org/app","platform_name":null,"label":"Linux"})",
        false, "linux", true, "Linux 官方入口");
    // A project page is not a download entry, even with the official provider and the fallback
    // that made the page above a web version.
    row("github project page", R"({"url":"https://github.com/o/r","provider":"official"})", true, "-");
    row("www github page", R"({"url":"https://www.github.com/o/r","label":"Windows"})", false, "-");
    row("ftp link", R"({"url":"ftp://example.org/app.exe"})", false, "-");
    row("no url", R"({"label":"Windows"})", false, "-");
    row("trimmed url", R"({"url":"  https://apps.apple.com/app/id1  "})", false, "ios", true,
        "iPhone / iPad 官方入口");
}

void TestDownloadPackages::classifiesLinks() {
    QFETCH(QString, link);
    QFETCH(bool, officialFallback);
    QFETCH(QString, platform);
    const QJsonObject map = QJsonDocument::fromJson(link.toUtf8()).object();
    const auto pkg = DownloadPackage::fromLink(map, officialFallback);
    if (platform == QLatin1String("-")) {
        QVERIFY2(!pkg, qPrintable(pkg ? pkg->title() : QString()));
        return;
    }
    QFETCH(bool, official);
    QFETCH(QString, title);
    QFETCH(QString, assetName);
    QVERIFY(pkg);
    QCOMPARE(platformName(pkg->platform()), platform);
    QCOMPARE(pkg->isOfficial(), official);
    QCOMPARE(pkg->title(), title);
    // Trimmed here as well, because one row surrounds its address with spaces and expects the
    // package to hold the clean form.
    const QString url = map.value("url").toString().trimmed();
    if (official) {
        QCOMPARE(pkg->officialUrl(), url);
        // An official entry keeps the link record exactly as given, spaces in the address
        // included. It describes no file, so suffix, architecture and installer flag must be
        // unset.
        QCOMPARE(pkg->asset(), map);
        QCOMPARE(pkg->suffix(), QString());
        QVERIFY(!pkg->arch());
        QVERIFY(!pkg->installer());
    } else {
        // A file link yields a new record instead, with the name taken from the address and the
        // address trimmed.
        QCOMPARE(pkg->asset().value("name").toString(), assetName);
        QCOMPARE(pkg->asset().value("url").toString(), url);
    }
}

// The rows fix an order of preference. An official link beats the homepage and the repo, gitee
// beats the release's own url, and an ordinary link is used when the repo is unusable. An unusable
// candidate is passed over and does not end the search.
void TestDownloadPackages::resolvesOfficialUrl_data() {
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("expected");

    QTest::newRow("official link first")
        << R"({"links":[{"url":"https://other.org","provider":"x"},{"url":"https://own.org","provider":"official"}],
              "repo":"o/r"})"
        << R"({"homepage":"https://home.org"})"
        << "https://own.org";
    QTest::newRow("bare domain gets https")
        << R"({"links":[{"url":" own.org/zh/download ","provider":"official"}]})"
        << "{}"
        << "https://own.org/zh/download";
    // Two bad entries in one list: an ftp address, which is refused, and a string where an object
    // is expected. Both are skipped, and the homepage gets its https in turn.
    QTest::newRow("unusable official link falls through")
        << R"({"links":[{"url":"ftp://own.org","provider":"official"},"junk"]})"
        << R"({"homepage":"home.org"})"
        << "https://home.org";
    QTest::newRow("gitee before release url") << R"({"gitee":{"url":"https://gitee.com/o/r"}})"
                                              << R"({"url":"https://github.com/o/r"})"
                                              << "https://gitee.com/o/r";
    // gitee has to be an object with a url. As a bare string it is ignored, and the release url is
    // next.
    QTest::newRow("release url") << R"({"gitee":"https://gitee.com/o/r"})"
                                 << R"({"url":"https://github.com/o/r/releases"})"
                                 << "https://github.com/o/r/releases";
    QTest::newRow("repo") << R"({"repo":" owner/name.js "})"
                          << "{}"
                          << "https://github.com/owner/name.js";
    // A repo must have the form owner/name. With a second slash it is refused rather than cut, and
    // as nothing else is left the result is empty.
    QTest::newRow("repo with two slashes") << R"({"repo":"a/b/c"})"
                                           << "{}"
                                           << "";
    QTest::newRow("any link last")
        << R"({"repo":"bad repo","links":[{"url":"not a url"},{"url":"https://mirror.org/x"}]})"
        << "{}"
        << "https://mirror.org/x";
    QTest::newRow("links not a list") << R"({"links":{"url":"https://x.org"}})"
                                      << "{}"
                                      << "";
    QTest::newRow("nothing") << "{}"
                             << "{}"
                             << "";
}

void TestDownloadPackages::resolvesOfficialUrl() {
    QFETCH(QString, detail);
    QFETCH(QString, release);
    QFETCH(QString, expected);
    const auto d = QJsonDocument::fromJson(detail.toUtf8()).object();
    const auto r = QJsonDocument::fromJson(release.toUtf8()).object();
    // The callback says whether an address is to be excluded. Returning false lets every candidate
    // through, so the rows test the order alone.
    QCOMPARE(resolveOfficialUrl(d, r, [](const QString&) { return false; }), expected);
}

void TestDownloadPackages::resolveSkipsExcludedCandidates() {
    const auto detail = objectOf(R"({"links":[{"url":"https://pan.quark.cn/s/1","provider":"official"},
        {"url":"https://own.org","provider":"official"}]})");
    QStringList asked;
    const QString url = resolveOfficialUrl(detail, {}, [&](const QString& u) {
        asked << u;
        return u.contains(QLatin1String("pan.quark.cn"));
    });
    QCOMPARE(url, QStringLiteral("https://own.org"));
    // The list shows that candidates are offered once each and in order. The callback sees the
    // address it rejects and then the one that is returned.
    QCOMPARE(asked, QStringList({"https://pan.quark.cn/s/1", "https://own.org"}));
}

void TestDownloadPackages::httpDownloadUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https") << "https://example.com/a.exe" << true;
    QTest::newRow("http with port") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://Example.COM/A" << true;
    QTest::newRow("unicode path") << "https://例子.cn/下载/app.exe" << true;
    QTest::newRow("ftp") << "ftp://example.com/a" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // http or https is not enough; a host must be present too. This row and the next one have
    // none.
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("scheme only") << "https://" << false;
    QTest::newRow("no scheme") << "example.com/a.exe" << false;
    // This check does not trim, in contrast to the resolver, so callers have to pass a clean
    // address.
    QTest::newRow("leading space, not trimmed") << " https://example.com" << false;
    QTest::newRow("space in host") << "https://ex ample.com/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDownloadPackages::httpDownloadUrls() {
    QFETCH(QString, url);
    QFETCH(bool, expected);
    QCOMPARE(isHttpDownloadUrl(url), expected);
}

void TestDownloadPackages::archOfPlatformNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arch");
    QTest::newRow("windows_x64") << "windows_x64"
                                 << "x64";
    QTest::newRow("windows_arm64") << "windows_arm64"
                                   << "arm64";
    QTest::newRow("windows_ia32") << "windows_ia32"
                                  << "x86";
    // The architecture is all that follows the first underscore. Cutting at the last one would
    // leave 64 here instead of x86_64.
    QTest::newRow("linux_x86_64") << "linux_x86_64"
                                  << "x64";
    QTest::newRow("linux_i386") << "linux_i386"
                                << "x86";
    QTest::newRow("linux_arm") << "linux_arm"
                               << "arm";
    // A processor that PackageArch does not list gives an empty value, not an error.
    QTest::newRow("linux_riscv64") << "linux_riscv64"
                                   << "-";
}

void TestDownloadPackages::archOfPlatformNames() {
    QFETCH(QString, name);
    QFETCH(QString, arch);
    QCOMPARE(archName(packageArchOfPlatformName(name)), arch);
}

void TestDownloadPackages::platformNameIsTheBuilds() {
    // The names of the processor Qt itself was built for, in the platform names' spelling.
    static const QHash<QString, QString> cpu = {
        {"x86_64", "x64"}, {"i386", "ia32"}, {"arm64", "arm64"}, {"arm", "arm"}, {"riscv64", "riscv64"}};
    const QString name = currentPlatformName();
#ifdef Q_OS_WIN
    QVERIFY2(name.startsWith("windows_"), qPrintable(name));
#elif defined(Q_OS_LINUX)
    QVERIFY2(name.startsWith("linux_"), qPrintable(name));
#endif
    // section('_', 1) takes everything after the first underscore, so windows_x64 leaves x64. A
    // processor missing from the table gives an empty string and fails the comparison, so building
    // for a new one needs an entry above.
    QCOMPARE(name.section('_', 1), cpu.value(QSysInfo::buildCpuArchitecture()));
    // Compared through archName so that an empty value counts as a match too, as on riscv64, where
    // both sides give "-".
    QCOMPARE(archName(currentPackageArch()), archName(packageArchOfPlatformName(name)));
}

// Equality does not look at contents. Classifying the same record twice gives two packages that
// differ, while a copy equals its source, so code that wants to find a package again must keep a
// copy of it.
void TestDownloadPackages::packagesCompareByIdentity() {
    const QJsonObject asset{{"name", "a-x64.exe"}};
    const auto a = DownloadPackage::fromAsset(asset);
    const auto b = DownloadPackage::fromAsset(asset);
    QVERIFY(a && b);
    QVERIFY(*a != *b);
    const DownloadPackage copy = *a;
    QVERIFY(copy == *a);
    // Identity has to survive a trip through QVariant as well, which stores and returns a copy.
    QVERIFY(QVariant::fromValue(copy).value<DownloadPackage>() == *a);
}

// No test here creates a window, so an application object without a GUI is enough. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDownloadPackages)
#include "test_download_packages.moc"
