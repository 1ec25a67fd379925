/*
 * Keeps the list of downloads, runs each through its addresses in turn and stores the list in the
 * preferences. start() and retry() launch _run, which calls _attempt per address until one
 * succeeds, the token fires or the file system fails. _attempt lets a Transfer stream the body
 * into a ".part" file, then validates that file and renames it. The task object is the shared
 * state: Transfer updates its counters and validator, while pause() and cancel() merely fire its
 * token and leave the final status to _run. The partial path, source and validator survive an
 * attempt, and together they make resuming possible.
 */
#include "downloads/download_center.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/safe_file_name.h"
#include "downloads/download_dir.h"
#include "downloads/download_packages.h"
#include "downloads/download_validation.h"
#include "platform/host_channel.h"
#include "platform/url_launcher.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString kRecordsKey = QString(prefkeys::downloadRecords);
constexpr int kMaxRedirects = 6;
// Limits the saved records that are neither running nor paused; running and paused ones are saved
// without a limit.
constexpr int kSavedFinished = 100;
constexpr qint64 kChunk = 1 << 20;
// Bounds what the network layer holds for us; the rest waits in the socket.
constexpr qint64 kReadBuffer = 4 << 20;
constexpr qint64 kErrorBodyLimit = 1 << 20;

// Fired handle; the run reads the token, not this, to decide paused or cancelled.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
// A failure without a message of its own: the generic text.
struct OtherFailure : std::exception {
    const char* what() const noexcept override { return "download failed"; }
};

// The partial file, written with plain system calls so that every failed write (a full
// disk included) is seen at once with its system error.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { closeQuietly(); }

    // Appending keeps the bytes of an earlier attempt, otherwise the file is emptied at once. A
    // failure is thrown as FileSystemError, which _run treats as final for the whole task.
    void open(const QString& path, bool append) {
        closeQuietly();
        _path = path;
#ifdef Q_OS_WIN
        // Binary mode matters here: in text mode the runtime would turn each "\n" byte into "\r\n"
        // and corrupt the package.
        const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (append ? _O_APPEND : _O_TRUNC);
        _fd = _wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), flags,
                     _S_IREAD | _S_IWRITE);
#else
        // Close-on-exec keeps child processes from inheriting the open file.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
        _fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
#endif
        if (_fd < 0) fail();
    }

    // The system may take fewer bytes than offered, so this loops until the whole block is written
    // or an error is thrown.
    void write(const char* data, qint64 size) {
        while (size > 0) {
#ifdef Q_OS_WIN
            // _write reports its count as an int, so a single call is limited to 1 GiB.
            const int n = _write(_fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
#else
            const ssize_t n = ::write(_fd, data, static_cast<size_t>(size));
#endif
            if (n < 0) {
                if (errno == EINTR) continue;
                fail();
            }
            // No progress without an error would loop forever and leave errno unset, so it is
            // reported as a full disk.
            if (n == 0) {
                errno = ENOSPC;
                fail();
            }
            data += n;
            size -= n;
        }
    }

    void close() {
        if (_fd < 0) return;
#ifdef Q_OS_WIN
        const int r = _close(_fd);
#else
        const int r = ::close(_fd);
#endif
        // The handle is forgotten before the result is judged, so that the destructor does not
        // close it a second time after a throw. Some systems report a delayed write error only at
        // close, which is why the result counts.
        _fd = -1;
        if (r != 0) fail();
    }

    bool isOpen() const {
        return _fd >= 0;
    }

    // Ignores the result because the destructor uses it, and throwing from there would end the
    // process.
    void closeQuietly() {
        if (_fd < 0) return;
#ifdef Q_OS_WIN
        _close(_fd);
#else
        ::close(_fd);
#endif
        _fd = -1;
    }

private:
    [[noreturn]] void fail() {
        // Read first, before any other call can overwrite it.
        const int code = errno;
        throw FileSystemError(QStringLiteral("无法写入文件"), _path, code);
    }

    QString _path;
    int _fd = -1;
};

