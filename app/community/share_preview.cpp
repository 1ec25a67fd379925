/*
 * Shrinks the card with a graphics effect, so the card widget keeps its full geometry and only its
 * painted image gets smaller. fitHeight picks the scale and gives the preview the matching fixed
 * size, so the layout reserves just what is visible.
 */
#include "community/share_preview.h"

#include <QGraphicsEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

class ScaleEffect : public QGraphicsEffect {
public:
    double scale = 1;

protected:
    void draw(QPainter* p) override {
        if (scale >= 1) {
            drawSource(p);
            return;
        }
        QPoint offset;
        // The effect receives the card as a finished pixmap, without padding, and draws it scaled
        // from the card's own top left corner.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->translate(offset);
        p->scale(scale, scale);
        p->drawPixmap(0, 0, picture);
        p->restore();
    }
};

}  // namespace

SharePreview::SharePreview(QWidget* card, QWidget* parent) : QWidget(parent), _card(card) {
    setObjectName(QStringLiteral("sharePreview"));
    card->setParent(this);
    card->move(0, 0);
    _effect = new ScaleEffect;
    card->setGraphicsEffect(_effect);
    fitHeight(cardHeight());
}

int SharePreview::cardHeight() const {
    // The card fixes its own size.
    return _card->minimumHeight() > 0 ? _card->minimumHeight() : _card->sizeHint().height();
}

void SharePreview::fitHeight(int height) {
    const int full = std::max(1, cardHeight());
    // For a card 300 by 400, a height of 300 gives a scale of 0.75 and a preview of 225 by 300. A
    // height of 100 is held at 0.45, which makes the preview 180 high.
    _scale = std::clamp(double(height) / full, kSmallest, 1.0);
    static_cast<ScaleEffect*>(_effect)->scale = _scale;
    const QSize size(_card->minimumWidth() > 0 ? _card->minimumWidth() : _card->sizeHint().width(), full);
    _card->resize(size);
    setFixedSize(int(std::ceil(size.width() * _scale)), int(std::ceil(size.height() * _scale)));
    // The scale is a plain field, so changing it does not cause a repaint by itself.
    _card->update();
}

void SharePreview::showUnscaled(bool unscaled) {
    _effect->setEnabled(!unscaled);
}
