#pragma once

#include "community/share_text.h"

#include <QJsonObject>
#include <QString>

// Forwarding a shared thing into the community as a post that embeds it.
namespace forward {

// A forwarded topic goes to the chat board; everything else is a recommendation.
bool isTopic(const ShareData& data);
QString board(const ShareData& data);
QString title(const ShareData& data);
QString hint(const ShareData& data);
QString lead(const ShareData& data);

// The trimmed sentence when it is long enough to send, else none.
std::optional<QString> sentence(const QString& typed);

// The body of POST "/topics".
QJsonObject body(const ShareData& data, const QString& sentence);

}  // namespace forward
