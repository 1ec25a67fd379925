#pragma once

#include "core/share_data.h"

#include <QList>
#include <QWidget>

class NetImg;

// The modules of the QR code of `text`: error correction L, the smallest version that
// holds it, no quiet zone; row by row, true for a dark module. Empty text gives the
// smallest symbol with no data.
QList<QList<bool>> qrModules(const QString& text);

// The QR code of a link, drawn module by module in dark squares on a transparent ground.
class QrView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kInk = 0xFF15171C;
    QrView(QString text, int size, QWidget* parent = nullptr);
    const QList<QList<bool>>& modules() const { return _modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QList<bool>> _modules;
};

// The share card: a small branded picture 300 wide with the thing's name, text, picture
// and the QR code of its link. Its colours are fixed; it does not follow the theme.
class ShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    explicit ShareCard(ShareData data, QWidget* parent = nullptr);

    const ShareData& data() const { return _data; }
    // The card's pictures (icon, image) that are still loading.
    QList<NetImg*> pictures() const { return _pictures; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShareData _data;
    QList<NetImg*> _pictures;
};
