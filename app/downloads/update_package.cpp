/*
 * Takes an update offer through download, check and installation. UpdateFlow::download() fetches
 * the package under a temporary name, validates and renames it, compares its SHA-256 with the
 * offer's and goes on into install(), which passes the path to the installer callable. The
 * transfer itself is run by PackageFetch, whose signal handlers record the first failure and whose
 * finish() throws it once the reply has ended. Each run has its own CancelToken, shared with its
 * transfer and fired by a newer run or by the flow's destructor. Since a coroutine can resume
 * after the flow is gone, it checks a QPointer after a wait before it touches members again.
 */
#include "downloads/update_package.h"

#include "core/workers.h"
#include "downloads/download_packages.h"
#include "downloads/download_task.h"
#include "downloads/download_validation.h"
#include "downloads/update_install.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <cerrno>
#include <exception>

namespace {

constexpr int kMaxRedirects = 6;
// 1 << 20 is 1048576 bytes, the most that a single read takes into memory.
constexpr qint64 kChunk = 1 << 20;
// Four chunks. Once this much is waiting unread, Qt stops taking more from the network, so a slow
// disk does not make memory grow.
constexpr qint64 kReadBuffer = 4 << 20;
constexpr qint64 kErrorBodyLimit = 1 << 20;

// Shared by download() and install(); an offer without a digest ends in this message too.
const QString kDigestFailure = QStringLiteral("SHA256 校验失败，更新包可能不完整");
const QString kInstallerElsewhere = QStringLiteral("安装版更新包（.exe）只能在 Windows 上安装");

// A redirect that leaves http(s): the generic download failure.
struct RefusedRedirect : std::exception {
    const char* what() const noexcept override { return "refused redirect"; }
};

// Folds Qt's file errors into two codes: a resource error becomes ENOSPC, and everything else, a
// refused open included, becomes EIO.
FileSystemError fileError(const QFile& file) {
    // Qt reports a full disk as a resource error.
    const int code = file.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
    return FileSystemError(QStringLiteral("无法写入文件"), file.fileName(), code);
}

// The package's digest against the offer's; a package that does not match is deleted.
QCoro::Task<bool> verifyDigest(QString path, QString expected) {
    // updateSha256() gives lower-case hex, so the offer's digest is brought to the same form. An
    // empty one matches nothing: `ok` stays false and the package is deleted.
    const QString want = expected.trimmed().toLower();
    bool ok = false;
    if (!want.isEmpty()) {
        // Hashing reads the whole file, so it runs on the worker pool and leaves the calling
        // thread free while the coroutine waits.
        QFuture<std::optional<QString>> hashing = QtConcurrent::run(&workers::pool(), updateSha256, path);
        const std::optional<QString> got = co_await hashing;
        // A file that cannot be read is an error, not a mismatch, so it is thrown and the file is
        // kept.
        if (!got) throw FileSystemError(QStringLiteral("无法读取更新包"));
        ok = *got == want;
    }
    // If a bad package stayed, the next download() could take it for a finished one and fail in
    // the same way again.
    if (!ok) QFile::remove(path);
    co_return ok;
}

// One download of the package into its file. Every handler belongs to this object, so
// none outlives what it touches.
class PackageFetch : public QObject {
public:
    // The timer is only prepared here. It limits the time until a request has been sent and is
    // armed by start() and again by each accepted redirect.
    PackageFetch(QString path, DownloadTiming timing, std::function<void(qint64, qint64)> progress)
        : _file(std::move(path)), _timing(timing), _progress(std::move(progress)) {
        _connectTimer.setSingleShot(true);
        _connectTimer.setInterval(_timing.connectTimeout);
        connect(&_connectTimer, &QTimer::timeout, this,
                [this] { stop(std::make_exception_ptr(HttpError())); });
    }

