#pragma once

#include <QString>
#include <QWidget>

class ElidedLabel;
class PillBtn;

// The cashier page: opens the backend's pay address in the system browser and waits for the
// user to come back. A user who was not a member when it opened sees it close by itself as
// soon as the membership turns active.
class PayWebPage : public QWidget {
    Q_OBJECT
public:
    PayWebPage(QString payUrl, QString channel, QWidget* parent = nullptr);

    QString payUrl() const { return _url; }
    bool opened() const { return _opened; }
    bool wasVip() const { return _wasVip; }
    // Only an http(s) address with a host is handed to the browser.
    bool addressValid() const { return _valid; }
    QString headline() const;

    void _openWindowsCashier();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _onVip();
    void refresh();

    QString _url;
    QString _channel;
    bool _valid = false;
    bool _opened = false;
    bool _wasVip = false;
    bool _shown = false;
    ElidedLabel* _headline = nullptr;
    ElidedLabel* _text = nullptr;
    PillBtn* _reopen = nullptr;
};
