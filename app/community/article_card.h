#pragma once

#include "ui/ui.h"

#include <QImage>
#include <QJsonObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

// Pushes the reading page of `article` with slide() on the navigator of `context`; completes
// with the page's result when it closes.
QCoro::Task<QVariant> openArticle(QWidget* context, QJsonObject article);

// An article's cover, cropped to fill a box of the given width-to-height ratio; an empty or
// failing address leaves the box in the placeholder tint.
class ArticleCover : public QWidget {
    Q_OBJECT
public:
    ArticleCover(QString url, double ratio, double radius, bool topOnly, QWidget* parent = nullptr);

    QString url() const { return _url; }
    bool loaded() const { return !_image.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();

    QString _url;
    double _ratio;
    double _radius;
    bool _topOnly;
    QImage _image;
};

// The teaser of one article, 220 wide: its cover at 16:9, the title in two lines and the
// reading time with the date. A tap opens the article; it asks nothing of the backend.
class ArticleCard : public Brutal {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    explicit ArticleCard(QJsonObject article, QWidget* parent = nullptr);

    QJsonObject article() const { return _article; }
    ArticleCover* cover() const { return _cover; }
    ElidedLabel* titleLabel() const { return _title; }
    ElidedLabel* metaLabel() const { return _meta; }

private:
    QJsonObject _article;
    ArticleCover* _cover = nullptr;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _meta = nullptr;
};
