#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// Small parts shared by the assistant's screens and the corner cat.

// A widget that takes a press and a release on itself as one tap.
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
    bool _armed = false;
};

namespace aiparts {

// A rounded, outlined box with a hard shadow of the line colour `shadow` down and right;
// `box` is the box without its shadow.
void paintShadowed(QPainter& p, const QRectF& box, double radius, double border, double shadow,
                   const QColor& fill);

}  // namespace aiparts
