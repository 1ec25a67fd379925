#pragma once

#include "admin/admin_apps_logic.h"
#include "admin/admin_list_page.h"

class QVBoxLayout;
namespace admin {
class Tabs;
}

// Every app of the catalogue in one publication status, optionally narrowed by a search,
// with a sheet of quick actions per app: publish or withdraw, feature, pin, the summary, the
// full editor, the app's own page and its page in the site's back office.
class AdminAppsPage : public admin::ListPage {
    Q_OBJECT
public:
    static constexpr QRgb kFeatured = 0xFFFFB628;

    explicit AdminAppsPage(QWidget* parent = nullptr);

    QString status() const { return _status; }
    QString query() const { return _q; }
    admin::Tabs* tabs() const { return _tabs; }

    QCoro::Task<> _load();
    QCoro::Task<> _menu(QJsonObject app);
    QCoro::Task<> _set(QJsonObject app, admin::AppChange change);

protected:
    QWidget* card(const QJsonObject& record, int index) override;
    QString emptyText() const override { return QStringLiteral("这里没有应用"); }
    int listTop() const override { return 6; }
    int cardGap() const override { return 10; }
    int listEnd() const override { return 60; }

private:
    void buildQuery();
    QCoro::Task<> search();
    QCoro::Task<> editSummary(QJsonObject app);
    QCoro::Task<> openEditor(qint64 id);

    QString _status = QStringLiteral("publish");
    QString _q;
    admin::Tabs* _tabs = nullptr;
    QVBoxLayout* _query = nullptr;
};
