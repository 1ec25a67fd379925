#pragma once

#include "community/share_text.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// A GitHub repository as the backend's look-ups answer it (RepoRecord). The cards, the
// sheet and the explanation overlay that show one repository hold the same map, so what
// the overlay learns ("talk", "cat", "zh") shows in every later build of them.
using RepoMap = std::shared_ptr<QJsonObject>;

namespace repo {

RepoMap share(QJsonObject record);

// "repo", else "owner/name".
QString fullName(const QJsonObject& r);
// "post_id" as a whole number; missing or unreadable = 0.
qint64 postId(const QJsonObject& r);
// The store carries it as the app `postId` (above 0).
bool inCatalog(const QJsonObject& r);
// Not in the catalogue yet and not refused ("post_id" exactly 0 or missing).
bool canRecommend(const QJsonObject& r);

// The sixteen languages with their colours in GitHub's published table, in order.
const QList<QPair<QString, QRgb>>& languageColors();
// The language's colour, or none for a language outside the table.
std::optional<QColor> languageColor(const QString& language);

// The reference data sent with a shared repository.
QJsonObject repoMeta(const QJsonObject& r);
// The repository's page on the store's web site.
QString repoPage(const QJsonObject& r, const QString& site);
// "url", else the repository's address on GitHub.
QString githubUrl(const QJsonObject& r);

// `g` with every entry of `answer` whose value is not absent, "" or 0 laid over it.
QJsonObject merged(QJsonObject g, const QJsonObject& answer);

// "★ 1.2k" of the card's pill.
QString starText(const QJsonObject& r);
// The compact row's grey line: stars (when above 0), language, category or "GitHub 项目".
QString miniLine(const QJsonObject& r);
// "zh" + "。" + "talk", or "zh", or the description.
QString shareSummary(const QJsonObject& r);
ShareData shareData(const QJsonObject& r, const QString& site);

// The recommendation: the trimmed reason when it is long enough, and the body it is sent with.
std::optional<QString> reason(const QString& typed);
QJsonObject submissionBody(const QJsonObject& r, const QString& reason);

}  // namespace repo
