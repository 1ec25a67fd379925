#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// Placeholder until the sign-in sheet is built: completes at once without a sheet.
QCoro::Task<> showLoginSheet(QWidget* context, QString reason = {});
// Placeholder until sign-in on demand is built: true only when already signed in.
QCoro::Task<bool> requireLogin(QWidget* context, QString reason = {});
