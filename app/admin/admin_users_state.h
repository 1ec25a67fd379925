#pragma once

#include "admin/admin_list.h"
#include "admin/admin_users_logic.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The console's user lists, apart from their screen: the tab, the search, the page shown
// and the rows. Only the latest load started shows its answer or its failure.
class AdminUsersState : public QObject {
    Q_OBJECT
public:
    explicit AdminUsersState(QObject* parent = nullptr);

    admin::users::Tab tab() const { return _tab; }
    const QString& search() const { return _search; }
    // None while loading.
    const std::optional<QList<QJsonObject>>& items() const { return _items; }
    int page() const { return _page; }
    bool hasMore() const { return _hasMore; }

    // The loads run without being awaited; awaiting one waits for its answer to be shown
    // or dropped.
    // A tab tapped (the current one too): its first page without a search.
    QCoro::Task<> selectTab(admin::users::Tab tab);
    // A search answered: the users tab, page 1, with that search ("" clears it).
    QCoro::Task<> searchFor(QString text);
    // Page `nextPage` of the current tab.
    QCoro::Task<> load(int nextPage = 1);

    // Sends the adjustment of one user's membership; none on success, else the failure's
    // text. Reloads page 1 of the current tab after a success.
    QCoro::Task<std::optional<QString>> adjust(QJsonObject user, int days);

Q_SIGNALS:
    void changed();
    // A load failed; the list is then empty.
    void failed(QString message);

private:
    admin::users::Tab _tab = admin::users::Tab::Users;
    QString _search;
    std::optional<QList<QJsonObject>> _items;
    int _page = 1;
    bool _hasMore = false;
    admin::LoadCounter _loads;
};
