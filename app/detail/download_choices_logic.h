#pragma once

#include "downloads/disk.h"
#include "downloads/download_packages.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the detail page's download choices derive from the app record and its release data.
// Every function reads the records with defaults and never changes them.
namespace choices {

// "prerelease" exactly true, or a tag with alpha, beta, rc, canary, nightly, preview or dev
// as a word of its own.
bool isPreRelease(const QJsonObject& release);
bool isDownloadAsset(const QJsonObject& asset);
// "os" is exactly one entry, "web" or "网页版".
bool isWebOnly(const QJsonObject& app);

// The release files, then the app's links that lead to no netdisk; http(s) addresses only,
// each address once, the first package of it kept.
QList<DownloadPackage> officialPackages(const QJsonObject& app, const QJsonObject& release);
// The app's "gitee" address with "/releases" when it lies on the Gitee web host itself.
std::optional<QString> giteeReleasePage(const QJsonObject& app);
// The project's official site, never a netdisk.
QString officialSite(const QJsonObject& app, const QJsonObject& release);

struct FastChoices {
    QList<QJsonObject> downloadFiles;
    QList<QJsonObject> acceleratedFiles;  // with a source other than "official"
    QList<Disk> offered;                  // in table order
    QList<Disk> missing;
    QList<QJsonObject> officialLinks;
};
FastChoices fastChoices(const QJsonObject& app, const QJsonObject& release);
// The "key"s of "disks"; only when "disks" is absent or null, the netdisks of the links.
QStringList appDiskKeys(const QJsonObject& app);

// The three rows' subtitles.
QString linesSubtitle(const FastChoices& c);
QString officialSubtitle(const FastChoices& c);
QString disksSubtitle(const FastChoices& c);

// The asset's sources other than "official", in order.
QList<QJsonObject> lineSources(const QJsonObject& asset);

// "official" for none, the only provider's key for one, else "".
QString preselectedDisk(const QList<Disk>& providers);

// The file name an official link is downloaded under, when its path ends in a package
// suffix and it is an http(s) address; reduced to a safe base name.
std::optional<QString> directFileName(const QString& url);

}  // namespace choices
