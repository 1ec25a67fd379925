/*
 * Stacks three things in one square widget: discs painted by the widget itself, a placeholder
 * child and a network picture child. setUrl creates, retargets or deletes the picture, and place
 * then lays out both children inside the border and ring. The picture's state decides which of the
 * two children is visible.
 */
#include "community/round_avatar.h"

#include "core/theme.h"
#include "ui/net_image.h"

#include <QPainter>

#include <cmath>

RoundAvatar::RoundAvatar(RoundAvatarArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    const int side = int(std::ceil(_a.size));
    setFixedSize(side, side);
    if (_a.placeholder) _a.placeholder->setParent(this);
    setUrl(_a.url);
}

void RoundAvatar::setUrl(QString url) {
    _a.url = url.trimmed();
    if (_a.url.isEmpty()) {
        delete _image;
        _image = nullptr;
    } else if (!_image) {
        // With size 40, border 2 and ring 3 the inset is 5, so the picture is 30 wide and its clip
        // radius of 15 makes it a circle.
        const double inner = _a.size - 2 * inset();
        _image = new NetImg({.url = _a.url, .width = inner, .height = inner}, this);
        _image->setObjectName(QStringLiteral("avatarImage"));
        _image->setClipRadius(inner / 2);
        // The placeholder stays under the picture until it has loaded, and where it fails.
        connect(_image, &NetImg::stateChanged, this, [this](NetImg::State s) {
            if (_a.placeholder) _a.placeholder->setVisible(s != NetImg::State::Shown);
            if (_image) _image->setVisible(s == NetImg::State::Shown);
        });
        // The connection above reports later changes only, so the state the picture already has is
        // applied by hand.
        _image->setVisible(_image->state() == NetImg::State::Shown);
    } else {
        _image->setUrl(_a.url);
    }
    place();
}

void RoundAvatar::setRingColor(QColor color) {
    _a.ringColor = color;
    update();
}

void RoundAvatar::place() {
    const double in = inset();
    const QRect inner = QRectF(in, in, _a.size - 2 * in, _a.size - 2 * in).toAlignedRect();
    if (_image) _image->setGeometry(inner);
    if (_a.placeholder) {
        const QSize hint = _a.placeholder->size().boundedTo(inner.size());
        // A placeholder larger than the inner square is cut down to it, a smaller one keeps its
        // size, and both are centred.
        _a.placeholder->setGeometry(
            QRect(QPoint(), hint).translated(inner.center() - QRect(QPoint(), hint).center()));
        _a.placeholder->setVisible(!_image || _image->state() != NetImg::State::Shown);
    }
}

void RoundAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF outer(0, 0, _a.size, _a.size);
    // The discs go from the outside in: each smaller one covers the middle of the last and leaves
    // a band of it visible.
    if (_a.border > 0) {
        p.setBrush(_a.borderColor.get(C::line));
        p.drawEllipse(outer);
    }
    if (_a.ring > 0 && _a.ringColor.isValid()) {
        p.setBrush(_a.ringColor);
        p.drawEllipse(outer.adjusted(_a.border, _a.border, -_a.border, -_a.border));
    }
    const double in = inset();
    p.setBrush(_a.fill.get(C::blueSoft));
    p.drawEllipse(outer.adjusted(in, in, -in, -in));
}
