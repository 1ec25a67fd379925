/*
 * Sorts an app's release files, links and netdisks into the lists, subtitles and defaults that the
 * download sheets show. Netdisk links are recognised by diskKeyOfUrl(), which keeps them out of
 * the official packages and supplies the disk keys when the record has no "disks". fastChoices()
 * gathers the data for the fast download in one pass, and the subtitle functions read only its
 * result, so texts and lists agree. Nothing here touches the interface or the network.
 */
#include "detail/download_choices_logic.h"

#include "core/json.h"
#include "core/safe_file_name.h"
#include "detail/outside_link_logic.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace choices {

namespace {

const QString kGiteeHost = QStringLiteral("gitee.com");

QString count(int n, const char* unit) {
    return QString::number(n) + QString::fromUtf8(unit);
}

}  // namespace

bool isPreRelease(const QJsonObject& release) {
    // Only the boolean true counts; a text or a number falls through to the tag test.
    if (release.value(QLatin1String("prerelease")) == QJsonValue(true)) return true;
    // The word needs a separator or the start before it, and a separator, a digit or the end after
    // it. "v2.0-beta.1" and "v1.0-rc2" match; "v1.0beta" and "1.0-development" do not.
    static const QRegularExpression word(
        QStringLiteral("(?:^|[._-])(?:alpha|beta|rc|canary|nightly|preview|dev)(?:[._-]|\\d|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return word.match(json::str(release, QStringLiteral("latest_tag"))).hasMatch();
}

bool isDownloadAsset(const QJsonObject& asset) {
    return DownloadPackage::fromAsset(asset).has_value();
}

bool isWebOnly(const QJsonObject& app) {
    const QJsonArray os = json::arr(app, QStringLiteral("os"));
    if (os.size() != 1) return false;
    const QString only = json::text(os.at(0)).toLower();
    return only == QLatin1String("web") || only == QStringLiteral("网页版");
}

QList<DownloadPackage> officialPackages(const QJsonObject& app, const QJsonObject& release) {
    QList<DownloadPackage> out;
    QSet<QString> seen;
    // Both sources pass through this one filter, which drops empty results, addresses that are not
    // http(s), and repeats. Release files are added first, so a link to the same address as a
    // release file is the one that is dropped.
    const auto add = [&](const std::optional<DownloadPackage>& p) {
        if (!p) return;
        const QString address =
            p->isOfficial() ? p->officialUrl() : json::str(p->asset(), QStringLiteral("url"));
        if (!isHttpDownloadUrl(address) || seen.contains(address)) return;
        seen.insert(address);
        out << *p;
    };
    for (const QJsonValue& v : json::arr(release, QStringLiteral("assets")))
        if (v.isObject()) add(DownloadPackage::fromAsset(v.toObject()));
    const bool webOnly = isWebOnly(app);
    for (const QJsonValue& v : json::arr(app, QStringLiteral("links"))) {
        if (!v.isObject()) continue;
        const QJsonObject link = v.toObject();
        if (!diskKeyOfUrl(json::str(link, QStringLiteral("url"))).isEmpty()) continue;
        add(DownloadPackage::fromLink(link, webOnly));
    }
    return out;
}

std::optional<QString> giteeReleasePage(const QJsonObject& app) {
    const QJsonValue gitee = app.value(QLatin1String("gitee"));
    if (!gitee.isObject()) return std::nullopt;
    const QJsonValue url = gitee.toObject().value(QLatin1String("url"));
    if (!url.isString()) return std::nullopt;
    const QUrl parsed(url.toString());
    // The host must match in full, so a subdomain gives no release page.
    if (!parsed.isValid() || parsed.host().toLower() != kGiteeHost) return std::nullopt;
    return url.toString() + QStringLiteral("/releases");
}

QString officialSite(const QJsonObject& app, const QJsonObject& release) {
    return resolveOfficialUrl(app, release, [](const QString& url) { return !diskKeyOfUrl(url).isEmpty(); });
}

QStringList appDiskKeys(const QJsonObject& app) {
    QStringList keys;
    const QJsonValue disks = app.value(QLatin1String("disks"));
    // A present "disks" decides alone: an empty list, or a value that is no array, means no
    // netdisks, and the links are not searched.
    if (!disks.isUndefined() && !disks.isNull()) {
        for (const QJsonValue& d : disks.toArray()) keys << json::str(d.toObject(), QStringLiteral("key"));
        return keys;
    }
    for (const QJsonValue& l : json::arr(app, QStringLiteral("links"))) {
        const QString key = diskKeyOfUrl(json::str(l.toObject(), QStringLiteral("url")));
        // Several links to one netdisk count once, in the order of first appearance.
        if (!key.isEmpty() && !keys.contains(key)) keys << key;
    }
    return keys;
}

FastChoices fastChoices(const QJsonObject& app, const QJsonObject& release) {
    FastChoices c;
    for (const QJsonValue& v : json::arr(release, QStringLiteral("assets"))) {
        const QJsonObject asset = v.toObject();
        if (!v.isObject() || !isDownloadAsset(asset)) continue;
        c.downloadFiles << asset;
        // The accelerated files are a subset of the download files. linesSubtitle() relies on this
        // to tell "no package at all" from "packages, but no lines yet".
        if (!lineSources(asset).isEmpty()) c.acceleratedFiles << asset;
    }
    const QStringList keys = appDiskKeys(app);
    // The conditional selects the list to append to, so each known disk lands in exactly one of
    // the two. A key that is missing from the known disks appears in neither.
    for (const Disk& d : knownDisks()) (keys.contains(d.id) ? c.offered : c.missing) << d;
    // These links are picked by their "provider" alone, without the address checks of
    // officialPackages().
    for (const QJsonValue& v : json::arr(app, QStringLiteral("links")))
        if (json::str(v.toObject(), QStringLiteral("provider")) == QLatin1String("official"))
            c.officialLinks << v.toObject();
    return c;
}

QString linesSubtitle(const FastChoices& c) {
    if (!c.acceleratedFiles.isEmpty()) return count(int(c.acceleratedFiles.size()), " 个文件");
    return c.downloadFiles.isEmpty() ? QStringLiteral("暂无安装包") : QStringLiteral("线路待生成");
}

QString officialSubtitle(const FastChoices& c) {
    return c.officialLinks.isEmpty() ? QStringLiteral("暂未提供")
                                     : count(int(c.officialLinks.size()), " 个来源");
}

QString disksSubtitle(const FastChoices& c) {
    return c.offered.isEmpty() ? QStringLiteral("暂未提供") : count(int(c.offered.size()), " 个可用");
}

QList<QJsonObject> lineSources(const QJsonObject& asset) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : json::arr(asset, QStringLiteral("sources"))) {
        if (!v.isObject()) continue;
        if (json::str(v.toObject(), QStringLiteral("key")) != QLatin1String("official")) out << v.toObject();
    }
    return out;
}

