#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The dialog of a close request while a file is downloading. Answers "quit", "min", or
// an invalid value when it is dismissed.
QCoro::Task<QVariant> showCloseDialog(QWidget* context);
