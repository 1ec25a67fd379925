#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The error kinds of a download. Each carries the text that downloadError() reads.

// Creating, writing, renaming or reading a file failed, or a downloaded file is not
// plausible (then `systemCode` is empty and `path` is "").
class FileSystemError : public std::exception {
public:
    FileSystemError(QString message, QString path = {}, std::optional<int> systemCode = std::nullopt);
    const char* what() const noexcept override { return _what.constData(); }

    QString message;
    QString path;
    std::optional<int> systemCode;

private:
    QByteArray _what;
};

// One of the download engine's own attempt failures, already worded for the user.
class MessageError : public std::exception {
public:
    explicit MessageError(QString message);
    const char* what() const noexcept override { return _what.constData(); }

    QString message;

private:
    QByteArray _what;
};

// The HTTP client failed: an error status (`status` set), or no usable response at all
// (time-out, connection failure, cancellation).
class HttpError : public std::exception {
public:
    explicit HttpError(std::optional<int> status = std::nullopt);
    const char* what() const noexcept override { return "http error"; }

    std::optional<int> status;
};

// Checks a downloaded file before it takes its final name. Returns normally when the file
// passes; throws FileSystemError with the user message otherwise.
void validateDownloadedFile(const QString& file, const QString& contentType, const QString& fileName,
                            qint64 expectedSize = 0);

// One short sentence for any download failure. Never throws.
QString downloadError(const std::exception& error);
QString downloadError(std::exception_ptr error);
