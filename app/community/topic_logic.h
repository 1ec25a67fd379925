#pragma once

#include "core/share_data.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The rules of a topic card, its actions and attachments, apart from their widgets.
namespace topic {

// Only the exact value true counts for a topic's flags.
bool flag(const QJsonObject& o, const char* key);
// A count; missing or not a number is 0.
qint64 count(const QJsonObject& o, const char* key);

struct StatusTag {
    QString label;
    QRgb fill;
    QRgb text;
};
// "pending", "listed", "rejected"; anything else reads as "pending".
StatusTag statusTag(const QString& status);
// The title line is left out for a project share titled with the project's name, unless
// the topic is pinned or digest.
bool showsTitleLine(const QJsonObject& t);
// The project's status tag leads the title when the title differs from the project name.
std::optional<StatusTag> titleStatus(const QJsonObject& t);

// The project block of a project map.
struct ProjectView {
    qint64 id = 0;   // catalogue app id, 0 when not listed
    QString name;    // name, else repo, else "GitHub"
    QString link;    // the repository's or the homepage's address, "" for none
    QString second;  // summary, intro, repo or homepage, the first not empty
    QString button;  // "查看", "GitHub", "官网", "" for none
    QString repo;
};
ProjectView projectView(const QJsonObject& project);
// "已上架" beside the name: listed and titled with the name by the card's own topic.
bool showsListed(const ProjectView& view, const QString& cardTitle);

// --- the footer and sharing ---
// "<ago> · <views> 浏览".
QString footerText(const QJsonObject& t);
QString footerText(const QJsonObject& t, const QString& ago);
ShareData shareData(const QJsonObject& t, const QString& site);
// The text form of an image entry (a map's "url").
QString imageText(const QJsonValue& entry);
QStringList images(const QJsonObject& t);

// --- likes ---
// One tap on the heart: the state shown before it and its place among the taps.
struct LikeTap {
    int seq = 0;
    bool was = false;
    QJsonValue likesBefore;
};
// The per-card sequence of like taps: each tap toggles what is shown; only the answer of
// the latest tap is laid over the topic, and when that one fails the state from before
// it comes back.
class LikeTracker {
public:
    LikeTap tap(QJsonObject& t);
    // Whether the answer was applied (the tap is still the latest).
    bool answered(const LikeTap& tap, QJsonObject& t, const QJsonObject& answer) const;
    bool failed(const LikeTap& tap, QJsonObject& t) const;
    int latest() const { return _seq; }

private:
    int _seq = 0;
};

// --- view tracking ---
// The card counts as seen after two whole seconds of being watched without a break.
class ViewWatch {
public:
    // One tick; answers true when the view is to be reported now.
    bool tick(bool watched, qint64 nowMs);
    bool started() const { return _since.has_value(); }

private:
    std::optional<qint64> _since;
};

// --- actions ---
enum class Action { Copy, Edit, Pin, Digest, Delete, Report };
struct ActionRow {
    Action action;
    QString glyph;
    QString label;
};
QList<ActionRow> actions(const QJsonObject& t);
// Title, a space, the address.
QString copyText(const QJsonObject& t);
// The image field: one address a line, blank lines left out.
QJsonArray imageLines(const QString& field);
QString imageField(const QJsonObject& t);
// The body of an edit; `board` only for moderators.
QJsonObject editBody(const QString& title, const QString& content, const QString& imageField,
                     const std::optional<QString>& board);
// The mark request: 0 when the topic has the mark, else 1.
QJsonObject modBody(const QJsonObject& t, Action action);

inline constexpr int kReportNoteMax = 100;
const QStringList& reportReasons();
QString reportText(const QString& reason, const QString& note);

// --- body text ---
struct Piece {
    enum Kind { Plain, Link, Tag };
    Kind kind;
    QString text;
};
// The text cut into plain text, http(s) links and #tags, in order.
QList<Piece> richPieces(const QString& text);
// User-perceived characters.
QStringList graphemes(const QString& text);
// The first k characters without trailing white space, then "…" and a no-break space.
QString foldedText(const QStringList& chars, int k);
// The largest k in [0, n] for which fits(k) holds, fits being true up to some k and
// false after it; fits(0) is taken as true.
int longestFit(int n, const std::function<bool(int)>& fits);

}  // namespace topic
