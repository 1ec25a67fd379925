#pragma once

#include "core/qs.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What an app list shows and loads, apart from its widgets: built from the local index
// when it can be (filtered and sorted here, shown 30 rows at a time), else paged from the
// backend. Every reset takes a new generation and every server watch a new subscription;
// answers of an older one are dropped. The local list is made on a worker and swapped in.
class AppListState : public QObject {
    Q_OBJECT
public:
    AppListState(QString title, QueryPairs query, QObject* parent = nullptr);
    ~AppListState() override;

    // The list's scroll offset; a negative value means there is no scroll position yet.
    void setOffsetSource(std::function<double()> offset) { _offset = std::move(offset); }

    // Resets, refreshes the index (not for a ranking) and follows catalogue changes.
    void open();
    // Nothing that arrives later changes the state.
    void close();
    bool isOpen() const { return _open; }

    // A sort chip: another key resets the list; the current one does nothing.
    void setSort(QString sort);
    // The scroll offset came within 600 of the end.
    void more();

    QString title() const { return _title; }
    const QueryPairs& query() const { return _query; }
    bool isRank() const;
    QString sort() const { return _sort; }
    // The rows shown: the first part of the local list, or the server's pages.
    QList<QJsonObject> rows() const;
    int rowCount() const;
    bool isLocal() const { return _local.has_value(); }
    int localSize() const { return _local ? int(_local->size()) : 0; }
    bool loading() const { return _loading; }
    bool done() const { return _done; }
    std::optional<QString> failure() const { return _failure; }
    int nextPage() const { return _next; }
    int generation() const { return _gen; }
    // The row mode of AppRow and whether rows show their whole summary.
    QString rowMode() const;
    bool fullSummary() const;

Q_SIGNALS:
    void changed();
    // The list should jump to its top.
    void toTop();
    // A further page failed; the text is for a toast.
    void failed(QString text);

private:
    // `quiet`: a refresh that keeps a local list shown until its successor is made.
    void _reset(bool quiet = false);
    QCoro::Task<> _index(int gen, bool quiet);
    void dropLocal();
    void _remote();
    QCoro::Task<> _watchFirst(int sub);
    QCoro::Task<> _page(int gen);
    void _silent();
    QCoro::Task<> _silentRank(int sub);
    QCoro::Task<> _refreshIndex();
    double offset() const { return _offset ? _offset() : -1; }

    QString _title;
    QueryPairs _query;
    QString _sort;
    std::function<double()> _offset;
    bool _open = false;
    int _gen = 0;
    int _sub = 0;  // the live server watch; a new number ends the old one
    QList<QJsonObject> _rows;
    std::optional<QList<QJsonObject>> _local;
    int _shown = 0;  // rows of the local list shown
    int _next = 1;
    bool _loading = false;
    bool _done = false;
    std::optional<QString> _failure;
};