// Qt joins repeated headers with ", " (and repeats a response's headers after a followed
// redirect), so a value made of identical copies is read as one.
QByteArray collapseCopies(const QByteArray& v) {
    // k copies of n bytes joined by ", " take k * (n + 2) - 2 bytes. For "abc, abc", 8 bytes and k
    // = 2, (8 + 2) / 2 - 2 gives a part of 3, and joining "abc" twice reproduces the value, so
    // "abc" is returned. A larger k makes shorter parts, so the search ends once nothing is left.
    for (qsizetype k = 2; k <= 16; ++k) {
        if ((v.size() + 2) % k != 0) continue;
        const qsizetype part = (v.size() + 2) / k - 2;
        if (part <= 0) break;
        const QByteArray one = v.left(part);
        QByteArray joined = one;
        for (qsizetype i = 1; i < k; ++i) joined += ", " + one;
        if (joined == v) return one;
    }
    return v;
}

// A header that the server sent more than once with different values fails the attempt.
// None of these values carries a comma, except the single comma of an HTTP date and a
// comma quoted inside an entity tag.
QString singleHeader(QNetworkReply* reply, const char* name) {
    // An absent header comes out as an empty string. As for entity tags, "a,b" in one pair of
    // quotes passes, whereas a closing quote followed by a comma marks a second tag and throws.
    const QByteArray v = collapseCopies(reply->rawHeader(name));
    bool repeated;
    if (qstrcmp(name, "last-modified") == 0)
        repeated = v.count(',') > 1;
    else if (qstrcmp(name, "etag") == 0)
        repeated = v.contains("\", ") || v.contains("\",");
    else
        repeated = v.contains(',');
    if (repeated) throw OtherFailure();
    return QString::fromLatin1(v);
}

// One attempt at one address: the request, the checks of the answer and the body streamed
// into the partial file. Lives until the reply has finished; deleted later so that a
// handler on the reply's own signal stack never loses its object.
class Transfer : public QObject {
public:
    struct Hooks {
        std::function<void()> accepted;  // answer taken, before data are written
        std::function<void()> sample;    // a speed sample
    };

    Transfer(DownloadTaskPtr task, QString address, qint64 offset, DownloadCenter::Timing timing, Hooks hooks)
        : _task(std::move(task)),
          _address(std::move(address)),
          _offset(offset),
          _timing(timing),
          _hooks(std::move(hooks)),
          _manager(new QNetworkAccessManager(this)) {
        _buffer.resize(kChunk);
    }

    // Sends the request and connects the handlers; the caller awaits the returned reply. The reply
    // belongs to the manager, a child of this object, so it must not be used once the Transfer is
    // deleted.
    QNetworkReply* start() {
        QNetworkRequest request{QUrl(_address)};
        // Qt refuses https -> http itself; onRedirect also refuses every other scheme.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        // This limit covers silence during the transfer, not its total duration, so a slow
        // download that keeps moving is not cut.
        request.setTransferTimeout(static_cast<int>(_timing.receiveTimeout.count()));
        // A compressed body would make the byte counts, the stated length and the range offsets
        // disagree with the file on disk.
        request.setRawHeader("Accept-Encoding", "identity");
        // With 5000 bytes on disk this asks for "bytes=5000-". If-Range makes the server continue
        // only while the validator still matches; otherwise it answers 200 with the whole file,
        // and accept() starts again from zero.
        if (_offset > 0) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(_offset) + '-');
            request.setRawHeader("If-Range", _task->validator.toUtf8());
        }
        _reply = _manager->get(request);
        _reply->setReadBufferSize(kReadBuffer);
        _current = _reply->url();

        _connectTimer.setSingleShot(true);
        _connectTimer.setInterval(_timing.connectTimeout);
        connect(&_connectTimer, &QTimer::timeout, this,
                [this] { stop(std::make_exception_ptr(HttpError())); });
        _connectTimer.start();
        // Connected once the request is out or, whichever comes first, the answer's headers
        // are in: an HTTP/2 path that announced no sent request still ends the phase here.
        connect(_reply, &QNetworkReply::requestSent, this, [this] { _connectTimer.stop(); });
        connect(_reply, &QNetworkReply::metaDataChanged, this, [this] { _connectTimer.stop(); });
        connect(_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) { onRedirect(to); });
        connect(_reply, &QNetworkReply::readyRead, this, [this] { onData(); });
        connect(_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        _cancelConnection = connect(_task->cancelToken.get(), &CancelToken::cancelled, this,
                                    [this] { stop(std::make_exception_ptr(Cancelled())); });
        // A signal sent before the connection was made is not delivered later, so the token's
        // state is also read once here.
        if (_task->cancelToken->isCancelled()) stop(std::make_exception_ptr(Cancelled()));
        return _reply;
    }

    // The attempt is over: nothing that the reply still delivers is written.
    void detach() {
        _detached = true;
        _connectTimer.stop();
        if (_reply) _reply->disconnect(this);
        disconnect(_cancelConnection);
    }

    std::exception_ptr failure() const { return _failure; }
    bool lengthGiven() const { return _lengthGiven; }
    QString contentType() const { return _contentType; }
    void closeFile() { _file.close(); }
    // A failed attempt lets go of the file at once, so that it can be deleted or reopened.
    void dropFile() { _file.closeQuietly(); }

