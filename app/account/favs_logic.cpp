/*
 * Decides which folder an app is in, which apps a filter shows and which are picked, comparing ids
 * as text throughout because the stored map has text keys. Folders are not stored as such: they
 * are derived from the entries, so one exists only while an app points to it. Nothing here saves
 * anything; after moveTo() the caller has to encode the map and store it.
 */
#include "account/favs_logic.h"

#include "core/json.h"
#include "core/prefs_keys.h"

#include <QJsonArray>

namespace favs {

namespace {

const QString kNone = QStringLiteral("—");

QString idOf(const QJsonValue& id) {
    return json::text(id, QStringLiteral("null"));
}

// A value shown as it comes, "—" when there is none.
QString asItComes(const QJsonObject& app, const char* key) {
    // Null and a missing key both give the dash; a 0 is a value and is shown as one.
    const QJsonValue v = app.value(QLatin1String(key));
    return v.isNull() || v.isUndefined() ? kNone : json::text(v);
}

}  // namespace

QString folderKey(const std::optional<QJsonObject>& user) {
    return QString(prefkeys::foldersPrefix) +
           (user ? idOf(user->value(QLatin1String("id"))) : QStringLiteral("null"));
}

QString idText(const QJsonObject& app) {
    return idOf(app.value(QLatin1String("id")));
}

Folders Folders::read(const QString& stored) {
    Folders folders;
    const std::optional<orderedjson::Members> members = orderedjson::parseObject(stored);
    if (!members) return folders;
    for (const auto& [id, name] : *members)
        if (name.isString()) folders._entries.append({id, name});
    return folders;
}

QString Folders::encode() const {
    return orderedjson::encodeObject(_entries);
}

std::optional<QString> Folders::of(const QString& id) const {
    // The name is always a text here, since read() drops other values and put() takes only a
    // QString.
    for (const auto& [key, name] : _entries)
        if (key == id) return name.toString();
    return std::nullopt;
}

QString Folders::folderOf(const QJsonObject& app) const {
    // Having no folder turns into the name of the filter, so shown() needs no special case for
    // "未分组".
    return of(idText(app)).value_or(kUngrouped);
}

QStringList Folders::names() const {
    QStringList names;
    // Entries a: Games, b: Work, c: Games give Games, Work. If a then moves to Work, its entry
    // keeps the first place and the result is Work, Games.
    for (const auto& entry : _entries) {
        const QString name = entry.second.toString();
        if (!names.contains(name)) names << name;
    }
    return names;
}

void Folders::put(const QString& id, const QString& name) {
    for (auto& entry : _entries) {
        if (entry.first == id) {
            entry.second = name;
            return;
        }
    }
    _entries.append({id, name});
}

void Folders::remove(const QString& id) {
    _entries.removeIf([&id](const auto& entry) { return entry.first == id; });
}

Move moveTo(Folders& folders, const QString& id, const QString& name) {
    // Both names already mean something in shown(): a folder called "全部" could never be shown
    // alone, and one called "未分组" would mix with the apps that have none.
    if (name == kAll || name == kUngrouped) return Move::Refused;
    if (name.isEmpty()) {
        folders.remove(id);
        return Move::Cleared;
    }
    folders.put(id, name);
    return Move::Set;
}

QList<QJsonObject> shown(const QJsonValue& answer, const Folders& folders, const QString& selected) {
    QList<QJsonObject> out;
    // An answer that is not a map becomes an empty object, whose "items" are missing.
    for (const QJsonValue& item : json::arr(answer.toObject(), QStringLiteral("items"))) {
        if (!item.isObject()) continue;
        const QJsonObject app = item.toObject();
        if (selected == kAll || folders.folderOf(app) == selected) out.append(app);
    }
    return out;
}

QString compareLabel(int picks) {
    return QStringLiteral("对比 %1/%2").arg(picks).arg(kMaxPicks);
}

bool Picks::has(const QJsonObject& app) const {
    const QString id = idText(app);
    return std::any_of(_list.begin(), _list.end(), [&id](const QJsonObject& p) { return idText(p) == id; });
}

bool Picks::canChange(const QJsonObject& app) const {
    // With two picks, a third app gets false while both picked ones still get true.
    return has(app) || size() != kMaxPicks;
}

void Picks::set(const QJsonObject& app, bool ticked) {
    const QString id = idText(app);
    // Removing first means that ticking an app twice does not list it twice; the newer copy goes
    // to the end. The limit is not tested here, so callers ask canChange() beforehand.
    _list.removeIf([&id](const QJsonObject& p) { return idText(p) == id; });
    if (ticked) _list.append(app);
}

Column column(const QJsonObject& app) {
    QStringList os;
    // With no entries the line is the bare "平台：", without the dash used for the numbers.
    for (const QJsonValue& v : json::arr(app, QStringLiteral("os"))) os << json::text(v);
    return {.title = json::str(app, QStringLiteral("title")),
            .summary = json::str(app, QStringLiteral("summary")),
            .platforms = QStringLiteral("平台：") + os.join(QStringLiteral(" / ")),
            .downloads = QStringLiteral("下载：") + asItComes(app, "downloads"),
            .stars = QStringLiteral("Star：") + asItComes(app, "stars")};
}

}  // namespace favs
