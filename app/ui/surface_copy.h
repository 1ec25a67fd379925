#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRegion>

#include <functional>

class QPainter;
class QWidget;

// Frames of a small animated widget over a page, painted straight into the window's surface.
//
// A frame changes a few small boxes, but a translucent widget repainted by Qt repaints every
// widget beneath it in those boxes as well, many times a second. Instead, whenever Qt does
// paint the widget into the window's surface (what lies beneath is fresh there at that
// moment), this keeps a copy of those pixels; a frame then puts that copy back and paints the
// widget's parts over it, straight into the surface, and shows just those boxes. Qt still
// repaints the widget, and so renews the copy, whenever anything beneath or above it changes;
// a frame that would need pixels the copy lacks, or that something else covers, or that an
// effect would change on the way, is left to Qt's own repaint instead.
class SurfaceCopy : public QObject {
public:
    // `ignored` widgets draw nothing (an input box above the owner) and may cover it.
    explicit SurfaceCopy(QWidget* owner, QList<const QWidget*> ignored = {});

    void setIgnored(QList<const QWidget*> ignored) { _ignored = std::move(ignored); }
    // From the owner's paint event, before it paints: keeps what lies beneath in `region`
    // (owner coordinates).
    void keep(QPainter& p, const QRegion& region);
    void forget() { _valid = QRegion(); }
    const QRegion& valid() const { return _valid; }
    // What other widgets above the owner cover, in owner coordinates.
    QRegion coveredAbove() const;
    // Paints `region` (owner coordinates) straight into the surface, calling `paint` for each
    // of its boxes with the painter clipped to it; false when it cannot.
    bool paint(const QRegion& region, const std::function<void(QPainter&, const QRect&)>& paint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _owner;
    QList<const QWidget*> _ignored;
    QImage _under;
    QRegion _valid;
};
