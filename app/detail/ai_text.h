#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// Reading the assistant's replies: cleaning, the repositories named by links, and the
// small Markdown subset the replies use.
namespace ai {

// The hint shown in place of a reply that leaks the backend's tool-call markup.
extern const QString kGarbledReplyHint;

// True when the reply text carries the backend's tool-call markup.
bool isGarbledReply(const QString& reply);
// The reply trimmed, or kGarbledReplyHint when it is garbled.
QString cleanAiReply(const QJsonValue& reply);

// The repositories a reply shows: `repos` first, then the GitHub repositories linked in
// `text` (not already among apps and repos), up to 6 in all. The link-only ones carry
// "repo", "name", "owner", "avatar", "url" and "linkOnly" true.
QJsonArray reposWithReplyLinks(const QJsonArray& apps, const QJsonArray& repos, const QString& text);

// One piece of a rendered reply line.
struct MdSpan {
    enum Kind { Plain, Bold, Link };
    Kind kind = Plain;
    QString text;        // for a link, its address
    bool heavy = false;  // heaviest weight (bold runs and the plain text of headings)
    friend bool operator==(const MdSpan&, const MdSpan&) = default;
};
using MdLine = QList<MdSpan>;

// The reply's lines: headings ("#" to "####"), list markers turned into "• ", bold runs
// and http(s) addresses.
QList<MdLine> mdLines(const QString& text);
// The same as rich text built only from escaped pieces, so markup in a reply shows as
// text; links are anchors whose href is the address.
QString md(const QString& text);

// The colour of links in replies (also the assistant's accent).
inline constexpr const char* kLinkColour = "#0b6bd8";

}  // namespace ai
