#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;
class RefreshScroll;

// One of the signed-in user's lists: the items of one backend path as cards, the cached
// copy first and then the network's. It loads when it opens and again when pulled down;
// answers of a load that a newer one replaced are dropped.
class RemoteList : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget*(QWidget* context, QJsonObject item)>;

    RemoteList(QString title, QString path, QString emptyText, ItemBuilder itemBuilder,
               QWidget* parent = nullptr);
    ~RemoteList() override;

    QString path() const { return _path; }
    // The items of the latest answer; none before the first one.
    std::optional<QList<QJsonObject>> items() const { return _items; }
    std::optional<QString> failure() const { return _failure; }
    QList<QWidget*> cards() const { return _cards; }
    RefreshScroll* scroll() const { return _scroll; }
    // Loads again, as a pull does; completes when the network has answered.
    QCoro::Task<> refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void build();

    QString _path;
    QString _emptyText;
    ItemBuilder _itemBuilder;
    int _generation = 0;
    std::optional<QList<QJsonObject>> _items;
    std::optional<QString> _failure;
    RefreshScroll* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QList<QWidget*> _cards;
};
