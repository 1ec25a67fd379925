#pragma once

#include "admin/admin_list.h"

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AdminUsersState;
class QVBoxLayout;

namespace admin {
class ConsolePage;
class Tabs;
}  // namespace admin

// The console's users and members: the two lists with their search and pages, each user's
// account details, and membership days given or taken away.
class AdminUsersPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kTagFill = 0xFF15171C;
    static constexpr QRgb kTagText = 0xFFFFD12E;

    explicit AdminUsersPage(QWidget* parent = nullptr);

    AdminUsersState* state() const { return _state; }

    // Asks for a number of days and sends the adjustment.
    QCoro::Task<> _grant(QJsonObject user);
    QCoro::Task<> _search();
    QCoro::Task<> _details(QJsonObject user);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildRow(const QJsonObject& user, bool member);
    QWidget* buildPager();

    AdminUsersState* _state = nullptr;
    admin::ConsolePage* _page = nullptr;
    admin::Tabs* _tabs = nullptr;
    QVBoxLayout* _list = nullptr;
    admin::RowFlights _granting;
    bool _asking = false;  // a prompt or the detail sheet is up
};
