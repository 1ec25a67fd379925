/*
 * Shares by filling the clipboard with text, file addresses and one picture, then opening the
 * first file's folder. share checks the whole list before it touches the clipboard, so a missing
 * file leaves the old content in place.
 */
#include "platform/share_dialog.h"

#include "platform/url_launcher.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {
ShareDialog* g_dialog = nullptr;
}

bool QtShareDialog::share(const QString& text, const QList<SharedFile>& files, QString* error) {
    QList<QUrl> urls;
    QImage picture;
    for (const SharedFile& f : files) {
        const QFileInfo info(f.path);
        if (!info.isFile()) {
            if (error) *error = QStringLiteral("要分享的文件不见了，再试一次");
            return false;
        }
        urls << QUrl::fromLocalFile(info.absoluteFilePath());
        // Takes the first image that decodes; later ones are offered as file addresses alone.
        if (picture.isNull() && f.mimeType.startsWith(QLatin1String("image/"))) picture = QImage(f.path);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        if (error) *error = QStringLiteral("系统剪贴板用不了");
        return false;
    }
    auto* mime = new QMimeData;
    mime->setText(text);
    if (!urls.isEmpty()) mime->setUrls(urls);
    if (!picture.isNull()) mime->setImageData(picture);
    // The clipboard takes ownership of mime.
    clipboard->setMimeData(mime);
    // The result is ignored: the content is already on the clipboard, so sharing has succeeded.
    if (!urls.isEmpty()) urlLauncher().openLocal(QFileInfo(urls.first().toLocalFile()).absolutePath());
    return true;
}

ShareDialog& shareDialog() {
    static QtShareDialog system;
    return g_dialog ? *g_dialog : system;
}

void setShareDialog(ShareDialog* dialog) {
    g_dialog = dialog;
}
