/*
 * Turns a request's exceptions into values for the user: both functions catch ApiError for its
 * message, but they differ on other exceptions.
 */
#include "core/request_failure.h"

#include "core/api_error.h"

#include <exception>

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<QJsonValue> request) {
    try {
        co_await std::move(request);
    } catch (const ApiError& e) {
        co_return e.message;
    }
    // Only ApiError is caught above, so other exceptions pass on to the awaiter.
    co_return std::nullopt;
}

QCoro::Task<RequestOutcome> outcomeOf(QCoro::Task<QJsonValue> request) {
    RequestOutcome out;
    try {
        out.answer = co_await std::move(request);
    } catch (const ApiError& e) {
        out.failure = e.message;
    } catch (const std::exception&) {
        out.failure = QStringLiteral("加载失败，请稍后再试");
    }
    co_return out;
}
