#pragma once

#include "admin/admin_screens.h"

#include <QWidget>

#include <functional>

// The console screens the home opens. Each screen's file registers its maker in
// installAdminRoutes(); one nobody registered opens as a marked stand-in.
namespace admin {

using PageMaker = std::function<QWidget*()>;

void setPage(Screen screen, PageMaker make);
// A new page for a navigator.
QWidget* page(Screen screen);

}  // namespace admin
