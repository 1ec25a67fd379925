#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A query in the caller's order. The backend reads some keys positionally and request
// paths double as cache keys, so the order is kept (a QJsonObject would sort it).
using QueryPairs = QList<QPair<QString, QString>>;

// "?k=v&…" of the pairs whose value is not empty, or "" when none is left. Keys are
// written as given; values are UTF-8 percent-encoded with a space as "+".
QString qs(const QueryPairs& query);
