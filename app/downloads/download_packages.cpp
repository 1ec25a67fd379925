/*
 * Turns release assets and links, given as JSON, into DownloadPackage values and decides which of
 * them to offer first. fromAsset classifies a file by its name and fields; fromLink first tries
 * the link as such a file and otherwise as a platform's entry page. planPackagePicker then groups
 * the packages into platform tabs and asks recommendedPackage, which relies on packageFitsDevice,
 * for the row to put on top. The text rules at the top serve all of this and expect lower-case
 * input. resolveOfficialUrl stands apart and picks one web address from several fields.
 */
#include "downloads/download_packages.h"

#include "core/json.h"

#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

namespace {

using P = PackagePlatform;
using A = PackageArch;

// The inputs are already lower case, so the patterns need no case option.

const QRegularExpression kUniversal(QStringLiteral("(^|[^a-z0-9])(universal2?|all-abis|fat)([^a-z0-9]|$)"));
// Matches anywhere in the text, so "arm64-v8a" and "arm64e" count as well.
const QRegularExpression kArm64(QStringLiteral("arm64|aarch64"));
// The groups around the words demand a character other than a letter or digit, or the end of the
// text, on both sides. An underscore is such a character, which is why "app_x64.exe" matches.
const QRegularExpression kX64(QStringLiteral("(^|[^a-z0-9])(x86[_-]64|amd64|x64)([^a-z0-9]|$)"));
// The longer forms match anywhere, but a bare "arm" must stand alone, so "alarm" and "charm" are
// not taken for a processor.
const QRegularExpression kArm(QStringLiteral("armeabi|armv[5-8]|armhf|(^|[^a-z0-9])arm([^a-z0-9]|$)"));
const QRegularExpression kX86(QStringLiteral("(^|[^a-z0-9])(i[3-6]86|ia32|x86|win32)([^a-z0-9]|$)"));

// Here "_" counts as part of a word, so "app_android.zip" would not match as it is; platformHint
// replaces underscores first.
const QRegularExpression kAndroid(QStringLiteral("\\bandroid\\b"));
// The word must stand alone: "darwin" contains "win" but does not match.
const QRegularExpression kWindows(QStringLiteral("(^|[^a-z0-9])(windows|win32|win64|win)([^a-z0-9]|$)"));
const QRegularExpression kMac(QStringLiteral("(^|[^a-z0-9])(macos|mac|darwin|osx)([^a-z0-9]|$)"));
const QRegularExpression kLinux(QStringLiteral("(^|[^a-z0-9])(linux|ubuntu|debian|fedora)([^a-z0-9]|$)"));
const QRegularExpression kIos(QStringLiteral("(^|[^a-z0-9])(ios|ipados|iphone)([^a-z0-9]|$)"));
// Matches only when it is the whole text, so a file name that merely contains "extension" is not
// decided by it.
const QRegularExpression kExtensionWord(QStringLiteral("^(extend|extension|browser extension)$"));

// Files that go with a release but are not the program. The first words match anywhere; the source
// and symbol words need a separator or an end on both sides, so "app-sources.zip" is excluded
// while "resources.zip" is kept.
const QRegularExpression kExcluded(QStringLiteral(
    "(checksum|sha(?:256|512)sums|sbom|provenance|(?:^|[._-])(?:source[-_ ]?code|sources|debug[-_ ]?symbols)"
    "(?:[._-]|$))"));
const QRegularExpression kWebName(QStringLiteral("(?:^|[._-])(?:web|webapp)(?:[._-]|$)"));
const QRegularExpression kPortable(QStringLiteral("portable|(?:^|[._-])standalone(?:[._-]|$)"));
const QRegularExpression kNonToken(QStringLiteral("[^a-z0-9]+"));
// A domain without a scheme, ending in a name of at least two letters and then optionally a path.
// "example.com/app" matches; "localhost" and "example.com:8080" do not.
const QRegularExpression kBareDomain(QStringLiteral("^[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}(?:/.*)?$"));
const QRegularExpression kRepo(QStringLiteral("^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$"));

bool has(const QRegularExpression& r, const QString& s) {
    return r.match(s).hasMatch();
}

const QString kGithubHost = QStringLiteral("github.com");
const QString kGithubWwwHost = QStringLiteral("www.github.com");

// The text of a value, "" when it is absent or null.
QString textOf(const QJsonValue& v) {
    return json::text(v);
}

// The first of the keys whose value is present (not absent, not null).
QJsonValue firstPresent(const QJsonObject& o, std::initializer_list<const char*> keys) {
    // An empty string counts as present and ends the search, so an empty "platform_name" hides a
    // filled "platform".
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue();
}

// Returns the ending without its dot. The compound endings are tried first, so "app.tar.gz" gives
// "tar.gz" and not "gz"; a name without a dot gives "".
QString suffixOf(const QString& name) {
    for (const char* compound : {"tar.gz", "tar.xz", "tar.bz2"}) {
        if (name.endsWith(QLatin1Char('.') + QLatin1String(compound))) return QLatin1String(compound);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    return name.mid(dot + 1);
}

// The order decides. Universal comes first, so a name that also lists a processor stays universal.
// x64 must come before x86: in "app-x86_64.exe" the underscore ends the word "x86", and the x86
// pattern would match too.
std::optional<A> archOf(const QString& text) {
    if (has(kUniversal, text)) return A::universal;
    if (has(kArm64, text)) return A::arm64;
    if (has(kX64, text)) return A::x64;
    if (has(kArm, text)) return A::arm;
    if (has(kX86, text)) return A::x86;
    return std::nullopt;
}

// Guesses the platform from free text, the first match winning. The text must be lower case. "web"
// counts only as the whole text here; fromAsset looks for it inside file names itself.
std::optional<P> platformHint(const QString& text) {
    if (text.contains(QStringLiteral("安卓"))) return P::android;
    QString dashed = text;
    dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (has(kAndroid, dashed)) return P::android;
    if (has(kWindows, text)) return P::windows;
    if (has(kMac, text)) return P::macos;
    if (has(kLinux, text)) return P::linux;
    if (has(kIos, text)) return P::ios;
    if (text.contains(QStringLiteral("扩展"))) return P::extension;
    const QString trimmed = text.trimmed();
    if (has(kExtensionWord, trimmed)) return P::extension;
    if (text.contains(QStringLiteral("网页版"))) return P::web;
    if (text.contains(QStringLiteral("在线使用")) || trimmed == QLatin1String("web")) return P::web;
    return std::nullopt;
}

// Endings that settle the platform by themselves. Archive endings are absent on purpose of the
// lookup: they give no platform, and fromAsset goes on to other hints.
std::optional<P> platformOfSuffix(const QString& s) {
    static const QHash<QString, P> table = [] {
        QHash<QString, P> t;
        for (const char* k : {"apk", "apks", "xapk", "aab"}) t.insert(QLatin1String(k), P::android);
        for (const char* k : {"exe", "msi", "msix", "msixbundle", "appx", "appxbundle"})
            t.insert(QLatin1String(k), P::windows);
        for (const char* k : {"dmg", "pkg"}) t.insert(QLatin1String(k), P::macos);
        for (const char* k : {"appimage", "deb", "rpm", "flatpak", "snap"})
            t.insert(QLatin1String(k), P::linux);
        t.insert(QStringLiteral("ipa"), P::ios);
        for (const char* k : {"crx", "xpi"}) t.insert(QLatin1String(k), P::extension);
        return t;
    }();
    const auto it = table.constFind(s);
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

// Endings that may hold a program for any platform. fromAsset drops a file whose ending is neither
// here nor in the platform table, such as "txt".
bool isArchiveSuffix(const QString& s) {
    static const QSet<QString> set{"zip", "7z", "rar", "tar.gz", "tar.xz", "tar.bz2", "tgz", "gz", "bin"};
    return set.contains(s);
}

// Only these can be recommended, since packageFitsDevice asks for an installer. "appimage", "aab",
// "apks", "xapk" and "ipa" have a platform but are not in the set, so such files are listed
// without being recommended.
bool isInstallerSuffix(const QString& s) {
    static const QSet<QString> set{"apk", "exe", "msi", "msix", "msixbundle", "appx", "appxbundle",
                                   "dmg", "pkg", "deb", "rpm",  "flatpak",    "snap"};
    return set.contains(s);
}

// Store pages recognised by host alone, or by host and path prefix.
std::optional<P> storePlatform(const QString& host, const QString& path) {
    if (host == QLatin1String("apps.apple.com") || host == QLatin1String("itunes.apple.com") ||
        host == QLatin1String("testflight.apple.com"))
        return P::ios;
    if (host == QLatin1String("play.google.com") || host == QLatin1String("f-droid.org")) return P::android;
    if (host == QLatin1String("chromewebstore.google.com") || host == QLatin1String("addons.mozilla.org"))
        return P::extension;
    // This host and the next one serve other pages too, so the path has to confirm the store.
    if (host == QLatin1String("chrome.google.com") && path.startsWith(QLatin1String("/webstore")))
        return P::extension;
    if (host == QLatin1String("microsoftedge.microsoft.com") && path.startsWith(QLatin1String("/addons")))
        return P::extension;
    return std::nullopt;
}

QString normalizeHttpUrl(const QJsonValue& v) {
    QString s = textOf(v).trimmed();
    if (s.isEmpty()) return QString();
    if (!s.contains(QLatin1String("://")) && has(kBareDomain, s)) s.prepend(QLatin1String("https://"));
    return isHttpDownloadUrl(s) ? s : QString();
}

}  // namespace

QString packagePlatformLabel(PackagePlatform p) {
    switch (p) {
        case P::android:
            return QStringLiteral("安卓");
        case P::windows:
            return QStringLiteral("Windows");
        case P::macos:
            return QStringLiteral("macOS");
        case P::linux:
            return QStringLiteral("Linux");
        case P::ios:
            return QStringLiteral("iOS");
        case P::web:
            return QStringLiteral("网页版");
        case P::extension:
            return QStringLiteral("浏览器扩展");
        case P::other:
            break;
    }
    return QStringLiteral("其他文件");
}

// The order here is also the order of the picker's tabs after the device's own.
const QList<PackagePlatform>& allPackagePlatforms() {
    static const QList<PackagePlatform> all{P::android, P::windows, P::macos,     P::linux,
                                            P::ios,     P::web,     P::extension, P::other};
    return all;
}

// Even an empty package points at a Data object, so d is not null after either constructor. The
// data are const, and copies of a package can share them.
DownloadPackage::DownloadPackage() : d(std::make_shared<const Data>()) {}

DownloadPackage::DownloadPackage(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

// Classifies one file, or returns nothing when it is no package. "Tool-Win-x64-Portable.exe" is
// lowered, its ending "exe" gives Windows, the name gives x64, and "portable" keeps it from
// counting as an installer.
std::optional<DownloadPackage> DownloadPackage::fromAsset(const QJsonObject& asset) {
    const QString name = textOf(asset.value(QLatin1String("name"))).trimmed().toLower();
    if (name.isEmpty()) return std::nullopt;
    if (has(kExcluded, name)) return std::nullopt;
    const QString suffix = suffixOf(name);
    std::optional<P> platform = platformOfSuffix(suffix);
    // Without a platform from the ending, only archives go on to the weaker hints.
    if (!platform && !isArchiveSuffix(suffix)) return std::nullopt;
    // The asset's own platform field is asked before its name. If neither helps, a separate "web"
    // in the name makes it a web package, and what remains is "other".
    if (!platform)
        platform = platformHint(textOf(firstPresent(asset, {"platform_name", "platform"})).toLower());
    if (!platform) platform = platformHint(name);
    if (!platform) platform = has(kWebName, name) ? P::web : P::other;
    const bool portable = has(kPortable, name);
    std::optional<A> arch = archOf(name);
    // The name takes precedence; the "arch" field is read only when the name tells nothing.
    if (!arch) arch = archOf(textOf(asset.value(QLatin1String("arch"))).toLower());

    Data data;
    // The asset is kept unchanged, so titles can show the name in its original case.
    data.asset = asset;
    data.platform = *platform;
    data.arch = arch;
    data.suffix = suffix;
    data.installer = !portable && isInstallerSuffix(suffix);
    return DownloadPackage(std::move(data));
}

// Reads a link in two ways: as a file named by the end of its address, then as an entry page for a
// platform. Returns nothing when the address is not http or https or neither reading fits.
std::optional<DownloadPackage> DownloadPackage::fromLink(const QJsonObject& link, bool officialFallback) {
    const QString url = textOf(link.value(QLatin1String("url"))).trimmed();
    if (!isHttpDownloadUrl(url)) return std::nullopt;
    const QUrl parsed(url);
    const QString host = parsed.host().toLower();
    const QString path = parsed.path();
    const QString hint = textOf(firstPresent(link, {"platform_name", "platform", "label", "name"}));
    const bool official = textOf(link.value(QLatin1String("provider"))) == QLatin1String("official");

    // The copy gets the name from the address in place of the link's own, while its platform and
    // arch fields stay available to fromAsset. An empty or removed name makes fromAsset return
    // nothing.
    QJsonObject copy = link;
    // The last path segment, decoded after splitting; a trailing "/" makes it empty, a bare
    // "/" has none.
    QString segmentPath = parsed.path(QUrl::FullyEncoded);
    if (segmentPath.startsWith(QLatin1Char('/'))) segmentPath.remove(0, 1);
    if (segmentPath.isEmpty())
        copy.remove(QLatin1String("name"));
    else
        copy.insert(QLatin1String("name"),
                    QUrl::fromPercentEncoding(segmentPath.section(QLatin1Char('/'), -1).toUtf8()));
    copy.insert(QLatin1String("url"), url);
    if (auto file = fromAsset(copy)) {
        // An archive of unknown platform is accepted only from an official link. Otherwise the
        // link goes on as a page: "data.zip" with the label "Windows" and no platform fields
        // becomes a Windows entry, unless it is on GitHub.
        if (file->platform() != P::other || official) return file;
    }

    // A known store outweighs the link's own words, and an official link without any hint becomes
    // a web entry only if the caller allows it.
    std::optional<P> platform = storePlatform(host, path);
    if (!platform) platform = platformHint(hint.toLower());
    if (!platform && officialFallback && official) platform = P::web;
    // GitHub pages that are not files are refused even when a hint names a platform.
    if (!platform || host == kGithubHost || host == kGithubWwwHost) return std::nullopt;

    Data data;
    // The untouched link is stored, not the copy with the replaced name. Architecture, suffix and
    // installer keep their defaults, as an entry page has no file to read them from.
    data.asset = link;
    data.platform = *platform;
    data.officialUrl = url;
    return DownloadPackage(std::move(data));
}

QString DownloadPackage::title() const {
    const P p = platform();
    if (isOfficial()) {
        switch (p) {
            case P::web:
                return QStringLiteral("网页版");
            case P::ios:
                return QStringLiteral("iPhone / iPad 官方入口");
            case P::extension:
                return QStringLiteral("浏览器扩展");
            default:
                return packagePlatformLabel(p) + QStringLiteral(" 官方入口");
        }
    }
    // With no platform to name, the file name itself is the title.
    if (p == P::other) return textOf(asset().value(QLatin1String("name")));
    const QString& s = suffix();
    // The ending is judged before the name, and the name before the installer flag. On Windows
    // "tool.msi" becomes "安装版", "tool-portable.exe" "免安装版" and "tool-win.zip" "压缩版".
    QString kind;
    if (s == QLatin1String("appimage"))
        kind = QStringLiteral("免安装版");
    else if (s == QLatin1String("crx") || s == QLatin1String("xpi"))
        kind = QStringLiteral("扩展文件");
    else if (s == QLatin1String("xapk") || s == QLatin1String("apks"))
        kind = QStringLiteral("分包版");
    else if (s == QLatin1String("aab"))
        kind = QStringLiteral("发布包");
    else if (s == QLatin1String("ipa"))
        kind = QStringLiteral("应用包");
    else if (textOf(asset().value(QLatin1String("name"))).toLower().contains(QLatin1String("portable")))
        kind = QStringLiteral("免安装版");
    else if (installer())
        kind = QStringLiteral("安装版");
    else
        kind = QStringLiteral("压缩版");
    return packagePlatformLabel(p) + QLatin1Char(' ') + kind;
}

// Empty when the architecture is unknown. On macOS arm64 and x64 are named after the chip maker,
// and universal leaves the switch for the last line.
QString DownloadPackage::archLabel() const {
    if (!arch()) return QString();
    const bool mac = platform() == P::macos;
    switch (*arch()) {
        case A::arm64:
            return mac ? QStringLiteral("Apple 芯片") : QStringLiteral("ARM64");
        case A::arm:
            return QStringLiteral("32 位 ARM");
        case A::x64:
            return mac ? QStringLiteral("Intel 芯片") : QStringLiteral("64 位（x64）");
        case A::x86:
            return QStringLiteral("32 位（x86）");
        case A::universal:
            break;
    }
    return QStringLiteral("通用版");
}

// Compares whole words, so "client" does not count as "cli". "tool-cli-x86_64-musl.tar.gz" splits
// into tool, cli, x86, 64, musl, tar and gz and gives "命令行版 · musl". The labels follow the order
// of the checks, not that of the name.
QString DownloadPackage::variantLabel() const {
    const QStringList parts =
        textOf(asset().value(QLatin1String("name"))).toLower().split(kNonToken, Qt::SkipEmptyParts);
    const QSet<QString> tokens(parts.begin(), parts.end());
    QStringList labels;
    if (tokens.contains(QStringLiteral("sandbox"))) labels << QStringLiteral("沙盒版");
    if (tokens.contains(QStringLiteral("cli"))) labels << QStringLiteral("命令行版");
    if (tokens.contains(QStringLiteral("musl"))) labels << QStringLiteral("musl");
    if (tokens.contains(QStringLiteral("gnu")) || tokens.contains(QStringLiteral("glibc")))
        labels << QStringLiteral("glibc");
    if (tokens.contains(QStringLiteral("nsis"))) labels << QStringLiteral("NSIS");
    if (tokens.contains(QStringLiteral("cuda"))) labels << QStringLiteral("CUDA");
    if (tokens.contains(QStringLiteral("cpu"))) labels << QStringLiteral("CPU");
    return labels.join(QStringLiteral(" · "));
}

bool isHttpDownloadUrl(const QString& url) {
    // Tolerant parsing, like the download engine's: a space inside a path is encoded, while
    // surrounding white space or a broken host still fails.
    const QUrl u(url);
    // A text without a scheme, such as "example.com/app", parses as a mere path and fails here for
    // want of a host.
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// Collects candidates in order of preference and returns the first that is a usable address and
// not excluded: official links, the release's homepage, the gitee address, the release page, the
// GitHub repository, then any link. Returns "" when none is left; an empty isExcluded excludes
// nothing.
QString resolveOfficialUrl(const QJsonObject& detail, const QJsonObject& release,
                           const std::function<bool(const QString&)>& isExcluded) {
    // A "links" value that is not a list counts as no links.
    const QJsonArray links = detail.value(QLatin1String("links")).toArray();
    QList<QJsonValue> candidates;
    for (const QJsonValue& l : links) {
        if (!l.isObject()) continue;
        const QJsonObject o = l.toObject();
        if (textOf(o.value(QLatin1String("provider"))) == QLatin1String("official"))
            candidates << o.value(QLatin1String("url"));
    }
    candidates << release.value(QLatin1String("homepage"));
    const QJsonValue gitee = detail.value(QLatin1String("gitee"));
    if (gitee.isObject()) candidates << gitee.toObject().value(QLatin1String("url"));
    candidates << release.value(QLatin1String("url"));
    const QString repo = textOf(detail.value(QLatin1String("repo"))).trimmed();
    // The pattern admits exactly one slash, so only "owner/name" is made into an address.
    if (has(kRepo, repo)) candidates << QJsonValue(QStringLiteral("https://") + kGithubHost + '/' + repo);
    // Official links come up a second time here, which changes nothing: an address refused before
    // is refused again.
    for (const QJsonValue& l : links) {
        if (l.isObject()) candidates << l.toObject().value(QLatin1String("url"));
    }
    for (const QJsonValue& c : candidates) {
        const QString url = normalizeHttpUrl(c);
        if (!url.isEmpty() && !(isExcluded && isExcluded(url))) return url;
    }
    return QString();
}

std::optional<PackageArch> packageArchOfPlatformName(const QString& platformName) {
    return archOf(platformName.toLower());
}

// Decided when the program is built; every system not named here counts as Linux.
PackagePlatform currentPackagePlatform() {
#if defined(Q_OS_WIN)
    return P::windows;
#elif defined(Q_OS_ANDROID)
    return P::android;
#elif defined(Q_OS_IOS)
    return P::ios;
#elif defined(Q_OS_MACOS)
    return P::macos;
#else
    return P::linux;
#endif
}

QString currentPlatformName() {
    QString os = QStringLiteral("linux");
    switch (currentPackagePlatform()) {
        case P::windows:
            os = QStringLiteral("windows");
            break;
        case P::macos:
            os = QStringLiteral("macos");
            break;
        case P::android:
            os = QStringLiteral("android");
            break;
        case P::ios:
            os = QStringLiteral("ios");
            break;
        default:
            break;
    }
    // The processor the program was built for (that of the Qt it links), not the machine's,
    // in the platform names' spelling.
    const QString cpu = QSysInfo::buildCpuArchitecture();
    if (cpu == QLatin1String("x86_64")) return os + QStringLiteral("_x64");
    if (cpu == QLatin1String("i386")) return os + QStringLiteral("_ia32");
    // Other names are appended unchanged, so an arm64 build for macOS gives "macos_arm64".
    return os + QLatin1Char('_') + cpu;
}

// Goes through the platform name so that the device and the packages are judged by the same archOf
// rules. It is worked out once and is empty for a processor those rules do not know.
std::optional<PackageArch> currentPackageArch() {
    static const std::optional<PackageArch> arch = packageArchOfPlatformName(currentPlatformName());
    return arch;
}

// A universal installer fits even when the device's architecture is unknown. A package that states
// no architecture does not fit, because nothing shows that it would run.
bool packageFitsDevice(const DownloadPackage& p, PackagePlatform device, std::optional<PackageArch> arch) {
    if (p.platform() != device || !p.installer()) return false;
    if (p.arch() == A::universal) return true;
    return arch && p.arch() == arch;
}

// An exact architecture wins at once, while the first universal package is only remembered. For an
// arm64 device and the list universal, arm64, the second is returned. A pre-release gets no
// recommendation.
std::optional<DownloadPackage> recommendedPackage(const QList<DownloadPackage>& shown, bool isPreRelease,
                                                  PackagePlatform device, std::optional<PackageArch> arch) {
    if (isPreRelease) return std::nullopt;
    const DownloadPackage* fallback = nullptr;
    for (const DownloadPackage& p : shown) {
        if (!packageFitsDevice(p, device, arch)) continue;
        if (arch && p.arch() == arch) return p;
        if (!fallback) fallback = &p;
    }
    if (fallback) return *fallback;
    return std::nullopt;
}

PackagePickerPlan planPackagePicker(const QList<DownloadPackage>& packages,
                                    std::optional<PackagePlatform> chosen, bool isPreRelease,
                                    PackagePlatform device, std::optional<PackageArch> arch) {
    PackagePickerPlan plan;
    QSet<int> present;
    for (const DownloadPackage& p : packages) present.insert(static_cast<int>(p.platform()));
    // The device's platform leads if it has packages, and the rest follow in the fixed order.
    // Packages for Windows, Linux and Android on a Linux device give the tabs Linux, Android,
    // Windows.
    if (present.contains(static_cast<int>(device))) plan.tabs << device;
    for (PackagePlatform p : allPackagePlatforms()) {
        if (p != device && present.contains(static_cast<int>(p))) plan.tabs << p;
    }
    // An earlier choice survives only while its tab exists; otherwise the first tab is taken.
    // Without packages there is no tab, and the plan is returned empty.
    if (chosen && plan.tabs.contains(*chosen))
        plan.selected = chosen;
    else if (!plan.tabs.isEmpty())
        plan.selected = plan.tabs.first();
    if (!plan.selected) return plan;

    QList<DownloadPackage> shown;
    for (const DownloadPackage& p : packages) {
        if (p.platform() == *plan.selected) shown << p;
    }
    // Only the tab of the device's own platform can yield a recommendation, since
    // packageFitsDevice compares the platforms.
    plan.recommended = recommendedPackage(shown, isPreRelease, device, arch);
    if (plan.recommended) plan.rows << *plan.recommended;
    for (const DownloadPackage& p : shown) {
        // The recommended package already heads the rows and is skipped here; the others keep the
        // order they came in.
        if (!plan.recommended || p != *plan.recommended) plan.rows << p;
    }
    return plan;
}
