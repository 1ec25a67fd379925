/*
 * Downloads one picture from the web and hands it to the platform's gallery. save() checks the
 * address, then awaits the reply while take() appends each arriving chunk to a temporary file
 * through a shared Sink, whose flags record why a download was stopped. Once the reply has
 * finished, save() turns the flags, the HTTP status and the network error into one Result, or
 * reads the file back and passes its bytes on. The temporary file is removed on each way out.
 */
#include "detail/shot_saver.h"

#include "core/image_loader.h"
#include "core/private_folder.h"
#include "platform/gallery_saver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

const QString kNetworkDown = QStringLiteral("网络不太好，检查一下网络再试");

// The picture on its way to disk; too large a picture stops the download.
struct Sink {
    QFile file;
    QString folder;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

void take(QNetworkReply* reply, Sink& sink, qint64 cap) {
    // The file is opened on the first chunk because its extension comes from the Content-Type
    // header, which is known only once the reply has headers.
    if (!sink.file.isOpen()) {
        const QString ext =
            ShotSaver::extensionFor(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        const QString name =
            QStringLiteral("bv_image_%1.%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(ext);
        sink.file.setFileName(QDir(sink.folder).filePath(name));
        if (!sink.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            sink.writeFailed = true;
            reply->abort();
            return;
        }
    }
    const QByteArray chunk = reply->readAll();
    sink.written += chunk.size();
    // The running total covers replies that announce no length or a wrong one. A picture of
    // exactly cap bytes passes, and the chunk that crosses the cap is not written.
    if (sink.written > cap) {
        sink.tooLarge = true;
        reply->abort();
        return;
    }
    if (sink.file.write(chunk) != chunk.size()) {
        sink.writeFailed = true;
        reply->abort();
    }
}

}  // namespace

ShotSaver& ShotSaver::I() {
    // Owned by the application object so it goes with the event loop it runs on.
    static QPointer<ShotSaver> instance;
    if (!instance) instance = new ShotSaver(QCoreApplication::instance());
    return *instance;
}

ShotSaver::ShotSaver(QObject* parent) : QObject(parent) {
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString ShotSaver::extensionFor(const QByteArray& contentType) {
    // Parameters and letter case are dropped first, so "Image/PNG; q=1" is compared as
    // "image/png".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (type == "image/png") return QStringLiteral("png");
    if (type == "image/webp") return QStringLiteral("webp");
    if (type == "image/gif") return QStringLiteral("gif");
    if (type == "image/bmp" || type == "image/x-ms-bmp") return QStringLiteral("bmp");
    return QStringLiteral("jpg");
}

QCoro::Task<ShotSaver::Result> ShotSaver::save(QString url) {
    QPointer self(this);
    url = url.trimmed();
    if (!NetImageLoader::acceptable(url)) co_return Result{{}, QStringLiteral("图片地址不正确")};
    auto sink = std::make_shared<Sink>();
    sink->folder = privateTempFolder();
    if (sink->folder.isEmpty()) co_return Result{{}, QStringLiteral("无法写入临时文件")};
    // Runs at every co_return below; an empty file name means that no chunk ever reached take()
    // and there is nothing to remove.
    const auto cleanup = qScopeGuard([sink] {
        sink->file.close();
        if (!sink->file.fileName().isEmpty()) QFile::remove(sink->file.fileName());
    });

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "image/*");
    request.setTransferTimeout(_timeoutMs);
    QNetworkReply* reply = _nam.get(request);
    const qint64 cap = kMaxBytes;
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, sink, cap] { take(reply, *sink, cap); });
    co_await reply;
    // The saver goes only with the application, its manager and the reply with it.
    if (!self) co_return Result{{}, QStringLiteral("已取消")};
    // Bytes may still be buffered when the reply finishes, so they are taken here; after an error
    // the rest is not wanted.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0) take(reply, *sink, cap);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();

    // The sink's flags are checked first because abort() also sets a network error, which would
    // otherwise be reported as a bad connection.
    if (sink->tooLarge) co_return Result{{}, QStringLiteral("图片太大，无法保存")};
    if (sink->writeFailed) co_return Result{{}, QStringLiteral("无法写入临时文件")};
    if (status >= 400) co_return Result{{}, QStringLiteral("请求失败（%1）").arg(status)};
    if (error != QNetworkReply::NoError) co_return Result{{}, kNetworkDown};
    if (!sink->file.isOpen() || sink->written == 0) co_return Result{{}, QStringLiteral("图片是空的")};

    // Closing flushes the buffered writes; the file is then read back by name through a second
    // QFile.
    sink->file.close();
    QFile copy(sink->file.fileName());
    if (!copy.open(QIODevice::ReadOnly)) co_return Result{{}, QStringLiteral("无法读取临时文件")};
    const QByteArray bytes = copy.readAll();
    copy.close();
    QString why;
    const QString saved = gallerySaver().saveImage(bytes, QFileInfo(copy.fileName()).fileName(), &why);
    if (saved.isEmpty()) co_return Result{{}, why.isEmpty() ? QStringLiteral("无法保存到图片库") : why};
    co_return Result{saved, {}};
}
