#pragma once

#include <QString>
#include <QStringView>

// Outside text can be megabytes long; what is shown of it is cut first, and a cut never
// falls inside a character as the user sees it (a surrogate pair, a letter with its
// combining marks, an emoji sequence). Only a short window around the cut is examined, so
// the cost does not grow with the text.
namespace textcut {

// The largest position at most `max` that lies between two graphemes of `text`
// (0 and text.size() always do).
qsizetype boundaryAtOrBefore(QStringView text, qsizetype max);

// The longest start of `text` of at most `max` code units that ends at a grapheme boundary.
QString head(const QString& text, qsizetype max);

// The first grapheme of `text` ("" for an empty text).
QString firstGrapheme(QStringView text);

}  // namespace textcut