private:
    void stop(std::exception_ptr why) {
        // The first reason wins, and it must be set before abort(), which finishes the reply on
        // the spot. onFinished then finds the failure in place and does not replace it with the
        // network error that the abort causes.
        if (!_failure) _failure = why;
        _connectTimer.stop();
        if (_reply && !_reply->isFinished()) _reply->abort();
    }

    void onRedirect(const QUrl& to) {
        const bool downgrade =
            _current.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http");
        if (downgrade || !isHttpDownloadUrl(to.toString())) {
            stop(std::make_exception_ptr(OtherFailure()));
            return;
        }
        _current = to;
        // The next hop may need a new connection, so it gets a full connect timeout of its own.
        _connectTimer.start();
    }

    // Runs once, on the first data or at the end of an empty body. The status, range, type and
    // length checks come before the file is opened, because opening at offset 0 wipes what an
    // earlier attempt saved.
    void accept() {
        _accepted = true;
        _connectTimer.stop();
        DownloadTask& t = *_task;
        const QVariant statusAttr = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid()) throw HttpError();
        const int status = statusAttr.toInt();
        if (status < 200 || status > 299) throw HttpError(status);
        std::optional<qint64> rangeTotal;
        if (status == 206) {
            // Content-Range means something only here: a 200 is the whole file, whatever it says.
            rangeTotal = partialTotal(singleHeader(_reply, "content-range"), t);
            if (!rangeTotal) {
                // Without a validator _attempt asks for no range, so the next try starts at the
                // first byte instead of repeating the same mismatch.
                t.validator.clear();
                throw MessageError(QStringLiteral("续传位置异常，请重试"));
            }
        } else if (status != 200) {
            throw MessageError(QStringLiteral("下载地址没有返回文件"));
        } else {
            // A 200 carries the whole file even if a range was requested. Resetting the offset
            // makes the open below truncate and the counters start at zero.
            _offset = 0;
        }
        _contentType = singleHeader(_reply, "content-type");
        const QString type = _contentType.toLower();
        // A web page or a JSON answer usually stands for an error or a landing page. The test is
        // for containment because the header may add a charset.
        if (type.contains(QLatin1String("text/html")) || type.contains(QLatin1String("application/json")))
            throw MessageError(QStringLiteral("返回的是网页，不是安装包"));

        bool ok = false;
        const QString lengthText = singleHeader(_reply, "content-length").trimmed();
        const qint64 length = lengthText.toLongLong(&ok);
        _lengthGiven = ok && !lengthText.isEmpty() && length >= 0;
        if (rangeTotal) {
            // The range tells the length; a body length that disagrees with it is no resume.
            if (_lengthGiven && length + _offset != *rangeTotal) {
                t.validator.clear();
                throw MessageError(QStringLiteral("续传位置异常，请重试"));
            }
            // The range total serves as a length even without Content-Length, so _attempt can
            // still detect a short file. As an example, offset 5000 with a body length of 3000
            // agrees only with a total of 8000.
            _lengthGiven = true;
            t.total = *rangeTotal;
        } else {
            // Without a stated length the expected size still serves as the total, but
            // _lengthGiven stays false, so _attempt does not require the received bytes to match
            // it.
            t.total = _lengthGiven ? length + _offset : t.expectedSize;
        }
        t.received = _offset;

        _file.open(t.partial, _offset >= 1);

        const QString etag = singleHeader(_reply, "etag");
        const QString modified = singleHeader(_reply, "last-modified");
        // A weak entity tag begins with W/ and is not valid in If-Range, so the modification date
        // takes its place. If both are missing the validator is empty and the next try cannot
        // resume.
        t.validator = etag.startsWith(QLatin1Char('"')) ? etag : modified;
        t.source = _address;
        _clock.start();
        // Starts at the resumed position, so bytes from an earlier attempt do not inflate the
        // first speed sample.
        _sampleCount = t.received;
        _sinceStamp.start();
        // Called after the validator, source and counters are set, so the record saved by this
        // hook describes the attempt now under way.
        _hooks.accepted();
    }

    // The file's full size that a 206 answer states, when it continues exactly what was
    // asked: from the offset to the end of a file of the size already known (the first
    // answer's length, the expected size). Anything else is none.
    std::optional<qint64> partialTotal(const QString& range, const DownloadTask& t) const {
        // At most 18 digits per number, so the conversions below cannot overflow a 64-bit integer.
        static const QRegularExpression form(
            QStringLiteral("^bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18}|\\*)$"));
        const QRegularExpressionMatch m = form.match(range.trimmed());
        if (!m.hasMatch()) return std::nullopt;
        const qint64 first = m.captured(1).toLongLong();
        const qint64 last = m.captured(2).toLongLong();
        if (first != _offset || last < first) return std::nullopt;
        // The size from an earlier answer takes precedence over the expected one. It also stands
        // in for a "*" total; if neither is known the total is 0 and the range is refused.
        const qint64 known = t.total > 0 ? t.total : t.expectedSize;
        const qint64 total = m.captured(3) == QLatin1String("*") ? known : m.captured(3).toLongLong();
        // At offset 5000, "bytes 5000-7999/8000" passes since 7999 + 1 is 8000. A range that stops
        // earlier would leave the file short and is refused.
        if (total <= 0 || last + 1 != total) return std::nullopt;
        if ((t.total > 0 && total != t.total) || (t.expectedSize > 0 && total != t.expectedSize))
            return std::nullopt;
        return total;
    }

    void onData() {
        if (_detached) return;
        if (_failure) {
            // An error page is read to its end rather than aborted, so the reply reports its
            // status error once; a long one is cut.
            if (_discarding && (_discarded += _reply->readAll().size()) > kErrorBodyLimit) _reply->abort();
            return;
        }
        try {
            if (!_accepted) accept();
            DownloadTask& t = *_task;
            // Drains everything buffered, since data left behind may not be announced again. The
            // token is checked before each block so that a pause takes effect between blocks.
            while (_reply->bytesAvailable() > 0) {
                if (t.cancelToken->isCancelled()) throw Cancelled();
                const qint64 n = _reply->read(_buffer.data(), kChunk);
                if (n <= 0) break;
                t.received += n;
                _file.write(_buffer.constData(), n);
                const qint64 ms = _clock.elapsed();
                if (ms >= _timing.sampleInterval.count()) {
                    // Bytes per second since the last sample: 3,000,000 bytes in 500 ms give
                    // 6,000,000. The guard covers a sample interval of zero, where no time may
                    // have passed.
                    t.speed = ms > 0 ? (t.received - _sampleCount) * 1000 / ms : 0;
                    _sampleCount = t.received;
                    _clock.restart();
                    // Stamps follow their own interval, measured separately from the speed
                    // samples.
                    if (_sinceStamp.elapsed() >= _timing.stampInterval.count()) {
                        t.stamp();
                        _sinceStamp.restart();
                    }
                    _hooks.sample();
                }
            }
        } catch (const HttpError& e) {
            if (!e.status) {
                stop(std::current_exception());
                return;
            }
            // An error status is recorded without aborting, and the call below goes straight to
            // the discarding branch, because bytes already buffered may bring no further signal.
            _failure = std::current_exception();
            _discarding = true;
            onData();
        } catch (...) {
            stop(std::current_exception());
        }
    }

    void onFinished() {
        _connectTimer.stop();
        disconnect(_cancelConnection);
        if (_failure) return;
        // A fired token outranks whatever error the reply reports, so stopping a download is not
        // shown as a network failure.
        if (_task->cancelToken->isCancelled()) {
            _failure = std::make_exception_ptr(Cancelled());
            return;
        }
        const QNetworkReply::NetworkError err = _reply->error();
        const QVariant statusAttr = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (err != QNetworkReply::NoError) {
            const int status = statusAttr.toInt();
            if (err == QNetworkReply::TooManyRedirectsError || err == QNetworkReply::InsecureRedirectError ||
                err == QNetworkReply::ProtocolUnknownError) {
                _failure = std::make_exception_ptr(OtherFailure());
            } else if (statusAttr.isValid() && (status < 200 || status > 299) && !_accepted) {
                _failure = std::make_exception_ptr(HttpError(status));
            } else {
                _failure = std::make_exception_ptr(HttpError());
            }
            return;
        }
        onData();  // an empty body still has its answer checked, and the tail is drained
    }

    DownloadTaskPtr _task;
    QString _address;
    qint64 _offset;
    DownloadCenter::Timing _timing;
    Hooks _hooks;
    QNetworkAccessManager* _manager;
    QNetworkReply* _reply = nullptr;
    QUrl _current;
    QTimer _connectTimer;
    QMetaObject::Connection _cancelConnection;
    PartFile _file;
    QByteArray _buffer;
    QElapsedTimer _clock;
    QElapsedTimer _sinceStamp;
    qint64 _sampleCount = 0;
    bool _accepted = false;
    bool _discarding = false;
    bool _detached = false;
    qint64 _discarded = 0;
    bool _lengthGiven = false;
    QString _contentType;
    std::exception_ptr _failure;
};

