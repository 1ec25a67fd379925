#pragma once

#include "downloads/download_center.h"
#include "downloads/updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CancelToken;

enum class UpdatePackageKind { Installer, Zip };

// An installer when the path of the address (not its query) ends with ".exe".
UpdatePackageKind updatePackageKind(const QString& url);
// "Brivane-<latest>.exe" or "Brivane-<latest>.zip".
QString updatePackageName(const QString& latest, UpdatePackageKind kind);
// Whether this build can install a package of that kind: the installer runs only on Windows.
bool canInstallUpdate(UpdatePackageKind kind);
// The platform of the running build as the update sheet names it, e.g. "Windows x64".
QString buildPlatformLabel();
// A package already in the folder is taken only when it is larger than 1 MiB.
inline constexpr qint64 kReusableUpdateSize = 1048577;

// The release notes as shown: one trimmed item per line, without its own bullet.
QStringList updateNoteLines(const QString& notes);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read as a stream; none when
// the file cannot be read.
std::optional<QString> updateSha256(const QString& file);

// Fetches `url` into `path` from the first byte, with the download centre's connect and
// receive limits. Answers the content type. Throws the download error kinds; a fired
// token ends it with UpdateCancelled.
struct UpdateCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
QCoro::Task<QString> fetchUpdatePackage(QString url, QString path, DownloadTiming timing,
                                        std::shared_ptr<CancelToken> cancel,
                                        std::function<void(qint64, qint64)> progress);

// The update sheet's work: download into the private folder, validation, the digest and
// the start of the installation. The sheet shows its state and rebuilds on `changed`.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    // Starts the installation of a verified package: "" when it has begun (the program
    // then ends), else the reason.
    using Installer = std::function<QString(QString packagePath)>;

    // An empty installer installs with installUpdatePackage.
    UpdateFlow(UpdateOffer offer, QString folder, Installer installer = {}, DownloadTiming timing = {},
               QObject* parent = nullptr);
    // A running download is cancelled.
    ~UpdateFlow() override;

    const UpdateOffer& offer() const { return _offer; }
    // None: not downloading; 0: started, size unknown; 1: package ready.
    std::optional<double> progress() const { return _progress; }
    bool downloading() const { return _progress && *_progress < 1; }
    qint64 received() const { return _received; }
    qint64 total() const { return _total; }
    QString errorLine() const { return _error; }
    QString packagePath() const { return _package; }

    QCoro::Task<> download();
    QCoro::Task<> install();

Q_SIGNALS:
    void changed();

private:
    void onProgress(qint64 received, qint64 total);
    void fail(QString line);

    UpdateOffer _offer;
    QString _folder;
    Installer _installer;
    DownloadTiming _timing;
    std::optional<double> _progress;
    qint64 _received = 0;
    qint64 _total = 0;
    QString _error;
    QString _package;
    bool _verified = false;  // the package's digest was just compared
    bool _installing = false;
    std::shared_ptr<CancelToken> _cancel;
};
