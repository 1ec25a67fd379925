#pragma once

#include "core/qs.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppListState;
class CellGrid;
class PageScroll;
class PickChip;
class QVBoxLayout;

// Every list of apps that is not search: a title and a query decide whether it is built
// from the local catalogue index or paged from the backend (apps or a ranking).
class AppListPage : public QWidget {
    Q_OBJECT
public:
    AppListPage(QString title, QueryPairs query, QWidget* parent = nullptr);
    ~AppListPage() override;

    AppListState* state() const { return _state; }
    PageScroll* scroll() const { return _scroll; }
    QList<PickChip*> chips() const { return _chips; }
    // The row widgets shown, in order.
    QList<QWidget*> rowWidgets() const;
    bool isGrid() const { return _grid; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildChips();
    void buildBody();
    void buildFooter();
    void checkEnd();
    void clearBody();
    void addRows(const QList<QJsonObject>& rows, qsizetype upTo);
    void buildMore();
    int averageRowHeight() const;
    int columns() const;

    AppListState* _state = nullptr;
    PageScroll* _scroll = nullptr;
    QList<PickChip*> _chips;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QWidget* _footer = nullptr;
    QWidget* _rowsBox = nullptr;
    CellGrid* _cells = nullptr;
    QList<QJsonObject> _built;  // the rows that have widgets
    QList<QWidget*> _rowWidgets;
    bool _grid = false;
    QString _builtMode;
    bool _checkQueued = false;
    bool _sized = false;
};

// All categories and platforms as tiles, each opening its list.
class CategoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesPage(QWidget* parent = nullptr);
    ~CategoriesPage() override;

    bool hasValue() const { return _value.has_value(); }
    // The tiles of each shown block, by the block's answer key.
    QList<QWidget*> tiles(const QString& block) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> watch();
    void build();

    PageScroll* _scroll = nullptr;
    QWidget* _content = nullptr;
    std::optional<QJsonObject> _value;
    QHash<QString, QList<QWidget*>> _tiles;
    bool _medium = false;
    int _watch = 0;
};

// Push the pages with `slide` on the navigator of `context`; complete when they close.
QCoro::Task<> openAppList(QWidget* context, QString title, QueryPairs query);
QCoro::Task<> openCategories(QWidget* context);
