#pragma once

#include "admin/admin_list.h"
#include "admin/admin_orders_logic.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace admin {
class ConsolePage;
class Tabs;
}  // namespace admin

// The store's membership and donation orders, paid or still waiting for payment; read-only.
class AdminOrdersPage : public QWidget {
    Q_OBJECT
public:
    // The amount of a paid order; on the light cards a deeper red keeps it readable.
    static constexpr QRgb kPaid = 0xFFFF6B5B;
    static constexpr QRgb kPaidOnLight = 0xFFC62F22;

    explicit AdminOrdersPage(QWidget* parent = nullptr);

    admin::orders::Tab tab() const { return _tab; }
    const std::optional<QList<QJsonObject>>& items() const { return _items; }

    // Loads the current tab's list; only the latest load shows its answer.
    QCoro::Task<> _load();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildCard(const QJsonObject& order) const;

    admin::ConsolePage* _page = nullptr;
    admin::Tabs* _tabs = nullptr;
    QVBoxLayout* _list = nullptr;
    admin::orders::Tab _tab = admin::orders::Tab::Paid;
    std::optional<QList<QJsonObject>> _items;
    admin::LoadCounter _loads;
};
