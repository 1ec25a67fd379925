#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the home page shows and loads, apart from its widgets: the last home answer (or the
// failure text while there is none), and the endless feed of the catalogue by downloads with
// its paging. Nothing that arrives after close() changes it.
class HomeState : public QObject {
    Q_OBJECT
public:
    explicit HomeState(QObject* parent = nullptr);
    ~HomeState() override;

    // Watches "/home", follows catalogue changes and asks for feed page 1.
    void open();
    void close();
    bool isOpen() const { return _open; }

    // (Re)subscribes to "/home"; an older subscription ends.
    void load();
    // Fetches "/home" again for the refresh button and F5; a failure is reported with
    // toast() before the refresh reports that it stopped. A refresh while one runs joins
    // nothing and returns at once.
    QCoro::Task<> refresh();
    // The next feed page, unless one is on its way or the feed has ended.
    void more();

    const std::optional<QJsonObject>& record() const { return _record; }
    const std::optional<QString>& failure() const { return _failure; }
    const QList<QJsonObject>& feed() const { return _feed; }
    int nextPage() const { return _next; }
    int pages() const { return _pages; }
    bool busy() const { return _busy; }
    bool refreshing() const { return _refreshing; }
    // No page is left to ask for.
    bool ended() const { return _pages < _next; }

Q_SIGNALS:
    // The home answer or the failure text changed.
    void sectionsChanged();
    // Entries from `from` to the end were appended.
    void feedAppended(int from);
    // The entries at `patched` changed in place, then `prepended` new ones were put in front
    // (the positions in `patched` are from before that).
    void feedChanged(QList<int> patched, int prepended);
    // The end of the feed, or whether there is more, changed.
    void footerChanged();
    void refreshingChanged(bool running);
    void toast(QString text);
    // A refresh brought the answer; sent before the refresh reports that it stopped.
    void refreshed();

private:
    QCoro::Task<> _watch(int sub);
    QCoro::Task<> _more();
    QCoro::Task<> _fallback();
    void _add(const QList<QJsonObject>& apps);
    void _onChanged();
    QCoro::Task<> _refreshVisibleFeed();

    bool _open = false;
    int _sub = 0;
    std::optional<QJsonObject> _record;
    std::optional<QString> _failure;
    QList<QJsonObject> _feed;
    QSet<QString> _seen;
    int _next = 1;
    int _pages;
    bool _busy = false;
    bool _refreshing = false;
};
