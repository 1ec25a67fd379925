/*
 * Turns an article's JSON record into request paths, one-line texts and the data for sharing. The
 * functions keep no state and read the record by key on each call. The three meta texts draw on
 * the same minutes() and date() helpers and differ only in wording and order.
 */
#include "community/articles_logic.h"

#include "community/share_text.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"

namespace articles {

namespace {

QString date(const QJsonObject& article) {
    return fmt::dateFmt(json::str(article, QStringLiteral("date")));
}

}  // namespace

QString listPath(int page) {
    // arg() fills %1 first and %2 second, so page 3 gives "/articles?page=3&per_page=12".
    return QStringLiteral("/articles?page=%1&per_page=%2").arg(page).arg(kPerPage);
}

// The id is read as text for the path, while shareData() reads the same key as an integer.
QString articlePath(const QJsonObject& article) {
    return QStringLiteral("/articles/") + Api::seg(json::str(article, QStringLiteral("id")));
}

qint64 minutes(const QJsonObject& article) {
    return json::integer(article, QStringLiteral("minutes"), 1);
}

QString cardMeta(const QJsonObject& article) {
    return QString::number(minutes(article)) + QStringLiteral(" 分钟读完 · ") + date(article);
}

QString rowMeta(const QJsonObject& article) {
    return QString::number(minutes(article)) + QStringLiteral(" 分钟 · ") + date(article);
}

QString pageMeta(const QJsonObject& article) {
    return json::str(article, QStringLiteral("author")) + QStringLiteral(" · ") + date(article) +
           QStringLiteral(" · ") + QString::number(minutes(article)) + QStringLiteral(" 分钟读完");
}

ShareData shareData(const QJsonObject& article) {
    ShareData d;
    d.title = json::str(article, QStringLiteral("title"));
    d.text = fullSentences(json::str(article, QStringLiteral("summary")));
    d.url = json::str(article, QStringLiteral("url"));
    d.image = json::str(article, QStringLiteral("cover"));
    d.kind = ShareKind::Article;
    d.id = json::integer(article, QStringLiteral("id"));
    d.label = QStringLiteral("文章");
    return d;
}

}  // namespace articles
