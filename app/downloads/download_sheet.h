#pragma once

#include "ui/routes.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

// The one way for a screen to download a file: it avoids a second download of a file that
// is there or under way, starts the task and shows the progress sheet, from which the user
// can send it to the background (and on to the download manager), cancel, retry or open
// the file and its folder. Completes when the dialog or the sheet has closed and any
// follow-up page has been pushed; failures show in the sheet, never to the caller.
QCoro::Task<> downloadFile(QWidget* context, routes::FileDownload file);
