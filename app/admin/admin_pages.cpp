/*
 * Keeps a table of page makers by screen and makes a new widget from it on each request. A
 * screen's setPage() has to run before page() asks for it, and a second call for the same screen
 * replaces the first maker.
 */
#include "admin/admin_pages.h"

#include "ui/placeholder_page.h"

#include <QHash>
#include <QString>

namespace admin {

namespace {

QHash<Screen, PageMaker>& makers() {
    // Being local to the function, the table is created on first use, so makers can be registered
    // at any point of start-up.
    static QHash<Screen, PageMaker> table;
    return table;
}

QString titleOf(Screen screen) {
    switch (screen) {
        case Screen::Subs:
            return QStringLiteral("投稿审核");
        case Screen::Reports:
            return QStringLiteral("举报处理");
        case Screen::Broken:
            return QStringLiteral("失效反馈");
        case Screen::Apps:
            return QStringLiteral("应用管理");
        case Screen::Users:
            return QStringLiteral("用户与会员");
        case Screen::Orders:
            return QStringLiteral("会员订单");
        case Screen::Settings:
            return QStringLiteral("运营设置");
    }
    return {};
}

}  // namespace

void setPage(Screen screen, PageMaker make) {
    makers().insert(screen, std::move(make));
}

QWidget* page(Screen screen) {
    // A screen without an entry yields an empty function, which tests false below.
    const PageMaker make = makers().value(screen);
    if (make) return make();
    auto* standIn = new PlaceholderPage(titleOf(screen), true);
    standIn->setObjectName(QStringLiteral("adminStandIn"));
    return standIn;
}

}  // namespace admin
