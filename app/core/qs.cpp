#include "core/qs.h"

#include <QUrl>

namespace {

QString component(const QString& value) {
    // toPercentEncoding keeps exactly A–Z, a–z, 0–9, "-", ".", "_" and "~" and writes
    // upper-case hex; only the space needs the form encoding's "+".
    QByteArray bytes = QUrl::toPercentEncoding(value);
    bytes.replace("%20", "+");
    return QString::fromLatin1(bytes);
}

}  // namespace

QString qs(const QueryPairs& query) {
    QString out;
    for (const auto& [key, value] : query) {
        if (value.isEmpty()) continue;
        out += out.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        out += key + QLatin1Char('=') + component(value);
    }
    return out;
}
