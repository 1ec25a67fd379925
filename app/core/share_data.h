#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What the share sheet shows and sends for one app, topic, article or repository. It is
// built by the screen that shares and travels through the routes, so it lives here.
enum class ShareKind { App, Topic, Article, Repo };

// "app", "topic", "article", "repo": the reference type the backend stores.
QString shareKindText(ShareKind kind);

struct ShareData {
    QString title;
    QString text;
    QString url;  // the public link and the QR code's content; may be ""
    QString subtitle = {};
    QString icon = {};
    QString image = {};
    ShareKind kind = ShareKind::App;
    qint64 id = 0;  // 0 for repositories
    QString refUrl = {};
    std::optional<QJsonObject> refMeta = {};
    QString label = {};  // "应用", "帖子", "文章" or "项目"
};
