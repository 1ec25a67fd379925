#include "core/request_failure.h"

#include "core/api_error.h"

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<QJsonValue> request) {
    try {
        co_await std::move(request);
    } catch (const ApiError& e) {
        co_return e.message;
    }
    co_return std::nullopt;
}
