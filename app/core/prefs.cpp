/*
 * Holds all preferences in one JSON object in memory, read once from disk by the constructor.
 * Getters look only at that object, while setters change it and then rewrite the whole file
 * through store and write. Changes made to the file by another Prefs object are therefore not
 * seen, and the last writer wins.
 */
#include "core/prefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Integers are stored as JSON numbers; only whole numbers within the exact range of a
// double read back as integers.
bool wholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
}

}  // namespace

QString Prefs::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/prefs.json");
}

Prefs::Prefs(QString path) : _path(std::move(path)) {
    QFile f(_path);
    // A file that is missing or cannot be opened simply means starting empty.
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    // Closed before moveAside, since Windows does not rename a file that is still open.
    f.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        _values = doc.object();
        return;
    }
    // A damaged file reads as empty. It is moved aside first, so the next set (a few
    // seconds later) cannot destroy the only copy of the theme, the agreement or a token.
    if (!bytes.trimmed().isEmpty()) moveAside();
}

void Prefs::moveAside() const {
    // The stamp goes down to milliseconds, so repeated damage gets separate names.
    const QString aside =
        _path + QStringLiteral(".broken-") + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmsszzz");
    // When renaming fails a copy is tried, which leaves the damaged original in place until the
    // next write replaces it.
    if (!QFile::rename(_path, aside)) QFile::copy(_path, aside);
    QFile::setPermissions(aside, kOwnerOnly);
}

QString Prefs::getString(const QString& key, const QString& def) const {
    const QJsonValue v = _values.value(key);
    return v.isString() ? v.toString() : def;
}

bool Prefs::getBool(const QString& key, bool def) const {
    // No conversion: the text "true" or the number 1 gives the default.
    const QJsonValue v = _values.value(key);
    return v.isBool() ? v.toBool() : def;
}

qint64 Prefs::getInt(const QString& key, qint64 def) const {
    const QJsonValue v = _values.value(key);
    return wholeNumber(v) ? static_cast<qint64>(v.toDouble()) : def;
}

double Prefs::getDouble(const QString& key, double def) const {
    const QJsonValue v = _values.value(key);
    // Accepts what setInt stored as well, since both are JSON numbers.
    return v.isDouble() ? v.toDouble() : def;
}

QStringList Prefs::getStringList(const QString& key) const {
    QStringList out;
    const QJsonValue v = _values.value(key);
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray()) {
        // Elements that are not texts are skipped; the rest of the list is kept.
        if (e.isString()) out << e.toString();
    }
    return out;
}

bool Prefs::contains(const QString& key) const {
    return _values.contains(key);
}

QStringList Prefs::keys() const {
    return _values.keys();
}

bool Prefs::setString(const QString& key, const QString& value) {
    return store(key, value);
}

bool Prefs::setBool(const QString& key, bool value) {
    return store(key, value);
}

bool Prefs::setInt(const QString& key, qint64 value) {
    // JSON numbers are doubles here, so a value such as 2^53 + 2 is stored but getInt then returns
    // its default.
    return store(key, static_cast<double>(value));
}

bool Prefs::setDouble(const QString& key, double value) {
    return store(key, value);
}

bool Prefs::setStringList(const QString& key, const QStringList& value) {
    return store(key, QJsonArray::fromStringList(value));
}

bool Prefs::remove(const QString& key) {
    // An absent key counts as removed and the disk is not touched.
    if (!_values.contains(key)) return true;
    _values.remove(key);
    return write();
}

bool Prefs::writable() const {
    const QFileInfo info(_path);
    // Asking has a side effect: the folder is created if needed.
    if (!QDir().mkpath(info.absolutePath())) return false;
    // An existing file is judged itself, and a directory of that name fails; otherwise the folder
    // decides.
    if (info.exists()) return info.isFile() && info.isWritable();
    return QFileInfo(info.absolutePath()).isWritable();
}

bool Prefs::store(const QString& key, const QJsonValue& value) {
    _values.insert(key, value);
    return write();
}

bool Prefs::write() const {
    const QFileInfo info(_path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    // Create the file owner-only first: the atomic save keeps the permissions of the file
    // it replaces, so the secret never sits in a world-readable file.
    if (!info.exists()) {
        QFile seed(_path);
        if (!seed.open(QIODevice::WriteOnly, kOwnerOnly)) return false;
        // The seed stays empty until the commit. If the run ends in between, the constructor finds
        // a blank file and starts empty without moving it aside.
        seed.close();
    } else {
        QFile::setPermissions(_path, kOwnerOnly);
    }
    // Data goes to a temporary file that replaces the real one only on commit, so each early
    // return below leaves the previous contents in place.
    QSaveFile f(_path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = QJsonDocument(_values).toJson(QJsonDocument::Indented);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    // Set once more on the file now in place, in case the replacement did not take over the
    // permissions.
    QFile::setPermissions(_path, kOwnerOnly);
    return true;
}
