/*
 * Writes picture bytes unchanged into an album folder below the picture library. saveImage detects
 * the format from the bytes, makes sure the album exists, has pictureName clean the suggested name
 * and freePath find an unused one, then creates the file. Failures are reported through the error
 * text and an empty path.
 */
#include "platform/gallery_saver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

namespace {
GallerySaver* g_saver = nullptr;

const QString kAlbum = QStringLiteral("Brivane开源集");

// Only the last path component, without characters file systems refuse.
QString pictureName(const QString& fileName, const QByteArray& format) {
    // Backslashes count as separators on every platform, so "a\b\cat.png" becomes "cat.png".
    QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral(":*?\"<>|").contains(c)) c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    // Reached for names such as "..", which lose all their dots above.
    if (name.isEmpty()) name = QStringLiteral("image");
    // The detected format supplies a missing extension: "cat" holding PNG data becomes "cat.png".
    if (QFileInfo(name).suffix().isEmpty()) name += QLatin1Char('.') + QString::fromLatin1(format);
    return name;
}

// "name.png", then "name (2).png", … never replacing a picture already there.
QString freePath(const QDir& album, const QString& name) {
    const QFileInfo info(name);
    // completeBaseName keeps inner dots, so a taken "a.b.png" leads to "a.b (2).png".
    const QString base = info.completeBaseName(), suffix = info.suffix();
    QString candidate = album.filePath(name);
    for (int n = 2; QFileInfo::exists(candidate) && n < 10000; ++n)
        candidate = album.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
    // After n = 9999 this may still be a taken name; NewOnly in saveImage then makes the open fail
    // instead of overwriting.
    return candidate;
}
}  // namespace

QtGallerySaver::QtGallerySaver(QString picturesFolder) : picturesFolder_(std::move(picturesFolder)) {}

QString QtGallerySaver::saveImage(const QByteArray& bytes, const QString& fileName, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader looks at the content, not at fileName; an empty format means no image plugin
    // recognised it.
    const QByteArray format = QImageReader(&buffer).format();
    if (bytes.isEmpty() || format.isEmpty()) return fail(QStringLiteral("不支持的图片格式"));

    const QString pictures = picturesFolder_.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                 : picturesFolder_;
    if (pictures.isEmpty()) return fail(QStringLiteral("找不到图片文件夹"));
    QDir album(pictures);
    if (!album.mkpath(kAlbum) || !album.cd(kAlbum)) return fail(QStringLiteral("无法创建相册文件夹"));

    const QString path = freePath(album, pictureName(fileName, format));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("无法写入图片文件夹"));
    // flush brings out write errors still held back by buffering. A partly written picture is
    // removed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        file.remove();
        return fail(QStringLiteral("写入图片失败，请检查磁盘空间"));
    }
    file.close();
    return path;
}

GallerySaver& gallerySaver() {
    static QtGallerySaver system;
    return g_saver ? *g_saver : system;
}

void setGallerySaver(GallerySaver* saver) {
    g_saver = saver;
}
