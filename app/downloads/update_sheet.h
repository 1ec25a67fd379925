#pragma once

#include "downloads/updater.h"

#include <qcoro/qcorotask.h>

class QWidget;

// The update check for a screen (the shell): its toasts and the update sheet go there.
QCoro::Task<> checkForUpdate(QWidget* context, bool manual = false);

// The update sheet: versions, notes, download, verification and installation. A forced
// sheet cannot be dismissed. Completes when it has closed.
QCoro::Task<> showUpdateSheet(QWidget* context, UpdateOffer offer);
