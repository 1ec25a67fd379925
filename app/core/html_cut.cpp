/*
 * Shortens HTML by moving the end backwards: to a boundary from textcut, then in front of an
 * unfinished tag, then in front of an unfinished entity.
 */
#include "core/html_cut.h"

#include "core/text_cut.h"

namespace {

// Entities are short ("&nbsp;", "&#x1F600;"); a longer run after "&" is text.
constexpr qsizetype kLongestEntity = 32;

bool endsInsideEntity(QStringView head, qsizetype amp) {
    if (amp < 0 || head.size() - amp > kLongestEntity) return false;
    for (const QChar c : head.mid(amp + 1))
        if (c == u';' || c == u'<' || c.isSpace()) return false;
    return true;
}

}  // namespace

HtmlCut cutHtml(const QString& html, qsizetype maxUnits) {
    if (html.size() <= maxUnits) return {html, false};
    qsizetype end = textcut::boundaryAtOrBefore(html, maxUnits);
    const QStringView head = QStringView(html).first(end);
    const qsizetype open = head.lastIndexOf(u'<');
    // A "<" after the last ">" is a tag still open; with neither present both are -1 and the end
    // stays.
    if (open > head.lastIndexOf(u'>')) end = open;
    const qsizetype amp = QStringView(html).first(end).lastIndexOf(u'&');
    if (endsInsideEntity(QStringView(html).first(end), amp)) end = amp;
    return {html.left(end), true};
}