    // Gives back a reply even when the file cannot be opened or the token is already cancelled.
    // The caller can then always wait for the reply and learn the reason from finish().
    QNetworkReply* start(const QUrl& url, const std::shared_ptr<CancelToken>& cancel) {
        // Truncating drops what an earlier attempt left behind; a transfer starts from the first
        // byte.
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            _failure = std::make_exception_ptr(fileError(_file));
        QNetworkRequest request{url};
        // Qt refuses https -> http itself; every other scheme is refused on the redirect.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        // This limits a stretch without any data, not the whole transfer, so a slow but steady
        // download may take longer.
        request.setTransferTimeout(static_cast<int>(_timing.receiveTimeout.count()));
        // Setting the header by hand turns off Qt's own decompression, so the bytes counted and
        // stored are those sent and can be held against Content-Length.
        request.setRawHeader("Accept-Encoding", "identity");
        _reply = _manager.get(request);
        _reply->setReadBufferSize(kReadBuffer);
        // From here on the connect timer has done its work, and a silent server is left to the
        // transfer timeout.
        connect(_reply, &QNetworkReply::requestSent, this, [this] { _connectTimer.stop(); });
        connect(_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
            if (isHttpDownloadUrl(to.toString()))
                _connectTimer.start();
            else
                stop(std::make_exception_ptr(RefusedRedirect()));
        });
        connect(_reply, &QNetworkReply::readyRead, this, [this] { drain(); });
        // Queued: the token fires from its owner's destructor, which must not resume anyone.
        connect(
            cancel.get(), &CancelToken::cancelled, this,
            [this] { stop(std::make_exception_ptr(UpdateCancelled())); }, Qt::QueuedConnection);
        // Runs after the connections are made. A failed open wins over a cancelled token, because
        // `_failure` is replaced only when empty.
        if (_failure || cancel->isCancelled()) {
            if (!_failure) _failure = std::make_exception_ptr(UpdateCancelled());
            _reply->abort();
        } else {
            _connectTimer.start();
        }
        return _reply;
    }

    // After the reply has finished: the content type, or the failure thrown.
    QString finish(const CancelToken& cancel) {
        _connectTimer.stop();
        // No handler may run once the file is closed; the last drain() below is therefore a direct
        // call.
        _reply->disconnect(this);
        if (!_failure) {
            const QNetworkReply::NetworkError error = _reply->error();
            const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int code = status.toInt();
            // Asked before the network error: the cancel handler is queued and may not have run
            // yet, and an aborted reply would otherwise count as a plain download failure.
            if (cancel.isCancelled()) {
                _failure = std::make_exception_ptr(UpdateCancelled());
            } else if (error == QNetworkReply::TooManyRedirectsError ||
                       error == QNetworkReply::InsecureRedirectError ||
                       error == QNetworkReply::ProtocolUnknownError) {
                // Too many hops, a step from https to http and an unknown scheme all become the
                // same failure.
                _failure = std::make_exception_ptr(RefusedRedirect());
            } else if (error != QNetworkReply::NoError) {
                // The status is passed on only when it explains the failure: a 404 gives
                // HttpError(404), while a connection lost after a 200 gives HttpError() without a
                // code.
                _failure = std::make_exception_ptr(
                    status.isValid() && (code < 200 || code > 299) ? HttpError(code) : HttpError());
            } else {
                // Also fetches bytes that arrived after the last readyRead.
                drain();  // an empty body still has its answer checked
            }
        }
        // Writes are buffered, so a full disk may show up only here.
        if (!_failure && !_file.flush()) _failure = std::make_exception_ptr(fileError(_file));
        // Closed before anything is thrown, so that the file can be renamed or removed by the
        // caller; Windows refuses that while it is open.
        _file.close();
        if (_failure) std::rethrow_exception(_failure);
        return _contentType;
    }

private:
    // The answer is taken at its first data: a success starts the file, an error status is
    // remembered and its page read to the end, so that the reply reports it once.
    bool accept() {
        // Set first, so that the answer is judged once even if stop() below triggers further
        // signals.
        _accepted = true;
        _connectTimer.stop();
        const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            stop(std::make_exception_ptr(HttpError()));
            return false;
        }
        if (status.toInt() < 200 || status.toInt() > 299) {
            _failure = std::make_exception_ptr(HttpError(status.toInt()));
            _discarding = true;
            return false;
        }
        _contentType = QString::fromLatin1(_reply->rawHeader("content-type"));
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        // -1 stands for an unknown length; UpdateFlow::onProgress() then leaves its fraction as it
        // is.
        _total = length.isValid() ? length.toLongLong() : -1;
        return true;
    }

    void drain() {
        if (!_failure && !_accepted) accept();
        if (_failure) {
            // Only a refused answer is read on, because unread data would fill the buffer and
            // stall the reply. Up to 1048576 bytes are thrown away, and one more ends the reply;
            // the status is already recorded in `_failure`.
            if (_discarding && (_discarded += _reply->readAll().size()) > kErrorBodyLimit) _reply->abort();
            return;
        }
        const qint64 before = _received;
        while (_reply->bytesAvailable() > 0) {
            const QByteArray chunk = _reply->read(kChunk);
            // A read that yields nothing despite waiting bytes would otherwise keep this loop
            // running forever.
            if (chunk.isEmpty()) break;
            if (_file.write(chunk) != chunk.size()) {
                stop(std::make_exception_ptr(fileError(_file)));
                return;
            }
            _received += chunk.size();
        }
        // Counted here: Qt holds its own progress signal back while data keep coming.
        if (_received != before && _progress) _progress(_received, _total);
    }

    // The first failure is the one reported; the reply ends with it.
    void stop(std::exception_ptr why) {
        if (!_failure) _failure = std::move(why);
        _connectTimer.stop();
        // The abort comes last because it can emit finished at once and resume the waiting
        // coroutine, which reads `_failure`.
        if (_reply && !_reply->isFinished()) _reply->abort();
    }

    QFile _file;
    DownloadTiming _timing;
    std::function<void(qint64, qint64)> _progress;
    // Owns the reply as its parent, so deleting the fetch deletes both.
    QNetworkAccessManager _manager;
    QNetworkReply* _reply = nullptr;
    QTimer _connectTimer;
    std::exception_ptr _failure;
    bool _accepted = false;
    bool _discarding = false;
    qint64 _discarded = 0;
    qint64 _received = 0;
    qint64 _total = -1;
    QString _contentType;
};
}  // namespace

