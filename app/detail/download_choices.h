#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The detail page's download area: what "官方下载", "高速下载" and "反馈失效链接" do. The
// page hands over the record it shows and the release data derived from it (`page` is the
// detail page, for its sheets and toasts); each completes when its sheets are done.

// The release files in the package picker; the chosen one is downloaded, an official
// entry opened through the leave-the-app sheet.
QCoro::Task<> officialDownload(QWidget* page, QJsonObject app, QJsonObject release);
// Download lines, official sites and netdisk backups.
QCoro::Task<> fastDownload(QWidget* page, QJsonObject app, QJsonObject release);
// The dead-link report for the given netdisk providers (none: the official download).
QCoro::Task<> reportBrokenLink(QWidget* page, QJsonObject app, QStringList disks);
