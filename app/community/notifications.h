#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class PageScroll;
class QVBoxLayout;

// The messages page: the stored messages of enabled types, newest first, refreshed when it
// opens and then all marked read. Rows are made a screenful at a time as the list scrolls,
// so an inbox of any length opens at once.
class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChunk = 12;

    explicit NotificationsPage(QWidget* parent = nullptr);

    bool loading() const { return _loading; }
    // The seen mark as this visit took it: rows newer than it are drawn as new.
    std::optional<QString> mark() const { return _mark; }
    // The rows made so far, in order, and how many the list holds.
    QList<QWidget*> rows() const { return _rows; }
    qsizetype shownCount() const { return _shown.size(); }
    PageScroll* scroll() const { return _scroll; }

    // What a tap on the message does.
    void open(const QJsonObject& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> openSettings();
    void build();
    void appendRows();
    void checkEnd();

    bool _loading = true;
    std::optional<QString> _mark;
    QList<QJsonObject> _shown;
    QList<QWidget*> _rows;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _status = nullptr;
    QVBoxLayout* _list = nullptr;
};