// Only the path counts, in any letter case: Setup.EXE followed by a query is an installer, and
// everything else is a ZIP.
UpdatePackageKind updatePackageKind(const QString& url) {
    return QUrl(url).path().toLower().endsWith(QLatin1String(".exe")) ? UpdatePackageKind::Installer
                                                                      : UpdatePackageKind::Zip;
}

// Version 1.4.0 as a ZIP gives Brivane-1.4.0.zip. The suffix is more than decoration, as
// installUpdatePackage() chooses its route by it.
QString updatePackageName(const QString& latest, UpdatePackageKind kind) {
    return QStringLiteral("Brivane-") + latest +
           (kind == UpdatePackageKind::Installer ? QStringLiteral(".exe") : QStringLiteral(".zip"));
}

// Lets download() refuse an installer before a single byte is fetched.
bool canInstallUpdate(UpdatePackageKind kind) {
#ifdef Q_OS_WIN
    Q_UNUSED(kind);
    return true;
#else
    return kind == UpdatePackageKind::Zip;
#endif
}

QString buildPlatformLabel() {
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("macOS");
#else
    const QString os = QStringLiteral("Linux");
#endif
    // The architecture this program was built for, not the machine's: an x64 build on an ARM64
    // computer still reads x64. A name not listed below is shown unchanged.
    const QString cpu = QSysInfo::buildCpuArchitecture();
    QString arch = cpu;
    if (cpu == QLatin1String("x86_64"))
        arch = QStringLiteral("x64");
    else if (cpu == QLatin1String("i386"))
        arch = QStringLiteral("x86");
    else if (cpu == QLatin1String("arm64"))
        arch = QStringLiteral("ARM64");
    return os + QLatin1Char(' ') + arch;
}

// Turns "- Fixed a crash", an empty line and "* New icons" into the two lines "Fixed a crash" and
// "New icons". Trimming comes first, since the pattern looks for the bullet at the very start.
QStringList updateNoteLines(const QString& notes) {
    static const QRegularExpression bullet(QStringLiteral("^[-*•]\\s*"));
    QStringList out;
    for (const QString& raw : notes.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        out.append(QString(line).remove(bullet));
    }
    return out;
}