DownloadCenter* gInstance = nullptr;

void deleteFileIfPresent(const QString& path) {
    // Best effort: a file that cannot be removed is left in place without an error.
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace

DownloadCenter& DownloadCenter::I() {
    // Never deleted: it lives until the process ends.
    if (!gInstance) gInstance = new DownloadCenter(Api::I().prefs());
    return *gInstance;
}

void DownloadCenter::resetInstance() {
    // References obtained from I() dangle after this; the next call to I() builds a new center
    // from the stored records.
    delete gInstance;
    gInstance = nullptr;
}

DownloadCenter::DownloadCenter(Prefs& prefs, Timing timing, QObject* parent)
    : QObject(parent), _prefs(prefs), _timing(timing) {
    _restore();
}

DownloadCenter::~DownloadCenter() {
    // Must be set before the tokens fire, since that can resume the coroutines. They then leave
    // without changing status or records, so a running task stays stored as Downloading and
    // _restore() turns it into Paused at the next launch.
    _closing = true;
    for (const DownloadTaskPtr& t : std::as_const(_tasks))
        if (t->status == TaskStatus::Downloading) t->cancelToken->cancel();
}

DownloadTaskPtr DownloadCenter::start(QStringList urls, QString name, qint64 expectedSize,
                                      std::optional<qint64> appId, QString version) {
    // Microseconds make the id; two starts within one of them still get their own.
    qint64 stamp = nowMicros();
    const auto taken = [this](const QString& id) {
        return std::any_of(_tasks.cbegin(), _tasks.cend(),
                           [&](const DownloadTaskPtr& t) { return t->id == id; });
    };
    while (taken(QString::number(stamp))) ++stamp;
    const QString id = QString::number(stamp);
    auto task = std::make_shared<DownloadTask>(id, std::move(name), std::move(urls), expectedSize);
    task->version = std::move(version);
    task->appId = appId;
    task->total = expectedSize;
    // Newest first; _persist() relies on this order when it drops the oldest finished records.
    _tasks.prepend(task);
    tell();
    // The coroutine runs at once up to its first wait and then continues on its own, keeping the
    // task alive through its parameter. With an empty address list the task has already failed
    // when start() returns.
    _run(task);
    return task;
}

void DownloadCenter::pause(const DownloadTaskPtr& task) {
    if (!task || task->status != TaskStatus::Downloading) return;
    // Has to come before the token fires, because _run may continue right away and reads this flag
    // to tell a pause from a cancellation.
    task->pausing = true;
    task->cancelToken->cancel();
}

void DownloadCenter::cancel(const DownloadTaskPtr& task) {
    // A token that has already fired is left alone, so a cancel that follows a pause does not
    // change its outcome.
    if (!task || task->status != TaskStatus::Downloading || task->cancelToken->isCancelled()) return;
    task->cancelToken->cancel();
}

void DownloadCenter::retry(const DownloadTaskPtr& task) {
    if (!task || task->status == TaskStatus::Downloading) return;
    // A fired token stays fired, so each run needs a new one. The partial file, source and
    // validator are kept on purpose: they let this call continue a paused or failed download.
    task->cancelToken = std::make_shared<CancelToken>();
    task->received = 0;
    task->path.clear();
    _run(task);
}

void DownloadCenter::remove(const DownloadTaskPtr& task) {
    if (!task || task->status == TaskStatus::Downloading) return;
    // The path may come from a stored record, so a file is deleted only if its name ends in this
    // task's own id and ".part". The finished package stays on disk.
    if (task->partial.endsWith(QLatin1Char('.') + task->id + QStringLiteral(".part")))
        deleteFileIfPresent(task->partial);
    _tasks.removeAll(task);
    tell();
    _persist();
}

// Returns an empty string on success, otherwise the message to show. The file is looked up again
// first, since it may have been moved after the download ended.
QString DownloadCenter::open(const DownloadTaskPtr& task) {
    if (!task) return {};
    // A running task keeps its state: its run alone may end it.
    if (task->status != TaskStatus::Downloading && (task->path.isEmpty() || !QFileInfo::exists(task->path))) {
        task->status = TaskStatus::Failed;
        task->error = QStringLiteral("文件已移动或删除，请重新下载");
        tell();
        _persist();
    }
    if (task->status != TaskStatus::Done) return task->error;
    try {
        if (!urlLauncher().openLocal(task->path)) return QStringLiteral("无法打开，请检查关联程序或安装权限");
    } catch (...) {
        return QStringLiteral("无法打开文件");
    }
    return {};
}

void DownloadCenter::openDirectory(const DownloadTaskPtr& task) {
    // Without a task or a finished path it falls back to the current download folder.
    const QString folder = task && !task->path.isEmpty() ? QFileInfo(task->path).absolutePath()
                                                         : currentDownloadDirectory(_prefs);
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(folder)});
#else
    urlLauncher().openLocal(folder);
