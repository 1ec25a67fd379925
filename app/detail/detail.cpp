#include "detail/detail.h"

#include "core/json.h"

namespace {

QString titleOf(const QJsonObject& seed) {
    const QString title = json::str(seed, QStringLiteral("title")).trimmed();
    return title.isEmpty() ? QStringLiteral("应用详情") : title;
}

}  // namespace

DetailPage::DetailPage(qint64 id, QJsonObject seed, QWidget* parent)
    : PlaceholderPage(titleOf(seed), true, parent), _id(id), _seed(std::move(seed)) {
    setObjectName(QStringLiteral("detailPage"));
}
