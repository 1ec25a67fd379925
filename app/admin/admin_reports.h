#pragma once

#include "admin/admin_list_page.h"

#include <optional>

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
    int listEnd() const override { return 12; }
    // A refused or failed list says why instead of calling the community calm.
    QString emptyText() const override {
        return _error.value_or(QStringLiteral("没有被举报的帖子，社区很和谐"));
    }

private:
    std::optional<QString> _error;
};
