#pragma once

#include <QPixmap>
#include <QPoint>

#include <utility>

// What a graphics effect drew of its widget, kept from frame to frame while nothing inside
// the widget is repainted, so a moving or fading widget is not drawn again for every frame.
// Qt files each picture of a widget source in its pixmap cache and takes it out again as
// soon as anything inside the source is marked for repainting (it never reads it back for
// widgets): while the kept copy still shares its pixels with that entry, the widget looks as
// it did. A picture the cache could not take, or dropped for room, is simply drawn again.
class KeptSource {
public:
    // `render(QPoint* at)` is the effect's sourcePixmap in logical coordinates.
    template <typename Render>
    const QPixmap& get(Render&& render) {
        if (_picture.isNull() || _picture.isDetached()) _picture = std::forward<Render>(render)(&_at);
        return _picture;
    }
    // Where the picture goes, in the widget's coordinates.
    QPoint at() const { return _at; }

private:
    QPixmap _picture;
    QPoint _at;
};
