#include "account/me_links.h"

#include "account/support.h"

#include "ui/page_scroll.h"
#include "ui/placeholder_page.h"

namespace {

QWidget* standIn(const char* title, const char* objectName) {
    auto* page = new PlaceholderPage(QString::fromUtf8(title), true);
    page->setObjectName(QLatin1String(objectName));
    return page;
}

}  // namespace

QWidget* favsPage() {
    return standIn("我的收藏", "favsPage");
}

QWidget* historyPage() {
    return standIn("浏览历史", "historyPage");
}

QCoro::Task<> openDonations(QWidget* context) {
    // Awaited apart.
    QCoro::Task<> flow = openSupport(context);
    co_await std::move(flow);
}
