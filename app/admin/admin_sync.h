#pragma once

#include <QJsonValue>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The GitHub sync sheet over the console home: the log of the server's last sync and the
// button that asks the server for a new one. `accepted` runs once the server took the
// request. Completes when the sheet has closed.
QCoro::Task<> showSyncSheet(QWidget* context, QJsonValue lastSync, std::function<void()> accepted);
