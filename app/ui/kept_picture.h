#pragma once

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

private:
    QPixmap _picture;
    QString _key;
};
