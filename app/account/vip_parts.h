#pragma once

#include "ui/ui.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

// The small parts of the membership page: a plan card, a payment channel's glyph and the
// chip that chooses a channel.

// One membership plan: name, price and the monthly share; a best-value card carries a red
// pill on its top edge. The whole card is the tap target.
class PlanCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSelectedFill = 0xFFFFF3C4;
    static constexpr QRgb kBestFill = 0xFFD43D3D;
    // On the light fill of a selected card the ink stays dark in both palettes.
    static constexpr QRgb kOnLight = 0xFF15171C;
    static constexpr QRgb kOnLight2 = 0xFF4A4F5A;

    PlanCard(QJsonObject plan, bool selected, bool best, std::function<void()> onTap,
             QWidget* parent = nullptr);

    bool isSelected() const { return _selected; }
    Brutal* box() const { return _box; }
    // The best-value pill, or nullptr.
    QWidget* bestPill() const { return _pill; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _selected;
    Brutal* _box = nullptr;
    QWidget* _pill = nullptr;
};

// A 26 × 26 tile: a white "微" on WeChat green, else a white "支" on Alipay blue.
class PayGlyph : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kWechat = 0xFF07C160;
    static constexpr QRgb kAlipay = 0xFF1677FF;
    static constexpr int kSize = 26;

    explicit PayGlyph(QString channel, QWidget* parent = nullptr);
    QString text() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _channel;
};

// A payment channel to choose: its glyph and name; the chosen one is raised on a soft blue.
class PayChannelChip : public Brutal {
    Q_OBJECT
public:
    PayChannelChip(QJsonObject channel, bool selected, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    bool isSelected() const { return _selected; }

private:
    bool _selected;
};
