#pragma once

#include "detail/outside_link_logic.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// What the leave-the-app sheet closes with; a dismissal gives neither.
enum class LinkChoice { Copy = 1, Open = 2 };

// The content of the leave-the-app sheet: where the link leads, its host and address, and
// the two choices.
class OutsideLinkSheet : public QWidget {
    Q_OBJECT
public:
    explicit OutsideLinkSheet(OutsideLink link, QWidget* parent = nullptr);
    const OutsideLink& link() const { return _link; }

private:
    OutsideLink _link;
};

// The one way out of the application for an outside address: asks whether to copy it or
// open it in the system's browser; completes when the sheet has been handled. Only http(s)
// addresses with a host are handed to the system, anything else is copied instead.
QCoro::Task<> openUrl(QWidget* context, QString url, std::optional<QString> title = std::nullopt);
