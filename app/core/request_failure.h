#pragma once

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Awaits a backend request for its outcome alone, for actions that only report it: none
// when it succeeded, else the failure's text for the user.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<QJsonValue> request);
