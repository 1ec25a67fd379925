#pragma once

#include "core/share_data.h"

#include <QJsonObject>
#include <QString>

// The texts and requests of the articles, apart from their screens.
namespace articles {

inline constexpr int kPerPage = 12;
inline constexpr int kMoreDistance = 400;  // the next page is asked for this near the end

// "/articles?page=<page>&per_page=12"
QString listPath(int page);
// "/articles/<id>"
QString articlePath(const QJsonObject& article);

// The reading time in minutes; 1 when the record has none.
qint64 minutes(const QJsonObject& article);
// "<minutes> 分钟读完 · <date>" under a card.
QString cardMeta(const QJsonObject& article);
// "<minutes> 分钟 · <date>" in the list.
QString rowMeta(const QJsonObject& article);
// "<author> · <date> · <minutes> 分钟读完" on the reading page.
QString pageMeta(const QJsonObject& article);

// What the share sheet gets for an article.
ShareData shareData(const QJsonObject& article);

}  // namespace articles
