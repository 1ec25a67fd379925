#pragma once

#include "community/members_logic.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;

// The endless row of avatars itself: item n shows member n modulo the count (one item for a
// single member). It draws nothing but its items, which it places at the scroll offset.
class MemberStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kAvatar = 45;

    explicit MemberStrip(QWidget* parent = nullptr);

    void setMembers(QList<QJsonObject> members);
    const QList<QJsonObject>& members() const { return _members; }
    double offset() const { return _offset; }
    // Moves the row; past the first item it is no further left than the start.
    void setOffset(double offset);
    bool hovering() const { return _hovering; }
    bool pressing() const { return _pressing; }
    // The user's own scrolling moved it within the last moments.
    bool userScrolling() const;
    // The item buttons now placed, left to right.
    QList<QAbstractButton*> items() const;

Q_SIGNALS:
    void opened(QJsonObject member);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QAbstractButton* makeItem(qint64 n);
    void place();
    qint64 itemCount() const;

    QList<QJsonObject> _members;
    double _offset = 0;
    int _placedAt = 0;
    bool _hovering = false;
    bool _pressing = false;
    QElapsedTimer _wheel;
    QHash<qint64, QAbstractButton*> _items;
};

// The active members at the top of the community feed: a fire glyph, then the strip that
// scrolls by itself at 18 pixels a second and stands still under the pointer. Hidden, and
// taking no space, until there is someone to show.
class ActiveMembers : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFire = 0xFFFF5722;
    // A frame per device pixel of motion; while nobody can see the strip it only looks now and then.
    static constexpr int kRestMs = 500;

    explicit ActiveMembers(QWidget* parent = nullptr);

    MemberStrip* strip() const { return _strip; }
    bool ticking() const { return _ticker.isActive(); }
    // The list's request has ended, well or not.
    bool settled() const { return _settled; }
    // One frame at `seconds` since the ticker started.
    void tick(double seconds);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> load();
    void frame();
    void startTicker();
    int frameMs() const;

    MemberStrip* _strip = nullptr;
    members::StripMotion _motion;
    QTimer _ticker;
    QElapsedTimer _clock;
    bool _settled = false;
};
