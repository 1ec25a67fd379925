#pragma once

#include "downloads/download_dir_settings.h"
#include "ui/placeholder_page.h"

// Placeholder until the download manager is built; embedded it is tab 5 of the shell.
class DownloadManagerPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DownloadManagerPage(bool embedded = false, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("下载管理"), !embedded, parent) {}
};