#endif
}

// Changes the status in memory and notifies; the records are not written here but at the next
// _persist().
void DownloadCenter::refresh() {
    const QList<DownloadTaskPtr> snapshot = _tasks;
    for (const DownloadTaskPtr& t : snapshot) {
        if (t->status != TaskStatus::Done) continue;
        if (!QFileInfo::exists(t->path)) {
            t->status = TaskStatus::Failed;
            t->error = QStringLiteral("文件已移动或删除，请重新下载");
        }
    }
    tell();
}

// Chooses a free name without reserving it, so finishFile() must still cope with someone taking it
// in the meantime. If the plain name exists, time-stamped variants are tried with a rising stamp
// until one is free.
QString DownloadCenter::_target(const DownloadTask& task) {
    const QString folder = currentDownloadDirectory(_prefs);
    const QString name = safeBaseName(task.name);
    const QString candidate = pathInside(folder, name);
    if (candidate.isEmpty()) throw FileSystemError(QStringLiteral("无法写入文件"), folder, EACCES);
    if (!QFileInfo::exists(candidate)) return candidate;
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString clash = pathInside(folder, clashName(name, stamp));
    while (QFileInfo::exists(clash)) clash = pathInside(folder, clashName(name, ++stamp));
    return clash;
}

QCoro::Task<> DownloadCenter::_run(DownloadTaskPtr task) {
    // The center can be deleted while this coroutine waits. After the wait its members are touched
    // only once this pointer and _closing have been checked; the task itself is held by the shared
    // pointer parameter.
    QPointer self(this);
    DownloadTask& t = *task;
    t.status = TaskStatus::Downloading;
    t.error.clear();
    t.speed = 0;
    t.pausing = false;
    tell();
    _persist();

    std::exception_ptr failure;
    // The loop does not run for an empty list, so the failure is set beforehand.
    if (t.urls.isEmpty()) failure = std::make_exception_ptr(OtherFailure());
    for (int i = 0; i < t.urls.size(); ++i) {
        // Cleared for each address, so the error shown at the end is that of the last one tried.
        failure = nullptr;
        try {
            // Awaited apart.
            QCoro::Task<> attempt = _attempt(task, i);
            co_await std::move(attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->_closing) co_return;
        if (!failure) break;
        if (t.cancelToken->isCancelled()) break;
        bool fileError = false;
        try {
            std::rethrow_exception(failure);
        } catch (const FileSystemError&) {
            fileError = true;
        } catch (const HttpError& e) {
            // The server rejects the requested offset. Dropping the validator makes a later try
            // start from the first byte.
            if (e.status == 416) t.validator.clear();
        } catch (...) {
        }
        // A local file error would most likely return with every other address, so the remaining
        // ones are not tried.
        if (fileError) break;
    }

    t.speed = 0;
    // The status check protects a finished download: if the token fires after the rename, the task
    // stays Done and its file is kept.
    if (t.cancelToken->isCancelled() && t.status == TaskStatus::Downloading) {
        if (t.pausing) {
            t.status = TaskStatus::Paused;
        } else {
            t.status = TaskStatus::Cancelled;
            // A cancelled download gives up its bytes, whereas a paused one keeps them for
            // retry().
            deleteFileIfPresent(t.partial);
            t.partial.clear();
        }
    } else if (failure) {
        t.status = TaskStatus::Failed;
        t.error = downloadError(failure);
    }
    t.stamp();
    tell();
    _notify(task);
    _persist();
}

QCoro::Task<> DownloadCenter::_attempt(DownloadTaskPtr task, int index) {
    QPointer self(this);
    DownloadTask& t = *task;
    t.lineIndex = index;
    const QString address = t.urls.at(index);
    if (!isHttpDownloadUrl(address)) throw OtherFailure();
    // Chosen once and shared by all addresses of the task. The id in the name, as in
    // "app.apk.1700000000000000.part", keeps two downloads of the same package apart.
    if (t.partial.isEmpty()) {
        const QString target = _target(t);
        const QString partName =
            QFileInfo(target).fileName() + QLatin1Char('.') + t.id + QStringLiteral(".part");
        t.partial = pathInside(QFileInfo(target).absolutePath(), safeBaseName(partName, kMaxNameBytes));
        if (t.partial.isEmpty()) throw FileSystemError(QStringLiteral("无法写入文件"), target, EACCES);
        _persist();
    }
    qint64 offset = 0;
    // Resumes only at the address the bytes came from and with a validator to prove the file
    // unchanged. Another line may serve different bytes, so it starts at zero and overwrites the
    // partial file.
    if (t.source == address && !t.validator.isEmpty() && QFileInfo::exists(t.partial))
        offset = QFileInfo(t.partial).size();

    Transfer::Hooks hooks{
        [self] {
            if (self && !self->_closing) self->_persist();
        },
        [self] {
            if (self && !self->_closing) self->tell();
        },
    };
    auto* transfer = new Transfer(task, address, offset, _timing, std::move(hooks));
    // Runs on each way out, exceptions included: first the signals are cut, then the object is
    // deleted from the event loop.
    std::unique_ptr<Transfer, void (*)(Transfer*)> guard(transfer, [](Transfer* p) {
        p->detach();
        p->deleteLater();
    });
    QNetworkReply* reply = transfer->start();
    co_await reply;
    if (!self || self->_closing) co_return;

    if (transfer->failure() || t.cancelToken->isCancelled()) {
        // The guard deletes the Transfer only later, so the file is released here; Windows would
        // refuse to delete it while it is open.
        transfer->dropFile();
        if (transfer->failure()) std::rethrow_exception(transfer->failure());
        throw Cancelled();
    }
    // Closed before the checks and the rename, so that a late write error surfaces here and the
    // validator sees the complete file.
    transfer->closeFile();
    // The partial file and its validator are kept, so the next try can fetch just the rest.
    if (transfer->lengthGiven() && t.received != t.total)
        throw MessageError(QStringLiteral("下载不完整，请继续下载"));
    try {
        validateDownloadedFile(t.partial, transfer->contentType(), t.name, t.expectedSize);
    } catch (const FileSystemError&) {
        // The finished content was rejected, so resuming it would be pointless; the next try
        // downloads it from the start.
        t.validator.clear();
        throw;
    }
    finishFile(t);
}

void DownloadCenter::finishFile(DownloadTask& t) {
    QString target = _target(t);
    // The last point at which a pause or cancel is honoured; after the rename the download counts
    // as done.
    if (t.cancelToken->isCancelled()) throw Cancelled();
    const QString folder = QFileInfo(target).absolutePath();
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int tries = 0;; ++tries) {
        // Returns 0 or a system error code. EEXIST leads to another time-stamped name, up to a
        // fixed number of tries; other errors end the attempt and leave the partial file where it
        // is.
        const int err = renameNoReplace(t.partial, target);
        if (err == 0) break;
        // Someone took the name since it was chosen: pick another rather than overwrite.
        if (err != EEXIST || tries > 1000) throw FileSystemError(QStringLiteral("无法写入文件"), target, err);
        target = pathInside(folder, clashName(safeBaseName(t.name), stamp++));
    }
    t.path = target;
    // The file now belongs to the user under its final name; with the partial path cleared,
    // remove() has nothing left to delete.
    t.partial.clear();
    t.status = TaskStatus::Done;
    t.error.clear();
}

