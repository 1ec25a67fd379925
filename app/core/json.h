#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reading backend records with defaults. Texts follow the backend's loose typing:
// a number 5.0 reads as "5", null and absent read as the default.
namespace json {

QString text(const QJsonValue& v, const QString& def = QString());
QString str(const QJsonObject& o, const QString& key, const QString& def = QString());
double toNum(const QJsonValue& v, double def = 0);
double num(const QJsonObject& o, const QString& key, double def = 0);
// Truncated toward zero; beyond the 64-bit range (infinities included) the nearest end of
// it. NaN gives the default.
qint64 truncToInt(double d, qint64 def = 0);
// A number, or a text of one, as truncToInt makes it; anything else, and a value that is
// not finite, gives the default.
qint64 toInt(const QJsonValue& v, qint64 def = 0);
qint64 integer(const QJsonObject& o, const QString& key, qint64 def = 0);
bool toBool(const QJsonValue& v, bool def = false);
bool boolean(const QJsonObject& o, const QString& key, bool def = false);
QJsonObject obj(const QJsonObject& o, const QString& key);
QJsonArray arr(const QJsonObject& o, const QString& key);
// The maps of the list under `key`; anything else in it is left out.
QJsonArray maps(const QJsonObject& o, const QString& key);
QJsonObject toObj(const QJsonValue& v);
QJsonArray toArr(const QJsonValue& v);

}  // namespace json
