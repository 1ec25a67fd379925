#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one error of backend requests. `message` is already the text for the user;
// `status` is the HTTP status, absent when no answer came.
struct ApiError : std::exception {
    QString message;
    std::optional<int> status;

    ApiError() = default;
    explicit ApiError(QString msg, std::optional<int> st = std::nullopt)
        : message(std::move(msg)), status(st), _utf8(message.toUtf8()) {}

    const char* what() const noexcept override { return _utf8.constData(); }
    QString toString() const { return message; }

private:
    QByteArray _utf8;
};
