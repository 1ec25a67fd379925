#pragma once

#include "core/image_loader.h"

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

enum class BoxFit { Cover, Contain };

struct NetImgArgs {
    QString url = {};
    BoxFit fit = BoxFit::Cover;
    double width = -1;               // -1: as wide as the parent allows
    double height = -1;              // -1: as high as the parent allows
    QWidget* placeholder = nullptr;  // shown for an empty address and when loading fails
    Qt::Alignment alignment = Qt::AlignCenter;
};

// A network picture with a placeholder; it never shows a broken image.
class NetImg : public QWidget {
    Q_OBJECT
public:
    enum class State { Fallback, Loading, Shown };
    static constexpr QRgb kFallbackFill = 0x11000000;
    static constexpr QRgb kLoadingFill = 0x0D000000;
    static constexpr int kFadeMs = 150;

    explicit NetImg(NetImgArgs args, QWidget* parent = nullptr);

    State state() const { return _state; }
    QString url() const { return _a.url; }
    void setUrl(QString url);
    QImage image() const { return _image; }
    // Rounds the picture's corners (the card it sits in is rounded).
    void setClipRadius(double radius);
    void setFadeMs(int ms) { _fadeMs = ms; }

    // Where a picture of imageSize lands in box for the fit and alignment.
    static QRectF placement(QSizeF imageSize, QRectF box, BoxFit fit, Qt::Alignment alignment);

Q_SIGNALS:
    void stateChanged(State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> fetch(QString url, int generation);
    void setState(State state);

    NetImgArgs _a;
    State _state = State::Fallback;
    QImage _image;
    QPixmap _scaled;
    int _generation = 0;
    double _radius = 0;
    int _fadeMs = kFadeMs;
    double _opacity = 1;
    QVariantAnimation _fade;
};
