#pragma once

#include <QWidget>

class QGraphicsEffect;

// The share card drawn smaller where the sheet has no room for it at full size, so the
// actions below it stay in view. The card keeps its own size, so its picture is drawn
// from it unscaled; only what the preview shows is scaled.
class SharePreview : public QWidget {
    Q_OBJECT
public:
    // Below this the card would be too small to read.
    static constexpr double kSmallest = 0.45;

    explicit SharePreview(QWidget* card, QWidget* parent = nullptr);

    QWidget* card() const { return _card; }
    double scale() const { return _scale; }
    // The card's full height at its width.
    int cardHeight() const;
    // Fits the card into `height`, between kSmallest and its full size.
    void fitHeight(int height);
    // The card as it is, without the preview's scaling (for capturing it).
    void showUnscaled(bool unscaled);

private:
    QWidget* _card;
    QGraphicsEffect* _effect;
    double _scale = 1;
};
