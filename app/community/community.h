#pragma once

#include <QWidget>

class TopicFeed;

// Tab 3 of the shell: the community feed. It lives as long as the shell, so its filters,
// topics and scroll position survive tab switches.
class CommunityPage : public QWidget {
    Q_OBJECT
public:
    explicit CommunityPage(QWidget* parent = nullptr);
    TopicFeed* feed() const { return _feed; }

private:
    TopicFeed* _feed = nullptr;
};

// The signed-in user's own topics, pushed from the me page.
class MyTopicsPage : public QWidget {
    Q_OBJECT
public:
    explicit MyTopicsPage(QWidget* parent = nullptr);
    TopicFeed* feed() const { return _feed; }

private:
    TopicFeed* _feed = nullptr;
};
