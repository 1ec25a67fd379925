#pragma once

#include "core/share_data.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Field;
class PillBtn;

// Forwards a shared thing into the community as a post that embeds it, after sign-in;
// completes when the sheet has closed.
QCoro::Task<> forwardToCommunity(QWidget* context, ShareData data);

// The content of the forwarding sheet.
class ForwardSheet : public QWidget {
    Q_OBJECT
public:
    ForwardSheet(ShareData data, QWidget* opener, QWidget* parent = nullptr);
    Field* field() const { return _field; }
    PillBtn* button() const { return _button; }
    bool posting() const { return _posting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> send();
    void setPosting(bool posting);

    ShareData _data;
    QPointer<QWidget> _opener;
    Field* _field = nullptr;
    PillBtn* _button = nullptr;
    bool _posting = false;
};
