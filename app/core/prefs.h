#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The application's key-value preferences: one JSON file, rewritten atomically on every
// set so that a crash never leaves half a file. The file is owner-only because it may hold
// the sign-in token on machines without a credential store.
class Prefs {
public:
    // The default file in the per-user configuration folder.
    static QString defaultPath();

    // A file that is not a JSON object reads as empty and is first renamed to
    // "<path>.broken-<UTC stamp>", so that what it held is not lost.
    explicit Prefs(QString path = defaultPath());

    QString path() const { return _path; }

    // A value of another type than asked for reads as the default.
    QString getString(const QString& key, const QString& def = {}) const;
    bool getBool(const QString& key, bool def = false) const;
    qint64 getInt(const QString& key, qint64 def = 0) const;
    double getDouble(const QString& key, double def = 0) const;
    QStringList getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each returns false when the file could not be written; the value is then still
    // held in memory for this run.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // False when the folder cannot be created or the file cannot be written.
    bool writable() const;

private:
    bool store(const QString& key, const QJsonValue& value);
    void moveAside() const;
    bool write() const;

    QString _path;
    QJsonObject _values;
};
