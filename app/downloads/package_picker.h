#pragma once

#include "downloads/download_packages.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

struct DownloadPackagePickerArgs {
    QString title;
    QString version;
    QString emptyMessage = QStringLiteral("这个项目没有可下载的官方安装包。");
    QString officialUrl;
    bool isPreRelease = false;
    bool accelerated = false;
    QList<DownloadPackage> packages;  // in the caller's order
    std::function<void(const DownloadPackage&)> onSelect;
    std::function<void()> onClose;
    // This machine; tests pick others.
    PackagePlatform device = currentPackagePlatform();
    std::optional<PackageArch> arch = currentPackageArch();
};

// The content of the package picker sheet: platform tabs, one row per package of the
// selected tab with the recommended one first, the official-site bar and the guide button.
class DownloadPackagePicker : public QWidget {
    Q_OBJECT
public:
    explicit DownloadPackagePicker(DownloadPackagePickerArgs args, QWidget* parent = nullptr);

    // Chooses a tab, as a tap on its chip does.
    void selectPlatform(PackagePlatform platform);
    const PackagePickerPlan& plan() const { return _plan; }
    QScrollArea* list() const { return _list; }

private:
    void build();
    void buildTabs();
    void buildList();
    QWidget* buildHeader();
    QWidget* buildRow(const DownloadPackage& package, bool recommended);
    QWidget* buildOfficialBar();
    QWidget* buildGuide();
    void copyOfficialUrl();
    void openOfficialUrl();
    void openGuide();

    DownloadPackagePickerArgs _a;
    std::optional<PackagePlatform> _platform;  // the tab the user chose
    PackagePickerPlan _plan;
    QScrollArea* _tabScroll = nullptr;
    QWidget* _tabs = nullptr;
    QHBoxLayout* _tabRow = nullptr;
    QScrollArea* _list = nullptr;
};

struct DownloadPackagesOptions {
    bool accelerated = false;
    QString emptyMessage = QStringLiteral("这个项目没有可下载的官方安装包。");
    QString officialUrl;
    QString version;
};

// Opens the picker as a sheet; completes with the chosen package, or none when the sheet
// is closed without a choice. It never starts a download itself.
QCoro::Task<std::optional<DownloadPackage>> showDownloadPackages(QWidget* context,
                                                                 QList<DownloadPackage> packages,
                                                                 bool isPreRelease, QString title,
                                                                 DownloadPackagesOptions options = {});
