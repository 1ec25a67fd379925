/*
 * Registers downloadFile as the download route, so other features can start downloads through
 * routes.
 */
#include "downloads/downloads_routes.h"

#include "downloads/download_sheet.h"
#include "ui/routes.h"

void installDownloadsRoutes() {
    routes::setDownloadFile(
        [](QWidget* context, routes::FileDownload file) { return ::downloadFile(context, std::move(file)); });
}
