#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// What the sheet of the membership offer closes with; a dismissal gives nothing.
enum class UpsellChoice { SeeVip = 1, Later = 2 };

// The content of the offer: the dizzy cat, the backend's words and the two choices.
class VipUpsellSheet : public QWidget {
    Q_OBJECT
public:
    explicit VipUpsellSheet(QString message, QWidget* parent = nullptr);
};

// Shows the backend's refusal with the membership offer; "看看会员" opens the membership
// page over `context` once the sheet has closed.
QCoro::Task<> vipUpsell(QWidget* context, QString message);
