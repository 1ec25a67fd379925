#pragma once

#include "downloads/disk.h"

#include <QWidget>

class QPainter;

// The square logo of a netdisk provider, painted from vector shapes; an inactive glyph is
// drawn as a lightened grey at 55 % opacity.
class DiskGlyph : public QWidget {
    Q_OBJECT
public:
    explicit DiskGlyph(QString id, double size = 27, bool active = true, QWidget* parent = nullptr);

    QString id() const { return _disk.id; }
    double glyphSize() const { return _size; }
    bool isActive() const { return _active; }

    // Each repaints only when the value changes.
    void setId(QString id);
    void setActive(bool active);
    void setGlyphSize(double size);

    QSize sizeHint() const override;

    // Paints the glyph of `disk` into the square from (0, 0) with side `size`.
    static void paint(QPainter& painter, const Disk& disk, double size, bool active);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Disk _disk;
    double _size;
    bool _active;
};
