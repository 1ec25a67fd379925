#pragma once

#include <QCache>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <utility>

// A widget's own drawing, kept while what it shows stays the same: `key` names all of that
// (size and pixel ratio included), and `paint` draws it afresh when the key changes.
class KeptPicture {
public:
    template <typename Paint>
    const QPixmap& get(const QString& key, QSize size, qreal dpr, Paint&& paint) {
        if (key != _key || _picture.isNull()) {
            _picture = QPixmap(size * dpr);
            _picture.setDevicePixelRatio(dpr);
            _picture.fill(Qt::transparent);
            QPainter p(&_picture);
            std::forward<Paint>(paint)(p);
            _key = key;
        }
        return _picture;
    }
    bool holds(const QString& key) const { return key == _key && !_picture.isNull(); }
    // The picture last drawn, whatever it was drawn for.
    const QPixmap& last() const { return _picture; }

private:
    QPixmap _picture;
    QString _key;
};

// Drawings shared by every widget that draws the same thing (the boxes of the cards of one
// grid), within a budget of bytes; `key` names all of what is drawn, size and ratio included.
class SharedPictures {
public:
    explicit SharedPictures(qsizetype bytes) : _kept(bytes) {}

    // The kept or freshly drawn picture; none when it is too large to be worth keeping.
    template <typename Paint>
    const QPixmap* get(const QString& key, QSize size, qreal dpr, Paint&& paint) {
        if (const QPixmap* kept = _kept.object(key)) return kept;
        const qsizetype bytes = qsizetype(size.width() * dpr) * qsizetype(size.height() * dpr) * 4;
        if (bytes <= 0 || bytes > _kept.maxCost() / 8) return nullptr;
        auto* picture = new QPixmap(size * dpr);
        picture->setDevicePixelRatio(dpr);
        picture->fill(Qt::transparent);
        {
            QPainter p(picture);
            std::forward<Paint>(paint)(p);
        }
        _kept.insert(key, picture, bytes);
        return _kept.object(key);
    }

private:
    QCache<QString, QPixmap> _kept;
};
