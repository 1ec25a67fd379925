// ArticleCard, its cover and openArticle.
#include "community/article_card.h"

#include "community/articles.h"
#include "community/articles_logic.h"
#include "core/image_loader.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/navigator.h"
#include "ui/net_image.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

// Takes the article by value, so it outlives the caller's object and can be moved into the page.
QCoro::Task<QVariant> openArticle(QWidget* context, QJsonObject article) {
    Navigator* nav = Navigator::of(context);
    // Without a navigator nothing is pushed, and the caller gets an invalid variant at once.
    if (!nav) co_return QVariant();
    // Awaited apart.
    QCoro::Task<QVariant> pushed = nav->push(new ArticlePage(std::move(article)), slide());
    co_return co_await std::move(pushed);
}

// ------------------------------------------------------------------------- ArticleCover

ArticleCover::ArticleCover(QString url, double ratio, double radius, bool topOnly, QWidget* parent)
    : QWidget(parent), _url(url.trimmed()), _ratio(ratio), _radius(radius), _topOnly(topOnly) {
    setObjectName(QStringLiteral("articleCover"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), so the cover keeps its ratio at whatever width it is
    // given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!_url.isEmpty()) {
        // A cached picture is there for the first paint; only a miss starts a load, with the tint
        // shown meanwhile.
        _image = NetImageLoader::I().cached(_url);
        if (_image.isNull()) load();
    }
}

QCoro::Task<> ArticleCover::load() {
    QPointer<ArticleCover> self(this);
    // Awaited apart.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(_url);
    const QImage image = co_await std::move(loading);
    if (!self) co_return;
    // A null image is stored like any other: paintEvent() then goes on drawing the tint, and
    // loaded() stays false.
    _image = image;
    update();
}

int ArticleCover::heightForWidth(int width) const {
    // The ratio must not be zero. At 16:9 a width of 220 gives 123.75, rounded to 124.
    return int(std::lround(width / _ratio));
}

QSize ArticleCover::sizeHint() const {
    return {320, heightForWidth(320)};
}

void ArticleCover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    // Set before either branch draws, so the tint and the picture get the same rounded corners.
    p.setClipPath(_topOnly ? ui::topRounded(box, _radius) : ui::roundedPath(box, _radius));
    if (_image.isNull()) {
        p.fillRect(box, QColor::fromRgba(NetImg::kFallbackFill));
        return;
    }
    p.drawImage(NetImg::placement(QSizeF(_image.size()), box, BoxFit::Cover, Qt::AlignCenter), _image);
}

// -------------------------------------------------------------------------- ArticleCard

ArticleCard::ArticleCard(QJsonObject article, QWidget* parent)
    : Brutal({.radius = 18, .depth = 3, .border = 2}, parent), _article(std::move(article)) {
    setObjectName(QStringLiteral("articleCard"));
    // The added 3 equals the depth handed to Brutal above; change the two together.
    setFixedWidth(kWidth + 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The returned task is dropped because the result is not needed; the coroutine runs on without
    // it.
    setOnTap([this] { openArticle(this, _article); });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The radius of 16 is the card's 18 less its border of 2, so the cover follows the inner edge.
    // Only the top is rounded, as the texts come below.
    _cover = new ArticleCover(json::str(_article, QStringLiteral("cover")), 16.0 / 9.0, 16, true);
    column->addWidget(_cover);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(10, 8, 10, 10);
    texts->setSpacing(0);
    _title = ui::label(json::str(_article, QStringLiteral("title")), 14, 900, &C::ink, 2, 1.35);
    _title->setObjectName(QStringLiteral("articleCardTitle"));
    texts->addWidget(_title);
    texts->addSpacing(4);
    _meta = ui::label(articles::cardMeta(_article), 11.5, 700, &C::ink3, 1);
    _meta->setObjectName(QStringLiteral("articleCardMeta"));
    texts->addWidget(_meta);
    column->addLayout(texts);
    // Takes up spare height when the card is stretched, so the texts stay right under the cover.
    column->addStretch(1);
    setChild(content);
}
