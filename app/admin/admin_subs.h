#pragma once

#include "admin/admin_list_page.h"
#include "admin/admin_review.h"

namespace admin {
class Tabs;
}

// Review of the projects users recommended: one status per tab; on the pending tab a
// submission is published at once, kept as a draft, or rejected with a note for its sender.
class AdminSubsPage : public admin::ListPage {
    Q_OBJECT
public:
    static constexpr QRgb kPublish = 0xFF00BFA6;
    static constexpr QRgb kReject = 0xFFFF6B5B;

    explicit AdminSubsPage(QWidget* parent = nullptr);

    QString status() const { return _status; }
    admin::Tabs* tabs() const { return _tabs; }

    QCoro::Task<> _load();
    QCoro::Task<> _act(QJsonObject submission, admin::Review review, bool publish = false);

protected:
    QWidget* card(const QJsonObject& record, int index) override;
    QString emptyText() const override { return QStringLiteral("这里没有投稿"); }
    int listTop() const override { return 6; }
    int listEnd() const override { return 60; }

private:
    QString _status = QStringLiteral("pending");
    admin::Tabs* _tabs = nullptr;
};
