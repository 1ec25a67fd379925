#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// Opens `url` in the in-app web page on the navigator of `context`; completes when that
// page is closed. Only an http(s) address with a host is opened; anything else is refused
// with a toast.
QCoro::Task<> openInAppWeb(QWidget* context, QString url, QString title);
