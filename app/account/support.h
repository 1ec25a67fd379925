#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class CellGrid;
class Field;
class PillBtn;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The donation sheet's content: a treat to buy the store, a message and the channel; its
// order button asks the backend for a donation order and closes the sheet with the answer.
class SupportSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPickedFill = 0xFFFFF3CC;
    static constexpr QRgb kAlipay = 0xFF1677FF;
    static constexpr QRgb kWechat = 0xFF07C160;
    static constexpr int kMaxMessage = 100;
    static constexpr int kSheetWidth = 480;

    SupportSheet(QJsonArray items, QJsonArray channels, QString item, QString channel,
                 QWidget* parent = nullptr);

    QString selectedItem() const { return _item; }
    QString selectedChannel() const { return _channel; }
    bool busy() const { return _busy; }
    Field* messageField() const { return _message; }
    PillBtn* orderButton() const { return _orderBtn; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void buildTiles();
    void buildChannels();
    void buildOrder();
    void select(QString item);
    void selectChannel(QString channel);
    void orderTapped();
    QCoro::Task<> _order();

    QJsonArray _items;
    QJsonArray _channels;
    QString _item;
    QString _channel;
    bool _busy = false;
    QWidget* _head = nullptr;
    QWidget* _body = nullptr;
    QWidget* _foot = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _tiles = nullptr;
    QVBoxLayout* _chips = nullptr;
    QVBoxLayout* _orderRow = nullptr;
    Field* _message = nullptr;
    PillBtn* _orderBtn = nullptr;
};

// Donations: asks for sign-in, loads the treats and opens the sheet; an order leads to the
// cashier page and a thank-you once that closes. Completes when the flow has ended.
QCoro::Task<> openSupport(QWidget* context);
