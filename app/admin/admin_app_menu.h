#pragma once

#include "admin/admin_apps_logic.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The quick actions of one app of the console's list, in a sheet: the action chosen, or
// none when the sheet was dismissed.
QCoro::Task<std::optional<admin::AppAction>> showAppMenu(QWidget* context, QJsonObject app);
