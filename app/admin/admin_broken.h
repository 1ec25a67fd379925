#pragma once

#include "admin/admin_list_page.h"
#include "admin/admin_review.h"

#include <optional>

// The dead download links that users reported, grouped by app: an administrator opens the
// app's page in the site's back office, dismisses the reports, or marks the links repaired,
// which tells the reporting users.
class AdminBrokenPage : public admin::ListPage {
    Q_OBJECT
public:
    static constexpr QRgb kCoral = 0xFFFF6B5B;
    static constexpr QRgb kTeal = 0xFF00BFA6;

    explicit AdminBrokenPage(QWidget* parent = nullptr);

    const std::optional<QString>& error() const { return _error; }

    QCoro::Task<> _load();
    QCoro::Task<> _act(QJsonObject report, admin::BrokenAction action);

protected:
    QWidget* card(const QJsonObject& record, int index) override;
    QString emptyText() const override { return QStringLiteral("没有失效反馈，链接都好好的"); }
    std::optional<QString> absentText() const override { return _error; }
    int listEnd() const override { return 12; }

private:
    std::optional<QString> _error;
};
