#pragma once

#include "core/observable.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The signed-in user's messages for the whole process: the last list the backend sent
// (newest first) and how many of them are unread. What has been seen is the date text of the
// newest seen message (a preference), compared as text: the backend's date texts sort in
// time order.
class Notifier {
public:
    Notifier() = delete;

    // Unforced refreshes reach the backend at most this often.
    static constexpr qint64 kMinGapMs = 45000;

    // The types the settings switch, in the settings' order.
    static const QStringList& types();

    static const QList<QJsonObject>& items();
    // Unread messages of enabled types.
    static Observable<int>& unread();
    // The seen mark, "" when none is stored.
    static QString seen();
    // Whether messages of `type` are shown and counted; a type without a switch always is.
    static bool enabled(const QString& type);
    // The message's date text; "" for a message without one, which is never unread.
    static QString dateOf(const QJsonObject& item);
    static bool isNewer(const QJsonObject& item, const QString& mark);

    // Never fails. Signed out, it empties the store at once.
    static QCoro::Task<> refresh(bool force = false);
    // Stores the newest message's date as seen; the unread count becomes 0.
    static QCoro::Task<> markAllRead();
    static void _recount();

    // Tests: an empty store whose last refresh is long ago.
    static void resetForTests();
};
