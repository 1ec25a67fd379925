#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ElidedLabel;
class PageScroll;
class QStackedLayout;
class QVBoxLayout;
class RoundAvatar;
class TabLabel;
class TopicFeed;

// A member's listed apps, asked for when the tab is first shown: a spinner while waiting, a
// reload button after a failure, a note when there are none, else the app rows.
class Contributions : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle, Loading, Failed, Empty, Shown };

    explicit Contributions(qint64 id, QWidget* parent = nullptr);

    State state() const { return _state; }
    QList<QWidget*> rows() const { return _rows; }
    // Asks again (the reload button); ignored while a request runs.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void build();

    qint64 _id;
    State _state = State::Idle;
    QList<QJsonObject> _apps;
    QList<QWidget*> _rows;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
};

// A community member's page: picture, name and introduction, then the member's topics and
// the member's apps listed in the store, in two tabs. The profile is asked for once per
// opening; until it comes (and when it fails) the header shows the name the opener knew.
class UserPage : public QWidget {
    Q_OBJECT
public:
    UserPage(QString id, QString name, QWidget* parent = nullptr);

    QString id() const { return _id; }
    // The name and introduction shown in the header ("" for none).
    QString shownName() const;
    QString shownBio() const;
    bool profileLoaded() const { return _profile.has_value(); }
    // The profile's request has ended, well or not.
    bool profileSettled() const { return _profileSettled; }
    RoundAvatar* avatar() const { return _avatar; }
    int currentTab() const { return _tab; }
    void setTab(int tab);
    TopicFeed* feed() const { return _feed; }
    Contributions* contributions() const { return _works; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadProfile(qint64 id);
    QWidget* buildHeader();
    void fillHeader();

    QString _id;
    QString _name;
    std::optional<QJsonObject> _profile;
    RoundAvatar* _avatar = nullptr;
    ElidedLabel* _nameLabel = nullptr;
    ElidedLabel* _bioLabel = nullptr;
    QList<TabLabel*> _tabs;
    QStackedLayout* _pages = nullptr;
    TopicFeed* _feed = nullptr;
    Contributions* _works = nullptr;
    int _tab = 0;
    bool _profileSettled = false;
};
