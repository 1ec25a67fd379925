#pragma once

#include "admin/admin_list_page.h"

// The community posts that members reported, with the number of reports: an administrator
// deletes a post or dismisses its reports.
class AdminReportsPage : public admin::ListPage {
    Q_OBJECT
public:
    static constexpr QRgb kCoral = 0xFFFF6B5B;

    explicit AdminReportsPage(QWidget* parent = nullptr);

    QCoro::Task<> _load();
    // "delete" or "ignore".
    QCoro::Task<> _act(QJsonObject report, bool remove);

protected:
    QWidget* card(const QJsonObject& record, int index) override;
    QString emptyText() const override { return QStringLiteral("没有被举报的帖子，社区很和谐"); }
};
