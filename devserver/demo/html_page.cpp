/*
 * Builds a small HTML page and wraps it as a UTF-8 response.
 */
#include "demo/html_page.h"

namespace dev {

QString htmlPage(const QString& title, const QString& inner) {
    // One arg call fills both places, so a "%2" in the title stays text.
    return QStringLiteral(
               "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "</head><body style=\"font-family:sans-serif;max-width:420px;margin:48px auto;"
               "line-height:1.6\"><h2>%1</h2>%2</body></html>")
        .arg(title.toHtmlEscaped(), inner);
}

Response html(const QString& page, int status) {
    return Response::text(page.toUtf8(), status, "text/html; charset=utf-8");
}

}  // namespace dev
