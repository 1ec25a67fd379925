#pragma once

#include "admin/admin_tabs.h"

#include <QList>
#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace admin {

class ConsolePage;

// A console list with status tabs, laid into `owner`: the page, its tab strip and the
// section the rows are built in.
struct TabbedList {
    ConsolePage* page = nullptr;
    Tabs* tabs = nullptr;
    QVBoxLayout* rows = nullptr;
};
TabbedList tabbedList(QWidget* owner, const QString& title, const QList<Tab>& tabs, const QString& current,
                      std::function<void(QString)> onChanged);

}  // namespace admin
