/*
 * Holds the assistant threads as JSON objects in memory and mirrors the whole list into one
 * preference string. ensureLoaded has to run first, because lookups and edits work on whatever is
 * in memory. setMessages, appendMessage and setKeys all go through edit, which changes the thread
 * in place, stamps it, writes the list and then announces the change. Adding a thread writes
 * without that signal.
 */
#include "detail/ai_threads.h"

#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace {

// Both the search for a global thread and the migrated one use this key; if they differed, a later
// load would migrate the legacy messages again, since their entry is not removed.
QString globalScope() {
    return QStringLiteral("global");
}

// The stored text as a list of maps; none when it is missing, not JSON or of another shape.
std::optional<QList<QJsonObject>> mapsOf(const QString& stored) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& v : doc.array()) {
        // One element that is not an object rejects the whole list: [{}, 5] gives none, while []
        // gives an empty list.
        if (!v.isObject()) return std::nullopt;
        out.append(v.toObject());
    }
    return out;
}

Prefs* prefsOrNull() {
    try {
        return &Api::I().prefs();
    } catch (const std::exception&) {
        return nullptr;
    }
}

qint64 g_lastMicros = 0;

}  // namespace

AiThreads& AiThreads::I() {
    static AiThreads store;
    return store;
}

void AiThreads::resetForTests() {
    I()._loaded = false;
    I()._loadedFor = nullptr;
    I()._threads.clear();
}

qint64 AiThreads::nowMicros() {
    // The clock has millisecond steps, so calls within one count up from the last value: at 5 ms
    // they give 5000, 5001, 5002. The max also keeps ids rising when the clock steps back.
    g_lastMicros = std::max(Api::nowMs() * 1000, g_lastMicros + 1);
    return g_lastMicros;
}

QString AiThreads::stamp(qint64 micros) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // toString stops at milliseconds; the rest follows as three padded digits, so 1234007 micros
    // ends in .234007. The fixed width lets ofScope compare stamps as text.
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

QJsonArray AiThreads::newest(const QJsonArray& messages) {
    if (messages.size() <= kMaxMessages) return messages;
    QJsonArray out;
    // With 63 messages the copy starts at index 3 and keeps 60.
    for (qsizetype i = messages.size() - kMaxMessages; i < messages.size(); ++i) out.append(messages.at(i));
    return out;
}

QString AiThreads::titleOf(const QString& text) {
    QString t = text;
    // The pair goes first, else a Windows line break would turn into two blanks.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace('\n', ' ');
    t.replace('\r', ' ');
    return t.trimmed();
}

QJsonObject AiThreads::makeThread(const QString& projectKey, const QString& projectTitle,
                                  const QString& contextPrompt, const QJsonArray& messages) {
    // One reading serves id, createdAt and updatedAt, so the three agree.
    const qint64 now = nowMicros();
    const QString title = messages.isEmpty()
                              ? QStringLiteral("新对话")
                              : titleOf(json::str(messages.first().toObject(), QStringLiteral("content")));
    return QJsonObject{{"id", QString::number(now)},     {"title", title},
                       {"projectKey", projectKey},       {"projectTitle", projectTitle},
                       {"contextPrompt", contextPrompt}, {"createdAt", stamp(now)},
                       {"updatedAt", stamp(now)},        {"messages", messages}};
}

void AiThreads::ensureLoaded() {
    Api* api = &Api::I();
    // _loadedFor turns null once its Api is destroyed, so a new one is noticed even at the same
    // address.
    if (_loaded && _loadedFor == api) return;
    Prefs* prefs = prefsOrNull();
    if (!prefs) return;  // nothing to read yet; the next use tries again
    // Set before the migration below, because write() does nothing without _loadedFor.
    _loaded = true;
    _loadedFor = api;
    _threads =
        mapsOf(prefs->getString(prefkeys::aiThreads, QStringLiteral("[]"))).value_or(QList<QJsonObject>{});

    const bool hasGlobal = std::any_of(_threads.cbegin(), _threads.cend(), [](const QJsonObject& t) {
        return json::str(t, QStringLiteral("projectKey")) == globalScope();
    });
    if (hasGlobal || !prefs->contains(prefkeys::aiLegacy)) return;
    const std::optional<QList<QJsonObject>> legacy = mapsOf(prefs->getString(prefkeys::aiLegacy));
    if (!legacy || legacy->isEmpty()) return;
    QJsonArray messages;
    for (const QJsonObject& m : *legacy) messages.append(m);
    _threads.append(makeThread(globalScope(), QStringLiteral("Brivane助手"), QString(), newest(messages)));
    write();
}

std::optional<QJsonObject> AiThreads::thread(const QString& id) const {
    const qsizetype i = indexOf(id);
    if (i < 0) return std::nullopt;
    return _threads.at(i);
}

QList<QJsonObject> AiThreads::ofScope(const QString& projectKey) const {
    QList<QJsonObject> out;
    for (const QJsonObject& t : _threads)
        if (json::str(t, QStringLiteral("projectKey")) == projectKey) out.append(t);
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return json::str(a, QStringLiteral("updatedAt")) > json::str(b, QStringLiteral("updatedAt"));
    });
    return out;
}

qsizetype AiThreads::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < _threads.size(); ++i)
        if (json::str(_threads.at(i), QStringLiteral("id")) == id) return i;
    return -1;
}

void AiThreads::insertFront(QJsonObject thread) {
    _threads.prepend(std::move(thread));
    write();
}

bool AiThreads::edit(const QString& id, QObject* origin, const std::function<void(QJsonObject&)>& change) {
    const qsizetype i = indexOf(id);
    if (i < 0) return false;
    // A reference into the list: `change` must not add or remove threads, which could move the
    // object under it.
    QJsonObject& t = _threads[i];
    change(t);
    // Stamped after the change, so an updatedAt among the given keys does not win.
    t.insert(QStringLiteral("updatedAt"), stamp(nowMicros()));
    write();
    // After the write, so a listener that asks for the thread finds the saved state.
    Q_EMIT threadChanged(id, origin);
    return true;
}

bool AiThreads::setMessages(const QString& id, const QJsonArray& messages, QObject* origin) {
    return edit(id, origin, [&](QJsonObject& t) { t.insert(QStringLiteral("messages"), newest(messages)); });
}

bool AiThreads::appendMessage(const QString& id, const QJsonObject& message, QObject* origin) {
    return edit(id, origin, [&](QJsonObject& t) {
        QJsonArray messages = json::arr(t, QStringLiteral("messages"));
        messages.append(message);
        t.insert(QStringLiteral("messages"), newest(messages));
    });
}

bool AiThreads::setKeys(const QString& id, const QJsonObject& keys, QObject* origin) {
    return edit(id, origin, [&](QJsonObject& t) {
        for (auto it = keys.begin(); it != keys.end(); ++it) t.insert(it.key(), it.value());
    });
}

void AiThreads::write() {
    // Only into the preferences that were read; a gateway that went takes no more writes.
    if (!_loadedFor) return;
    Prefs* prefs = nullptr;
    try {
        prefs = &_loadedFor->prefs();
    } catch (const std::exception&) {
        return;
    }
    QJsonArray all;
    for (const QJsonObject& t : _threads) all.append(t);
    prefs->setString(prefkeys::aiThreads,
                     QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}
