// Plain web pages for the in-app web page: a help centre to read and follow links in, and
// pages that try what a web view must not allow (other schemes, new windows, permissions).
#include "demo/demo.h"

namespace dev {

namespace {

QByteArray page(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;margin:0;padding:28px 32px;line-height:1.7;color:#15171c;"
               "background:#fbf8f1}h1{font-size:24px}a{color:#0b6bd8}"
               ".fill{position:fixed;inset:0;display:block}</style></head><body>%2</body></html>")
        .arg(title, body)
        .toUtf8();
}

Response html(const QString& title, const QString& body) {
    return Response::text(page(title, body), 200, "text/html; charset=utf-8");
}

const DemoArea area("web_pages", [](DevServer& server, DemoState&) {
    server.demoRouteRaw("GET", "/web/help", [](const Request&) {
        return html(
            QStringLiteral("Brivane 帮助中心"),
            QStringLiteral(
                "<h1>Brivane 帮助中心</h1>"
                "<p>在这里可以找到下载、安装和账号相关的常见问题。找不到答案时，欢迎在社区发帖提问。</p>"
                "<ul><li><a href=\"/web/help/download\">下载很慢或者下载失败怎么办？</a></li>"
                "<li><a href=\"/web/help/contact\" target=\"_blank\">联系我们（新窗口）</a></li>"
                "<li><a href=\"mailto:help@example.com\">发邮件给客服</a></li></ul>"));
    });
    server.demoRouteRaw("GET", "/web/help/download", [](const Request&) {
        return html(
            QStringLiteral("下载很慢怎么办"),
            QStringLiteral("<h1>下载很慢或者下载失败怎么办？</h1>"
                           "<p>先在“下载线路”里测一次速，选最快的一条；线路都不通时，可以改用网盘链接。"
                           "下载到一半断开也不要紧，再点一次“继续”会从断开的地方接着下。</p>"
                           "<p><a href=\"/web/help\">返回帮助中心</a></p>"));
    });
    server.demoRouteRaw("GET", "/web/help/contact", [](const Request&) {
        return html(QStringLiteral("联系我们"),
                    QStringLiteral("<h1>联系我们</h1><p>工作日 9:00–18:00 在线，通常一个工作日内回复。</p>"
                                   "<p><a href=\"/web/help\">返回帮助中心</a></p>"));
    });

    // Each of these pages is one link that covers the whole page, so one click anywhere
    // follows it.
    server.demoRouteRaw("GET", "/web/try/new-window", [](const Request&) {
        return html(
            QStringLiteral("新窗口"),
            QStringLiteral("<a class=\"fill\" target=\"_blank\" href=\"/web/help/contact\">联系我们</a>"));
    });
    server.demoRouteRaw("GET", "/web/try/other-scheme", [](const Request& r) {
        const QString to = r.queryValue(QStringLiteral("to"), QStringLiteral("mailto:help@example.com"));
        return html(QStringLiteral("其他链接"),
                    QStringLiteral("<a class=\"fill\" href=\"%1\">打开</a>").arg(to.toHtmlEscaped()));
    });
    // The answer to a location request shows as the page's title.
    server.demoRouteRaw("GET", "/web/try/permission", [](const Request&) {
        return html(QStringLiteral("请求权限"),
                    QStringLiteral("<p>正在请求位置…</p><script>"
                                   "navigator.geolocation.getCurrentPosition("
                                   "function(){document.title='位置：允许';},"
                                   "function(e){document.title='位置：拒绝 '+e.code;});"
                                   "</script>"));
    });
});

}  // namespace

}  // namespace dev
