/*
 * Paints the logo inside an antialiased circle; the picture is scaled at construction, so a paint
 * only clips and draws, and a plain blue disc takes its place when the image is null.
 */
#include "ui/round_logo.h"

#include "core/theme.h"
#include "ui/logo.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

RoundLogo::RoundLogo(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    const QImage& logo = logoImage();
    // Scaled once: the picture is far larger than the circle.
    const int device = int(std::ceil(size * devicePixelRatioF()));
    if (!logo.isNull())
        _image = logo.scaled(device, device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

void RoundLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    // The widget is fixed to a square, so the ellipse inscribed in rect() is a true circle.
    p.setClipPath(circle);
    if (_image.isNull())
        p.fillRect(rect(), C::blue());
    else
        p.drawImage(QRectF(rect()), _image);
}