QString preselectedDisk(const QList<Disk>& providers) {
    if (providers.isEmpty()) return QStringLiteral("official");
    // With two or more providers no key is preselected, which makes BrokenLinkSheet::submit() ask
    // for a choice first.
    return providers.size() == 1 ? providers.first().id : QString();
}

std::optional<QString> directFileName(const QString& url) {
    static const QStringList suffixes = {".apk", ".exe",      ".msi", ".dmg", ".pkg", ".deb",
                                         ".rpm", ".appimage", ".zip", ".7z",  ".rar", ".tar.gz"};
    const QUrl parsed(url);
    // The suffix is tested on the lowered path without the query, so "/App-1.2.EXE?from=site"
    // counts as a package. The name is cut from the path in its original case and gives
    // "App-1.2.EXE" before it is made safe.
    const QString path = parsed.path().toLower();
    if (!std::any_of(suffixes.begin(), suffixes.end(), [&](const QString& s) { return path.endsWith(s); }))
        return std::nullopt;
    // Packages are fetched only from web addresses; anything else goes to the link sheet.
    if (!isHttpDownloadUrl(url)) return std::nullopt;
    const QString last = parsed.path().section(QLatin1Char('/'), -1);
    return last.isEmpty() ? QStringLiteral("官网下载文件") : safeBaseName(last);
}

}  // namespace choices
