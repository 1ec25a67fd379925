#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

class Field;
class IconBtn;
class PageScroll;
class QVBoxLayout;
class TopBar;

// A list of apps kept on this machine in one preference (the browsing history): searched,
// each entry with the time it was added, deleted one by one or all at once. What it shows
// is read from the preference at every build; it keeps no copy.
class LocalListPage : public QWidget {
    Q_OBJECT
public:
    LocalListPage(QString title, QString storeKey, QWidget* parent = nullptr);

    QString title() const { return _title; }
    QString storeKey() const { return _storeKey; }
    QString search() const { return _search; }
    Field* searchField() const { return _field; }
    // "清空", when there is anything to clear.
    IconBtn* clearButton() const { return _clear; }
    TopBar* topBar() const { return _topBar; }
    // The entries shown, in order.
    QList<QWidget*> entries() const { return _entries; }

    void build();
    void clear();
    void remove(const QJsonValue& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* entry(const QJsonObject& item);

    QString _title;
    QString _storeKey;
    QString _search;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _bar = nullptr;
    QVBoxLayout* _list = nullptr;
    Field* _field = nullptr;
    IconBtn* _clear = nullptr;
    TopBar* _topBar = nullptr;
    QList<QWidget*> _entries;
};

// The browsing history: "浏览历史" over the apps whose detail page was opened.
QWidget* makeHistoryPage();
