/*
 * Registers this feature's two pages and its download function as callbacks with the shared
 * routes, through which other features can reach them.
 */
#include "downloads/downloads_routes.h"

#include "downloads/accelerator.h"
#include "downloads/download_manager.h"
#include "downloads/download_sheet.h"
#include "ui/routes.h"

void installDownloadsRoutes() {
    routes::setDownloadManagerPage([] { return new DownloadManagerPage(false); });
    routes::setAcceleratorPage([] { return new AcceleratorPage; });
    routes::setDownloadFile(
        [](QWidget* context, routes::FileDownload file) { return ::downloadFile(context, std::move(file)); });
}
