#pragma once

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Awaits a backend request for its outcome alone, for actions that only report it: none
// when it succeeded, else the failure's text for the user.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<QJsonValue> request);

// The answer of a backend request, or instead the failure's text for the user; a failure
// that is not the backend's reads "加载失败，请稍后再试".
struct RequestOutcome {
    QJsonValue answer;
    std::optional<QString> failure;
};
QCoro::Task<RequestOutcome> outcomeOf(QCoro::Task<QJsonValue> request);
