#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The paged list of all articles, apart from its screen: pages of 12 asked for one at a
// time, until the answer's page count is reached. A failed page keeps the page number, so
// the next request asks for the same page again.
class ArticlesState : public QObject {
    Q_OBJECT
public:
    explicit ArticlesState(QObject* parent = nullptr);

    // The next page, unless one is on its way or the last one is there.
    void more();

    const QList<QJsonObject>& items() const { return _items; }
    int page() const { return _page; }
    int pages() const { return _pages; }
    bool loading() const { return _loading; }
    bool done() const { return _page >= _pages; }
    // The text of the last failure, until a page arrives.
    const std::optional<QString>& error() const { return _error; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _more();

    QList<QJsonObject> _items;
    int _page = 0;
    int _pages = 1;
    bool _loading = false;
    std::optional<QString> _error;
};
