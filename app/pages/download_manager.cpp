/*
 * Completes at once, showing nothing and ignoring the widget passed.
 */
#include "pages/download_manager.h"

QCoro::Task<> showDownloadDirectorySettings(QWidget*) { co_return; }
