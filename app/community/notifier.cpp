#include "community/notifier.h"

#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <QHash>
#include <QJsonArray>

#include <exception>

namespace {

// What a recount reads of each message, taken once when a list arrives: the count runs on
// every refresh and switch change, over lists of any length.
struct Entry {
    QString type;
    QString date;
};

struct Store {
    QList<QJsonObject> items;
    QList<Entry> entries;
    Observable<int> unread{0};
    qint64 last = 0;  // start of the last refresh that went to the backend
    // Refreshes can overlap; an answer older than one already taken is dropped.
    quint64 sent = 0;
    quint64 taken = 0;
};

Store& store() {
    static Store s;
    return s;
}

// The newest date among the messages: the first one's in the backend's order.
QString newestDate(const QList<Entry>& entries) {
    QString newest;
    for (const Entry& e : entries)
        if (e.date > newest) newest = e.date;
    return newest;
}

void storeSeen(const QString& date) {
    Api::I().prefs().setString(prefkeys::notifySeen, date);
}

void take(QList<QJsonObject> items) {
    Store& s = store();
    s.entries.clear();
    s.entries.reserve(items.size());
    for (const QJsonObject& item : items)
        s.entries.append({json::str(item, QStringLiteral("type")), Notifier::dateOf(item)});
    s.items = std::move(items);
}

void clear() {
    Store& s = store();
    s.items.clear();
    s.entries.clear();
    s.unread.set(0);
}

}  // namespace

const QStringList& Notifier::types() {
    static const QStringList t = {QStringLiteral("reply"), QStringLiteral("like"),   QStringLiteral("review"),
                                  QStringLiteral("vip"),   QStringLiteral("system"), QStringLiteral("favup"),
                                  QStringLiteral("fixed")};
    return t;
}

const QList<QJsonObject>& Notifier::items() {
    return store().items;
}

Observable<int>& Notifier::unread() {
    return store().unread;
}

QString Notifier::seen() {
    return Api::I().prefs().getString(prefkeys::notifySeen);
}

bool Notifier::enabled(const QString& type) {
    // Only the switched types have a preference: a type from the backend never names another
    // setting (the update or the cat switch).
    if (!types().contains(type)) return true;
    return Api::I().prefs().getBool(prefkeys::notifyTypePrefix + type, true);
}

QString Notifier::dateOf(const QJsonObject& item) {
    const QString date = json::str(item, QStringLiteral("date"));
    return date == QLatin1String("null") ? QString() : date;
}

bool Notifier::isNewer(const QJsonObject& item, const QString& mark) {
    const QString date = dateOf(item);
    return !date.isEmpty() && date > mark;
}

QCoro::Task<> Notifier::refresh(bool force) {
    Store& s = store();
    if (!Api::I().initialised()) co_return;
    if (!Api::I().loggedIn()) {
        // A request still out for the account that left is not taken either.
        s.taken = s.sent;
        clear();
        co_return;
    }
    const qint64 now = Api::nowMs();
    if (!force && now - s.last < kMinGapMs) co_return;
    s.last = now;
    const QString sentWith = Api::I().token();
    const quint64 number = ++s.sent;

    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/me/notifications"), false);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        co_return;
    }
    // An answer for an account that has since signed out or changed is not ours.
    if (Api::I().token() != sentWith || number <= s.taken) co_return;
    if (!answer.isObject()) co_return;
    const QJsonValue list = answer.toObject().value(QLatin1String("items"));
    if (!list.isArray() && !list.isNull() && !list.isUndefined()) co_return;
    s.taken = number;

    QList<QJsonObject> items;
    const QJsonArray array = list.toArray();
    items.reserve(array.size());
    for (const QJsonValue& v : array)
        if (v.isObject()) items.append(v.toObject());
    take(std::move(items));

    // On the first run the messages already there count as seen.
    if (seen().isEmpty()) {
        const QString newest = newestDate(s.entries);
        if (!newest.isEmpty()) storeSeen(newest);
    }
    _recount();
}

QCoro::Task<> Notifier::markAllRead() {
    Store& s = store();
    if (!Api::I().initialised()) co_return;
    // The mark only moves forward: a shorter or older list (another account's) must not make
    // what was seen before unread again.
    const QString newest = newestDate(s.entries);
    if (newest > seen()) storeSeen(newest);
    s.unread.set(0);
    co_return;
}

void Notifier::_recount() {
    Store& s = store();
    const QString mark = seen();
    QHash<QString, bool> on;
    int count = 0;
    for (const Entry& e : s.entries) {
        if (e.date.isEmpty() || !(e.date > mark)) continue;
        auto it = on.find(e.type);
        if (it == on.end()) it = on.insert(e.type, enabled(e.type));
        if (*it) ++count;
    }
    s.unread.set(count);
}

void Notifier::resetForTests() {
    Store& s = store();
    s.last = 0;
    s.taken = s.sent;
    clear();
}