// Saves running and paused tasks first, then the newest of the others up to the limit: 3 running
// and 150 finished tasks give 103 records. After a restart the unfinished ones therefore head the
// list.
void DownloadCenter::_persist() {
    QList<DownloadTaskPtr> saved;
    for (const DownloadTaskPtr& t : std::as_const(_tasks))
        if (t->status == TaskStatus::Downloading || t->status == TaskStatus::Paused) saved.append(t);
    int others = 0;
    for (const DownloadTaskPtr& t : std::as_const(_tasks)) {
        if (t->status == TaskStatus::Downloading || t->status == TaskStatus::Paused) continue;
        if (others++ >= kSavedFinished) break;
        saved.append(t);
    }
    QByteArray text = "[";
    for (const DownloadTaskPtr& t : std::as_const(saved)) {
        if (text.size() > 1) text += ',';
        text += t->toJsonText();
    }
    text += ']';
    _prefs.setString(kRecordsKey, QString::fromUtf8(text));
}

void DownloadCenter::_restore() {
    const QString stored = _prefs.getString(kRecordsKey);
    if (stored.isEmpty()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isArray()) return;
    for (const QJsonValue& v : doc.array()) {
        // Reading stops at the first entry that cannot be used; the records before it are kept and
        // those after it are dropped.
        if (!v.isObject()) break;
        try {
            _tasks.append(std::make_shared<DownloadTask>(DownloadTask::fromJson(v.toObject())));
        } catch (const std::exception&) {
            break;
        }
    }
    for (const DownloadTaskPtr& t : std::as_const(_tasks)) {
        // No coroutine exists for a restored record, so one saved as active would never move
        // again, and retry() refuses a Downloading task. As Paused it can be continued.
        if (t->status == TaskStatus::Waiting || t->status == TaskStatus::Downloading) {
            t->status = TaskStatus::Paused;
            t->error = QStringLiteral("上次下载中断，可点击继续");
        }
    }
}

void DownloadCenter::_notify(const DownloadTaskPtr& task) {
    if (task->status != TaskStatus::Done) return;
    try {
        downloadsChannel().invoke(QStringLiteral("done"), task->name);
    } catch (...) {
        // The balloon is a courtesy; a missing host changes nothing.
    }
}
