#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class PillBtn;
class QVBoxLayout;
class VipOrderPoll;

// The membership page: the offer as the backend reports it when the page opens, the plans
// and payment channels to choose from, and the order that the cashier page pays for. The
// page polls the order until the backend reports it paid and then congratulates.
class VipPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;

    explicit VipPage(QWidget* parent = nullptr);

    // The VipRecord the page opened with; none while loading or when loading failed.
    const std::optional<QJsonObject>& data() const { return _data; }
    QString selectedPlan() const { return _plan; }
    QString selectedChannel() const { return _channel; }
    bool busy() const { return _busy; }
    // Whether the page's own data says member.
    bool member() const;
    VipOrderPoll* poll() const { return _poll; }
    PillBtn* payButton() const { return _payBtn; }

    QCoro::Task<> _load();
    QCoro::Task<> _pay();
    void _check();
    void _onResume();
    void _success();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void buildHeader();
    void buildPlans();
    void buildPayment();
    void buildBottom();
    void selectPlan(QString key);
    void selectChannel(QString key);
    void setBusy(bool busy);
    void payTapped();
    QJsonObject shownPlan() const;

    std::optional<QJsonObject> _data;
    QString _plan = QStringLiteral("year");
    QString _channel;
    bool _busy = false;
    // A press is being handled (sign-in included); later presses wait for it.
    bool _paying = false;
    VipOrderPoll* _poll = nullptr;
    QVBoxLayout* _header = nullptr;
    QVBoxLayout* _planSection = nullptr;
    QVBoxLayout* _payment = nullptr;
    QWidget* _bottom = nullptr;
    QWidget* _bar = nullptr;
    PillBtn* _payBtn = nullptr;
};

// The content of the sheet that says the membership has started.
class VipSuccessSheet : public QWidget {
    Q_OBJECT
public:
    explicit VipSuccessSheet(QWidget* parent = nullptr);
};

// Pushes a new membership page over `context`; completes when it closes.
QCoro::Task<> openVip(QWidget* context);
