/*
 * Removes style blocks, then rewrites the style attributes of the tags that are left.
 * withoutForeignStyles finds those tags, restyledTag replaces the attributes in each, and
 * keptStyle decides which declarations survive; text between the matches is copied as it is.
 */
#include "core/html_style.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Expects a trimmed, lower-case name, as keptStyle passes it. "font" counts only as the full name,
// so font-weight and font-style stay, while the prefix "border" also covers border-left-width.
bool setsSizeOrColour(const QString& property) {
    static const QStringList prefixes = {
        QStringLiteral("background"), QStringLiteral("border"),  QStringLiteral("margin"),
        QStringLiteral("padding"),    QStringLiteral("outline"), QStringLiteral("min-"),
        QStringLiteral("max-"),
    };
    static const QStringList names = {
        QStringLiteral("font"),           QStringLiteral("font-size"),    QStringLiteral("line-height"),
        QStringLiteral("width"),          QStringLiteral("height"),       QStringLiteral("text-indent"),
        QStringLiteral("letter-spacing"), QStringLiteral("word-spacing"), QStringLiteral("zoom"),
    };
    if (property.contains(QLatin1String("color")) || names.contains(property)) return true;
    for (const QString& p : prefixes)
        if (property.startsWith(p)) return true;
    return false;
}

// The declarations of one style attribute that may stay, as a style attribute, or "".
QString keptStyle(const QString& declarations) {
    QStringList kept;
    for (const QString& d : declarations.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = d.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        const QString property = d.left(colon).trimmed().toLower();
        if (!setsSizeOrColour(property)) kept << d.trimmed();
    }
    if (kept.isEmpty()) return {};
    QString value = kept.join(QStringLiteral("; "));
    // A value that stood in single quotes may hold double quotes, which would end the rewritten
    // attribute too early.
    value.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return QStringLiteral(" style=\"%1\"").arg(value);
}

QString restyledTag(const QString& tag) {
    static const QRegularExpression style(
        QStringLiteral("\\s+style\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = style.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(tag).mid(from, m.capturedStart() - from);
        QString value = m.captured(1);
        // Only one of the three groups takes part in a match: double-quoted, single-quoted or
        // bare. An empty attribute leaves value empty and so disappears.
        if (m.capturedLength(2) > 0) value = m.captured(2);
        if (m.capturedLength(3) > 0) value = m.captured(3);
        // The match includes the space before the attribute, and keptStyle brings its own. From
        // style="color:red; text-align:center" it returns style="text-align:center"; when nothing
        // is kept, the space goes too.
        out += keptStyle(value);
        from = m.capturedEnd();
    }
    if (from == 0) return tag;
    out += QStringView(tag).mid(from);
    return out;
}

}  // namespace

QString withoutForeignStyles(const QString& html) {
    const auto options = QRegularExpression::CaseInsensitiveOption;
    // An unclosed block runs to the end, as the HTML reader takes it.
    static const QRegularExpression styleBlock(QStringLiteral("<style\\b[^>]*>[\\s\\S]*?(?:</style\\s*>|$)"),
                                               options);
    // A tag never holds "<": each scan stops at the next one, so text without ">" costs no
    // more than its length.
    static const QRegularExpression tagWithStyle(QStringLiteral("<[a-z][^<>]*\\bstyle\\s*=[^<>]*>"), options);
    QString s = html;
    s.remove(styleBlock);
    QString out;
    qsizetype from = 0;
    for (auto it = tagWithStyle.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(s).mid(from, m.capturedStart() - from);
        out += restyledTag(m.captured(0));
        from = m.capturedEnd();
    }
    // A match ends past 0, so 0 means no tag had a style attribute.
    if (from == 0) return s;
    out += QStringView(s).mid(from);
    return out;
}
