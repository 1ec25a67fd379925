#pragma once

#include "admin/admin_list.h"
#include "admin/admin_page.h"
#include "admin/admin_tabs.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace admin {

// A console screen that lists records in cards and acts on them one row at a time: the
// ring while the list is absent, the empty state, the cards, and the removal of a card once
// its action went through.
class ListPage : public QWidget {
    Q_OBJECT
public:
    // Cards are built this many at a time, the next ones as the view nears the end.
    static constexpr int kChunk = 40;
    static constexpr int kMoreDistance = 800;

    // Absent while loading (or before the first answer).
    const std::optional<QList<QJsonObject>>& items() const { return _items; }
    // The cards built so far, in order.
    QList<QWidget*> cards() const { return _cards; }
    bool rowBusy(const QJsonObject& record) const { return _flights.running(recordId(record)); }

protected:
    ListPage(QString title, ConsolePage::Refresh refresh, QWidget* parent);

    ConsolePage* page() const { return _page; }
    // Above the list, for the tabs.
    QVBoxLayout* head() const { return _head; }
    // The status tabs over the list: a tap makes its key `status` and runs `reload`.
    Tabs* addStatusTabs(QList<Tab> tabs, QString* status, std::function<void()> reload);

    void setItems(std::optional<QList<QJsonObject>> items);
    void buildList();
    virtual QWidget* card(const QJsonObject& record, int index) = 0;
    virtual QString emptyText() const = 0;
    // What shows instead of the ring while the list is absent.
    virtual std::optional<QString> absentText() const { return std::nullopt; }
    // Space above the first card.
    virtual int listTop() const { return 0; }
    // Space between two cards, and below the last one.
    virtual int cardGap() const { return 12; }
    virtual int listEnd() const { return 0; }

    // POST to "/admin/<area>/<id>" of the record. The answer when it is a map; otherwise
    // none, and when the screen is still shown the failure's text is toasted.
    QCoro::Task<std::optional<QJsonObject>> post(QJsonObject record, QString area, QJsonObject body);
    // Drops the card of the record shown and rebuilds the list.
    void removeShown(const QJsonObject& record);
    // Puts `now` in place of the record shown and rebuilds the list.
    void replaceShown(const QJsonObject& record, const QJsonObject& now);
    // post(), then the toast that `done` makes of the answer and the card's removal.
    QCoro::Task<std::optional<QJsonObject>> settle(QJsonObject record, QString area, QJsonObject body,
                                                   std::function<QString(const QJsonObject&)> done);

    LoadCounter _loads;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class RowHold;
    void appendCards(int count);
    void moreWhenNearTheEnd();

    ConsolePage* _page = nullptr;
    QVBoxLayout* _head = nullptr;
    QVBoxLayout* _list = nullptr;
    QVBoxLayout* _rows = nullptr;
    int _shown = 0;
    std::optional<QList<QJsonObject>> _items;
    QList<QWidget*> _cards;
    RowFlights _flights;
};

// Takes a row for its action, unless its action already runs (or it has no id), and frees
// it when the action's coroutine ends, if the screen is still there.
class RowHold {
public:
    RowHold(ListPage* page, QJsonObject record);
    ~RowHold();
    explicit operator bool() const { return _taken; }
    RowHold(const RowHold&) = delete;
    RowHold& operator=(const RowHold&) = delete;

private:
    QPointer<ListPage> _page;
    QJsonObject _record;
    bool _taken;
};

// The column of a card's content, without margins or spacing of its own.
QVBoxLayout* cardColumn(QWidget* content);

// A row of equal pill buttons with gaps of 8.
QWidget* buttonRow(QList<QWidget*> buttons);

// A line of blue link text; a tap calls `onTap`.
QWidget* linkText(const QString& text, std::function<void()> onTap, const char* objectName);

}  // namespace admin
