/*
 * Lays a titled console page with a tab strip and an empty row section into a widget and returns
 * pointers to these parts.
 */
#include "admin/admin_tab_list.h"

#include "admin/admin_page.h"

#include <QVBoxLayout>

namespace admin {

TabbedList tabbedList(QWidget* owner, const QString& title, const QList<Tab>& tabs, const QString& current,
                      std::function<void(QString)> onChanged) {
    TabbedList out;
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    out.page = new ConsolePage(title);
    outer->addWidget(out.page);
    out.tabs = new Tabs(tabs, current, std::move(onChanged));
    out.page->body()->addWidget(out.tabs);
    // The rows have a widget of their own, so a caller can clear and refill them without touching
    // the tabs.
    auto* rows = new QWidget;
    out.rows = new QVBoxLayout(rows);
    out.rows->setContentsMargins(0, 6, 0, 0);
    out.rows->setSpacing(0);
    out.page->body()->addWidget(rows);
    out.page->body()->addSpacing(60);
    return out;
}

}  // namespace admin
