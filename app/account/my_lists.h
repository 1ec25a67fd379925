#pragma once

#include <QJsonObject>
#include <QWidget>

class RemoteList;

// The projects the user submitted, with their review state.
class MySubsPage : public QWidget {
    Q_OBJECT
public:
    explicit MySubsPage(QWidget* parent = nullptr);
    RemoteList* list() const { return _list; }
    static QWidget* card(QJsonObject submission);

private:
    RemoteList* _list = nullptr;
};

// The comments the user wrote on apps with the replies they received. Showing the first
// card tells the backend, once per opening, that the replies have been read.
class MyCommentsPage : public QWidget {
    Q_OBJECT
public:
    // The read mark waits this long after the first card is shown.
    static constexpr int kMarkDelayMs = 800;

    explicit MyCommentsPage(QWidget* parent = nullptr);
    RemoteList* list() const { return _list; }
    bool markScheduled() const { return _marked; }

private:
    void _markAfterDisplay();
    QWidget* card(QJsonObject comment);

    RemoteList* _list = nullptr;
    bool _marked = false;
};
