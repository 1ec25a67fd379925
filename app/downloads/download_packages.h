#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The platforms a release file is for. The order is the order of the picker's tabs.
enum class PackagePlatform { android, windows, macos, linux, ios, web, extension, other };

// Processor architectures; `universal` is one file for every processor.
enum class PackageArch { arm64, arm, x64, x86, universal };

QString packagePlatformLabel(PackagePlatform p);
const QList<PackagePlatform>& allPackagePlatforms();

// A classified release file (file package) or store / project page (official entry).
// Immutable; copies share one identity, and == compares identity, not contents.
class DownloadPackage {
public:
    static std::optional<DownloadPackage> fromAsset(const QJsonObject& asset);
    static std::optional<DownloadPackage> fromLink(const QJsonObject& link, bool officialFallback);

    const QJsonObject& asset() const { return d->asset; }
    PackagePlatform platform() const { return d->platform; }
    std::optional<PackageArch> arch() const { return d->arch; }
    const QString& suffix() const { return d->suffix; }
    // Non-empty only for an official entry.
    const QString& officialUrl() const { return d->officialUrl; }
    bool isOfficial() const { return !d->officialUrl.isEmpty(); }
    bool installer() const { return d->installer; }

    QString title() const;
    QString archLabel() const;     // "" when the arch is unknown
    QString variantLabel() const;  // "" when the name carries no variant word

    bool operator==(const DownloadPackage& o) const { return d == o.d; }
    bool operator!=(const DownloadPackage& o) const { return d != o.d; }

    // Only for QMetaType; a default-constructed package is never handed out.
    DownloadPackage();

private:
    struct Data {
        QJsonObject asset;
        PackagePlatform platform = PackagePlatform::other;
        std::optional<PackageArch> arch;
        QString suffix;
        QString officialUrl;
        bool installer = false;
    };
    explicit DownloadPackage(Data data);
    std::shared_ptr<const Data> d;
};

Q_DECLARE_METATYPE(DownloadPackage)

// True for an http(s) address with a host; the text is parsed as it is, untrimmed.
bool isHttpDownloadUrl(const QString& url);

// The project's official web address, "" when no candidate fits.
QString resolveOfficialUrl(const QJsonObject& detail, const QJsonObject& release,
                           const std::function<bool(const QString&)>& isExcluded);

// The architecture named by a platform name such as "windows_x64".
std::optional<PackageArch> packageArchOfPlatformName(const QString& platformName);
// The running program's platform name: its operating system and the processor it was
// built for, joined by "_" (windows_x64, windows_arm64, windows_ia32, linux_x64, ...).
QString currentPlatformName();
// The architecture of that platform name.
std::optional<PackageArch> currentPackageArch();
// The platform this program was built for.
PackagePlatform currentPackagePlatform();

// What the package picker shows for the tab the user chose (none until a tab is tapped).
struct PackagePickerPlan {
    QList<PackagePlatform> tabs;  // this machine's platform first, then enumeration order
    std::optional<PackagePlatform> selected;
    std::optional<DownloadPackage> recommended;
    QList<DownloadPackage> rows;  // the recommended package first, then the others in order
};

// An installer for this machine: its platform, and universal or this machine's arch.
bool packageFitsDevice(const DownloadPackage& p, PackagePlatform device, std::optional<PackageArch> arch);

// The package to highlight among those of one tab; none for a prerelease.
std::optional<DownloadPackage> recommendedPackage(const QList<DownloadPackage>& shown, bool isPreRelease,
                                                  PackagePlatform device, std::optional<PackageArch> arch);

PackagePickerPlan planPackagePicker(const QList<DownloadPackage>& packages,
                                    std::optional<PackagePlatform> chosen, bool isPreRelease,
                                    PackagePlatform device, std::optional<PackageArch> arch);
