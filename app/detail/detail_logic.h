#pragma once

#include "core/share_data.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the app detail page derives from the record it shows. Every function reads the
// record with defaults and never changes it.
namespace detail {

inline constexpr int kWideMin = 900;
inline constexpr double kTitleAfter = 90;
inline constexpr int kWideRelatedMax = 10;

// The GitHub release data, laid over the Gitee data when the app has any: Gitee's keys
// overwritten by GitHub's, the assets GitHub's followed by Gitee's.
QJsonObject releaseRecord(const QJsonObject& app);
// The "screenshots" as texts.
QStringList screenshots(const QJsonObject& app);
QJsonArray related(const QJsonObject& app);
// The known platforms of "os" (windows, macos, linux, android, ios, web), in the record's order.
QStringList platforms(const QJsonObject& app);
// "content" present and not null: the detailed introduction has been synced.
bool isFull(const QJsonObject& app);
bool isFavourited(const QJsonObject& app);

struct Stats {
    double stars = 0;
    double forks = 0;
    double downloads = 0;
    QString version;
};
Stats stats(const QJsonObject& app, const QJsonObject& release);
// numFmt of a count, "—" for 0 or less.
QString countText(double value);
// A number, or a text parsed as a decimal number; 0 otherwise.
double numberOf(const QJsonValue& value);

// The signed-in user is an administrator only when "is_admin" is exactly true.
bool isAdmin(const std::optional<QJsonObject>& user);

struct Notice {
    QString content;  // HTML
    QString url;      // trimmed, may be ""
    QString button;   // the link sheet's title; "" when absent
};
// None when the notice's content is blank.
std::optional<Notice> usageNotice(const QJsonObject& app);

// The introduction's replacement while the detailed text is not synced.
QString summaryOrWaiting(const QJsonObject& app);

// The mascot's greeting for the app, by the clock's second; "" for an empty title.
QString greeting(const QString& title, int second);

// What the share button hands to the share sheet; `site` is the store's web site.
ShareData shareOf(const QJsonObject& app, qint64 id, const QString& site);

struct Platform {
    QString glyph;  // the card parts' glyph name
    QRgb color;
    QString label;
};
Platform platform(const QString& name);

}  // namespace detail
