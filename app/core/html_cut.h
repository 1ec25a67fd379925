#pragma once

#include <QString>

// A rich text from outside is laid out whole on the UI thread, so what is laid out of it is
// bounded. The cut never falls inside a tag, an entity or a grapheme; the reader parses the
// elements it leaves open as if they were closed.
struct HtmlCut {
    QString html;
    bool cut = false;
};
HtmlCut cutHtml(const QString& html, qsizetype maxUnits);
