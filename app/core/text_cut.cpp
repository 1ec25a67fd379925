#include "core/text_cut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Longer than any grapheme met in practice (a family emoji with skin tones is 19 units), so
// the window's own start, which the finder takes for a boundary, is never the answer
// while a real boundary lies inside.
constexpr qsizetype kLookBehind = 96;
// The units after the cut that decide whether it falls before a combining mark or joiner.
constexpr qsizetype kLookAhead = 8;

}  // namespace

namespace textcut {

qsizetype boundaryAtOrBefore(QStringView text, qsizetype max) {
    if (max >= text.size()) return text.size();
    if (max <= 0) return 0;
    const qsizetype from = std::max<qsizetype>(0, max - kLookBehind);
    const qsizetype to = std::min(text.size(), max + kLookAhead);
    const QString window = text.mid(from, to - from).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(max - from);
    if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    return from + std::max<qsizetype>(0, finder.position());
}

QString head(const QString& text, qsizetype max) {
    if (max >= text.size()) return text;
    return text.left(boundaryAtOrBefore(text, max));
}

QString firstGrapheme(QStringView text) {
    const QString window = text.left(kLookBehind).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    const qsizetype end = finder.toNextBoundary();
    return window.left(end > 0 ? end : 1);
}

}  // namespace textcut
