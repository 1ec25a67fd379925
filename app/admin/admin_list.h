#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>

// Bookkeeping that every console list shares, apart from its widgets.
namespace admin {

// Numbers the loads of a screen: an answer counts only while its load is the latest, so a
// late answer of an earlier tab or refresh never replaces a newer list.
class LoadCounter {
public:
    int next() { return ++_latest; }
    bool isCurrent(int load) const { return load == _latest; }

private:
    int _latest = 0;
};

// The rows whose action is on its way, by id: a second press meanwhile is ignored.
class RowFlights {
public:
    // False when the row's action already runs.
    bool begin(qint64 id);
    void end(qint64 id) { _running.remove(id); }
    bool running(qint64 id) const { return _running.contains(id); }

private:
    QSet<qint64> _running;
};

// The map items of a list answer's "items"; an answer that is not a map throws nothing
// and gives none (callers check the shape themselves where it counts as a failure).
QList<QJsonObject> itemsOf(const QJsonValue& answer);

// The id of a record as used in an action's path: a positive whole number, else none (0).
qint64 recordId(const QJsonObject& record);

// Removes the shown record (the first equal one) from the list.
bool removeRecord(QList<QJsonObject>& items, const QJsonObject& record);

}  // namespace admin
