#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The download-folder sheet: shows the folder in use, lets the user pick another one or go
// back to the system's Downloads folder. Completes when the sheet has closed.
QCoro::Task<void> showDownloadDirectorySettings(QWidget* context);
