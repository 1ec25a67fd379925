#pragma once

#include <QList>
#include <QRgb>
#include <QString>

// The six community boards, in the order of the feed's chips and the compose sheet.
struct Board {
    QString key;
    QString label;
    QString glyph;  // a Gi name
    QRgb color;
};

const QList<Board>& boards();
// The board of that key (exact compare); the chat board for any other key.
const Board& boardOf(const QString& key);