// Blocks while it reads, in pieces rather than all at once, so it belongs on a worker for large
// files. No value means the file could not be opened or read.
std::optional<QString> updateSha256(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> fetchUpdatePackage(QString url, QString path, DownloadTiming timing,
                                        std::shared_ptr<CancelToken> cancel,
                                        std::function<void(qint64, qint64)> progress) {
    // Deleted later: the reply may still be inside its own signal when we return.
    auto* fetch = new PackageFetch(std::move(path), timing, std::move(progress));
    // The guard also covers the case where finish() throws.
    const auto release = qScopeGuard([fetch] { fetch->deleteLater(); });
    QNetworkReply* reply = fetch->start(QUrl(url), cancel);
    // Waiting does not throw on a failed transfer; it ends for success, error and abort alike, and
    // finish() sorts them out.
    co_await qCoro(reply).waitForFinished();
    const QString contentType = fetch->finish(*cancel);
    co_return contentType;
}

UpdateFlow::UpdateFlow(UpdateOffer offer, QString folder, Installer installer, DownloadTiming timing,
                       QObject* parent)
    : QObject(parent),
      _offer(std::move(offer)),
      _folder(std::move(folder)),
      _installer(std::move(installer)),
      _timing(timing) {
    if (!_installer) {
        // Captures copies instead of `this`, so the callable does not depend on the flow's
        // lifetime.
        _installer = [latest = _offer.latest, folder = _folder](QString path) {
            return installUpdatePackage(path, latest, folder);
        };
    }
}

// A run still waiting resumes later, finds its token cancelled and returns without touching the
// flow.
UpdateFlow::~UpdateFlow() {
    if (_cancel) _cancel->cancel();
}

void UpdateFlow::onProgress(qint64 received, qint64 total) {
    _received = received;
    _total = total;
    // 5 of 20 bytes give 0.25. With an unknown or zero total the fraction keeps its last value,
    // which also avoids a division by zero.
    if (total >= 1) _progress = double(received) / double(total);
    Q_EMIT changed();
}

void UpdateFlow::fail(QString line) {
    _progress.reset();
    _error = std::move(line);
    Q_EMIT changed();
}

QCoro::Task<> UpdateFlow::download() {
    // A second press during a download or an installation does nothing.
    if (downloading() || _installing) co_return;
    QPointer<UpdateFlow> self(this);
    if (_cancel) _cancel->cancel();
    const auto token = std::make_shared<CancelToken>();
    // A token per run keeps runs apart: an older one that is still winding down sees its own token
    // cancelled and leaves the new run's state alone.
    _cancel = token;
    _progress = 0.0;
    _received = 0;
    _total = 0;
    _error.clear();
    _package.clear();
    Q_EMIT changed();

    const UpdatePackageKind kind = updatePackageKind(_offer.url);
    if (!canInstallUpdate(kind)) {
        fail(QStringLiteral("无法启动更新程序：") + kInstallerElsewhere);
        co_return;
    }
    try {
        if (_folder.isEmpty()) throw FileSystemError(QStringLiteral("无法写入文件"), {}, EACCES);
        const QString name = updatePackageName(_offer.latest, kind);
        const QString path = _folder + QLatin1Char('/') + name;
        const QFileInfo cached(path);
        // A file under the final name that is large enough is used again without a transfer. The
        // digest below still decides whether it is accepted.
        if (!cached.isFile() || cached.size() < kReusableUpdateSize) {
            // The final name is given only to a transfer that ended and passed validation, so a
            // broken-off one is not mistaken for a finished package.
            const QString part = path + QStringLiteral(".part");
            auto report = [self](qint64 received, qint64 total) {
                if (self) self->onProgress(received, total);
            };
            // Awaited apart.
            QCoro::Task<QString> fetch = fetchUpdatePackage(_offer.url, part, _timing, token, report);
            const QString type = co_await std::move(fetch);
            if (token->isCancelled() || !self) co_return;
            validateDownloadedFile(part, type, name);
            // QFile::rename() does not replace an existing file, so a leftover under the final
            // name has to go first.
            if (QFileInfo::exists(path) && !QFile::remove(path))
                throw FileSystemError(QStringLiteral("无法写入文件"), path, EACCES);
            if (!QFile::rename(part, path))
                throw FileSystemError(QStringLiteral("无法写入文件"), path, EACCES);
        }
        // The digest is taken of the very file that will be started or unpacked.
        QCoro::Task<bool> verify = verifyDigest(path, _offer.sha256);
        const bool matches = co_await std::move(verify);
        if (token->isCancelled() || !self) co_return;
        if (!matches) throw MessageError(kDigestFailure);
        // Set only after the digest has matched; install() does nothing without it.
        _package = path;
        // Spares the install() that follows directly a second hash of the same file.
        _verified = true;
        _progress = 1.0;
        Q_EMIT changed();
    } catch (...) {
        // An outdated run must not write its error over the state of a newer one.
        if (token->isCancelled() || !self) co_return;
        fail(QStringLiteral("下载失败：") + downloadError(std::current_exception()));
        co_return;
    }
    // Outside the try block, so that trouble with the installer is not reported as a failed
    // download.
    QCoro::Task<> installing = install();
    co_await std::move(installing);
}

QCoro::Task<> UpdateFlow::install() {
    if (_package.isEmpty() || _installing) co_return;
    QPointer<UpdateFlow> self(this);
    // Set before the first wait, so a press while the digest is computed starts no second
    // installation.
    _installing = true;
    if (!_verified) {
        // A later press: the file may have changed since it was checked.
        bool matches = false;
        try {
            QCoro::Task<bool> verify = verifyDigest(_package, _offer.sha256);
            matches = co_await std::move(verify);
        } catch (...) {
            // A package that can no longer be read is treated like one that does not match.
            matches = false;
        }
        if (!self) co_return;
        if (!matches) {
            _installing = false;
            // With the path gone, install() stays idle until a new download has succeeded.
            _package.clear();
            fail(QStringLiteral("下载失败：") + kDigestFailure);
            co_return;
        }
    }
    // The check counts for one attempt; a later press hashes the file again.
    _verified = false;
    const QString error = _installer(_package);
    _installing = false;
    if (!error.isEmpty()) {
        // `_package` is kept here, so the installation can be tried again without a new download.
        _error = QStringLiteral("无法启动更新程序：") + error;
        Q_EMIT changed();
    }
}
