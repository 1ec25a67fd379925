/*
 * Prepares a raw reply for display in three independent ways. Replies with leaked tool-call markup
 * are swapped for a hint, GitHub links in the text are gathered as extra repositories, and the
 * text is split into lines of plain, bold and link spans. The rich text is built from those same
 * spans, so both forms agree on what is a heading, a list item or a link.
 */
#include "detail/ai_text.h"

#include "core/json.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace ai {

const QString kGarbledReplyHint = QStringLiteral("刚才的资料查询没有正确完成，点击“重新发送”再试一次。");

namespace {

constexpr qsizetype kMaxRepos = 6;

// GitHub's own top-level pages, which are not owners.
const QSet<QString>& sitePaths() {
    static const QSet<QString> paths{
        "about",    "apps",  "collections", "contact",       "enterprise", "events",  "explore", "features",
        "issues",   "login", "marketplace", "notifications", "orgs",       "pricing", "pulls",   "search",
        "settings", "site",  "sponsors",    "topics",        "trending",   "users"};
    return paths;
}

}  // namespace

// Matches anywhere in the text and in any case: "tool_call", "Tool calls" and "toolcall" all
// count.
bool isGarbledReply(const QString& reply) {
    static const QRegularExpression garbled(QStringLiteral("DSML|tool[_ -]?calls?"),
                                            QRegularExpression::CaseInsensitiveOption);
    return garbled.match(reply).hasMatch();
}

QString cleanAiReply(const QJsonValue& reply) {
    const QString text = json::text(reply).trimmed();
    return isGarbledReply(text) ? kGarbledReplyHint : text;
}

QJsonArray reposWithReplyLinks(const QJsonArray& apps, const QJsonArray& repos, const QString& text) {
    // The name ends where the address ends: at the end, a separator or Chinese punctuation,
    // never inside a word.
    static const QRegularExpression link(
        QStringLiteral("https://(?:www\\.)?github\\.com/([A-Za-z0-9-]+)/([A-Za-z0-9_.-]+)"
                       "(?=$|[/\\s?#)\\]>。，；：！？])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QJsonArray out = repos;
    // Keys are lower-cased because GitHub treats names that differ only in case as the same.
    // Repositories of the apps block duplicates but are not added to the result.
    QSet<QString> seen;
    for (const QJsonArray* list : {&apps, &repos})
        for (const QJsonValue& v : *list) {
            const QJsonValue repo = v.toObject().value(QLatin1String("repo"));
            if (repo.isString()) seen.insert(repo.toString().toLower());
        }
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        // The limit stops only additions: if `repos` already holds more than six, all of them
        // stay.
        if (out.size() >= kMaxRepos) break;
        const QRegularExpressionMatch m = it.next();
        const QString owner = m.captured(1);
        QString name = m.captured(2);
        // Dropped before the duplicate test, so that a clone address and the page address count as
        // one repository.
        if (name.endsWith(QLatin1String(".git"), Qt::CaseInsensitive)) name.chop(4);
        // An address such as github.com/topics/ai has the shape of owner and name but is no
        // repository.
        if (sitePaths().contains(owner.toLower())) continue;
        // A name that was just ".git" is empty by now.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QString key = owner + '/' + name;
        if (seen.contains(key.toLower())) continue;
        seen.insert(key.toLower());
        out.append(QJsonObject{{"repo", key},
                               {"name", name},
                               {"owner", owner},
                               {"avatar", QStringLiteral("https://github.com/%1.png?size=96").arg(owner)},
                               {"url", QStringLiteral("https://github.com/") + key},
                               {"linkOnly", true}});
    }
    return out;
}

QList<MdLine> mdLines(const QString& text) {
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    static const QRegularExpression heading(QStringLiteral("^#{1,4}\\s*"));
    static const QRegularExpression listMarker(QStringLiteral("^\\s*[-*]\\s+"));
    static const QRegularExpression boldOrLink(QStringLiteral("\\*\\*(.+?)\\*\\*|(https?://[^\\s)）]+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString all = text;
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Runs after the line ends are unified, since "\r\n\r\n\r\n" has no three "\n" in a row.
    // Longer gaps shrink to one empty line.
    all.replace(manyBreaks, QStringLiteral("\n\n"));
    QList<MdLine> lines;
    // For example, "# A", an empty line and "- **b** c" give a heavy "A", a line without spans,
    // and "• ", bold "b", " c".
    for (QString line : all.split('\n')) {
        bool isHeading = false;
        const QRegularExpressionMatch h = heading.match(line);
        if (h.hasMatch()) {
            line.remove(0, h.capturedLength());
            isHeading = true;
        }
        // The marker needs white space after it, so a line that opens with "**bold**" is not taken
        // for a list item. Any indent before the marker is dropped with it.
        const QRegularExpressionMatch marker = listMarker.match(line);
        if (marker.hasMatch()) line.replace(0, marker.capturedLength(), QStringLiteral("• "));

        MdLine spans;
        auto plain = [&](const QString& piece) {
            if (!piece.isEmpty()) spans.append(MdSpan{MdSpan::Plain, piece, isHeading});
        };
        qsizetype at = 0;
        auto it = boldOrLink.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            plain(line.mid(at, m.capturedStart() - at));
            // The first group has no position when the address alternative matched, which tells
            // the two kinds apart.
            if (m.capturedStart(1) >= 0)
                spans.append(MdSpan{MdSpan::Bold, m.captured(1), true});
            else
                spans.append(MdSpan{MdSpan::Link, m.captured(2), false});
            // The text between two matches becomes plain spans, so nothing but the asterisks of
            // bold runs is lost here.
            at = m.capturedEnd();
        }
        plain(line.mid(at));
        // Lines without spans are kept too, as they become the empty lines between paragraphs.
        lines.append(spans);
    }
    return lines;
}

QString md(const QString& text) {
    QStringList out;
    for (const MdLine& line : mdLines(text)) {
        QString html;
        for (const MdSpan& span : line) {
            // Quotes are escaped as well, so an address cannot end the href attribute early.
            const QString escaped = span.text.toHtmlEscaped();
            switch (span.kind) {
                case MdSpan::Link:
                    // Both values go into one arg() call, which fills the places in a single pass.
                    // With two calls in a row, a "%2" inside an address would be taken for a place
                    // to fill.
                    html += QStringLiteral(
                                "<a href=\"%1\" style=\"color:%2; font-size:14px; "
                                "text-decoration:underline;\">%1</a>")
                                .arg(escaped, QLatin1String(kLinkColour));
                    break;
                case MdSpan::Bold:
                case MdSpan::Plain:
                    html += span.heavy
                                ? QStringLiteral("<span style=\"font-weight:900;\">%1</span>").arg(escaped)
                                : escaped;
                    break;
            }
        }
        out.append(html);
    }
    // Blanks in a reply are kept as typed.
    return QStringLiteral("<span style=\"white-space:pre-wrap;\">%1</span>")
        .arg(out.join(QStringLiteral("<br>")));
}

}  // namespace ai
