/*
 * Decides whether a downloaded file is plausible and turns any download failure into one sentence
 * for the user. validateDownloadedFile checks the length first, then the content type and the
 * first bytes, and rejects with a FileSystemError that has no system code. ReadOnlyFile throws the
 * same type with errno in it. downloadError tells the two apart by that code: without one it shows
 * the message itself, with one it picks a sentence about storage.
 */
#include "downloads/download_validation.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// _what is built from the member, as the parameter has been moved from by then. This relies on
// message being declared before _what in the class.
FileSystemError::FileSystemError(QString message_, QString path_, std::optional<int> systemCode_)
    : message(std::move(message_)),
      path(std::move(path_)),
      systemCode(systemCode_),
      _what(message.toUtf8()) {}

MessageError::MessageError(QString message_) : message(std::move(message_)), _what(message.toUtf8()) {}

HttpError::HttpError(std::optional<int> status_) : status(status_) {}

namespace {

constexpr int kHeadBytes = 512;
constexpr qint64 kMinimumBytes = 32;

// Opened read-only and always closed, so that a failed read never leaves a handle behind.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : _path(path) {
#ifdef Q_OS_WIN
        // Without _O_BINARY the runtime would translate line ends and stop at a Ctrl-Z byte, so
        // the signature checks would see altered bytes.
        _fd = _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY);
#else
        // O_CLOEXEC keeps the descriptor from leaking into programs started meanwhile.
        _fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#endif
        if (_fd < 0) fail();
    }
    ~ReadOnlyFile() {
#ifdef Q_OS_WIN
        if (_fd >= 0) _close(_fd);
#else
        if (_fd >= 0) ::close(_fd);
#endif
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    qint64 size() {
#ifdef Q_OS_WIN
        // The 64-bit variant is needed for files of 2 GiB and more, since long has 32 bits on
        // Windows.
        struct _stat64 st {};
        if (_fstat64(_fd, &st) != 0) fail();
#else
        struct stat st {};
        if (::fstat(_fd, &st) != 0) fail();
#endif
        return static_cast<qint64>(st.st_size);
    }

    // Loops because one call may deliver less than asked. A file shorter than max gives a shorter
    // array, not an error.
    QByteArray read(int max) {
        QByteArray buf(max, Qt::Uninitialized);
        int got = 0;
        while (got < max) {
#ifdef Q_OS_WIN
            const int n = _read(_fd, buf.data() + got, static_cast<unsigned>(max - got));
#else
            const ssize_t n = ::read(_fd, buf.data() + got, static_cast<size_t>(max - got));
#endif
            if (n < 0) {
                // A signal interrupted the call before it read anything, so it is simply repeated.
                if (errno == EINTR) continue;
                fail();
            }
            if (n == 0) break;
            got += static_cast<int>(n);
        }
        buf.truncate(got);
        return buf;
    }

private:
    [[noreturn]] void fail() {
        // Because errno goes along, downloadError shows its storage sentence and not this message.
        throw FileSystemError(QStringLiteral("无法读取文件"), _path, errno);
    }

    QString _path;
    int _fd = -1;
};

// Works on single bytes, so 0x85 and 0xA0 are meant as the Latin-1 next-line and no-break space.
bool isHeadSpace(uchar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}

[[noreturn]] void reject(const char* message) {
    throw FileSystemError(QString::fromUtf8(message));
}

}  // namespace

void validateDownloadedFile(const QString& file, const QString& contentType, const QString& fileName,
                            qint64 expectedSize) {
    ReadOnlyFile f(file);
    const qint64 length = f.size();
    if (length < kMinimumBytes) reject("下载文件为空");
    // An expected size of 0 or less means unknown and skips the check. Otherwise one byte too many
    // is refused just like one too few.
    if (expectedSize >= 1 && expectedSize != length) reject("下载文件不完整");

    const QByteArray bytes = f.read(kHeadBytes);
    qsizetype start = 0;
    while (start < bytes.size() && isHeadSpace(static_cast<uchar>(bytes.at(start)))) ++start;
    // One character per byte; only ASCII prefixes are compared, so lower-casing bytes suffices.
    const QByteArray head = bytes.mid(start).toLower();
    const QString type = contentType.toLower();
    // A server can answer with an error page and still report success. The type is searched, not
    // compared, so "text/html; charset=utf-8" matches as well.
    if (type.contains(QLatin1String("text/html")) || type.contains(QLatin1String("application/json")) ||
        head.startsWith("<!doctype html") || head.startsWith("<html") || head.startsWith("{\"error\"") ||
        head.startsWith("{\"message\""))
        reject("线路返回的不是安装文件");

    if (fileName.toLower().endsWith(QLatin1String(".apk"))) {
        // An APK is a ZIP archive, which starts with "PK" and 3, 4, or with 5, 6 when it has no
        // entries. The untrimmed bytes are tested, so leading white space fails.
        const bool zip = bytes.size() >= 4 && bytes.startsWith("PK") &&
                         ((bytes.at(2) == 3 && bytes.at(3) == 4) || (bytes.at(2) == 5 && bytes.at(3) == 6));
        if (!zip) reject("APK 文件无效");
    }
}

QString downloadError(const std::exception& error) {
    if (const auto* fs = dynamic_cast<const FileSystemError*>(&error)) {
        if (!fs->systemCode) return fs->message;
        // 28 is ENOSPC; 112 is ERROR_DISK_FULL on Windows.
        if (*fs->systemCode == 28 || *fs->systemCode == 112)
            return QStringLiteral("存储空间不足，请清理后重试");
        return QStringLiteral("无法写入文件，请检查下载目录或存储权限");
    }
    if (const auto* m = dynamic_cast<const MessageError*>(&error)) return m->message;
    if (const auto* h = dynamic_cast<const HttpError*>(&error)) {
        if (!h->status) return QStringLiteral("网络连接中断或超时，请检查网络后重试");
        const int s = *h->status;
        if (s == 403 || s == 404 || s == 410) return QStringLiteral("链接失效或无访问权限，请更换来源");
        // 416 means that the server cannot serve the requested byte range.
        if (s == 416) return QStringLiteral("服务器无法续传，请重试以重新下载");
        return QStringLiteral("下载服务器返回 ") + QString::number(s) + QStringLiteral("，请更换线路");
    }
    return QStringLiteral("下载失败，请更换线路后重试");
}

// Rethrowing is the way to reach the object behind the pointer. A null pointer, or something
// thrown that is not a std::exception, ends at the general sentence.
QString downloadError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return downloadError(e);
    } catch (...) {
    }
    return QStringLiteral("下载失败，请更换线路后重试");
}
