#include "detail/download_choices.h"

#include "core/json.h"
#include "detail/outside_link.h"
#include "downloads/download_packages.h"
#include "downloads/package_picker.h"
#include "ui/routes.h"
#include "ui/toast.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

QCoro::Task<> officialDownload(QWidget* page, QJsonObject app, QJsonObject release) {
    QPointer<QWidget> self(page);
    QList<DownloadPackage> packages;
    QSet<QString> seen;
    for (const QJsonValue& v : json::arr(release, QStringLiteral("assets"))) {
        const std::optional<DownloadPackage> p = DownloadPackage::fromAsset(v.toObject());
        if (!p) continue;
        const QString address = json::str(p->asset(), QStringLiteral("url"));
        if (!isHttpDownloadUrl(address) || seen.contains(address)) continue;
        seen.insert(address);
        packages << *p;
    }
    const QString tag = json::str(release, QStringLiteral("latest_tag"));
    DownloadPackagesOptions options;
    options.version = tag;
    options.officialUrl =
        resolveOfficialUrl(app, release, [](const QString& url) { return !diskKeyOfUrl(url).isEmpty(); });
    const bool prerelease = release.value(QLatin1String("prerelease")).toBool(false);
    // Awaited apart.
    QCoro::Task<std::optional<DownloadPackage>> picking =
        showDownloadPackages(page, packages, prerelease, QStringLiteral("官方下载"), options);
    const std::optional<DownloadPackage> chosen = co_await std::move(picking);
    if (!self || !chosen) co_return;
    if (chosen->isOfficial()) {
        // Awaited apart.
        QCoro::Task<> leaving = openUrl(self, chosen->officialUrl(), chosen->title());
        co_await std::move(leaving);
        co_return;
    }
    routes::FileDownload file;
    file.name = json::str(chosen->asset(), QStringLiteral("name"));
    file.url = json::str(chosen->asset(), QStringLiteral("url"));
    file.appId = json::integer(app, QStringLiteral("id"));
    file.size = json::integer(chosen->asset(), QStringLiteral("size"));
    file.sourceVersion = tag;
    // Awaited apart.
    QCoro::Task<> download = routes::downloadFile(self, file);
    co_await std::move(download);
}

QCoro::Task<> fastDownload(QWidget* page, QJsonObject, QJsonObject) {
    toast(page, QStringLiteral("高速下载即将开放，先用「官方下载」吧"));
    co_return;
}

QCoro::Task<> reportBrokenLink(QWidget* page, QJsonObject, QStringList) {
    toast(page, QStringLiteral("失效反馈即将开放"));
    co_return;
}
