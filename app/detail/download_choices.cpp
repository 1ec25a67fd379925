/*
 * Forwards the page's three download actions to the downloadchoices functions and returns their
 * tasks to the caller; for a broken-link report the disk keys are first turned into Disk entries,
 * order kept.
 */
#include "detail/download_choices.h"

#include "detail/fast_download.h"

QCoro::Task<> officialDownload(QWidget* page, QJsonObject app, QJsonObject release) {
    return downloadchoices::official(page, std::move(app), std::move(release));
}

QCoro::Task<> fastDownload(QWidget* page, QJsonObject app, QJsonObject release) {
    return downloadchoices::fast(page, std::move(app), std::move(release));
}

QCoro::Task<> reportBrokenLink(QWidget* page, QJsonObject app, QStringList disks) {
    QList<Disk> providers;
    for (const QString& key : disks) providers << diskOf(key);
    return downloadchoices::broken(page, std::move(app), std::move(providers));
}
