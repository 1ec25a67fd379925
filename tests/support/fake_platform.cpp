/*
 * Keeps the platform services inside the test: a constructor passes the fake to the setter of its
 * service, the destructor passes null. Requests are logged in public lists, and answers come from
 * what the test prepared in a map, a flag, a queue or a failure text. Since the earlier service is
 * not remembered, two fakes of one kind must not overlap: when one dies, the other is no longer
 * installed.
 */
#include "fake_platform.h"

#include <QFile>

namespace bvtest {

FakeHostChannel::FakeHostChannel() {
    setDownloadsChannel(this);
}
FakeHostChannel::~FakeHostChannel() {
    setDownloadsChannel(nullptr);
}

ChannelReply FakeHostChannel::success(QVariant value) {
    ChannelReply r;
    r.kind = ChannelReply::Success;
    r.value = std::move(value);
    return r;
}

ChannelReply FakeHostChannel::error(QString code, QString message) {
    ChannelReply r;
    r.kind = ChannelReply::Error;
    r.code = std::move(code);
    r.message = std::move(message);
    return r;
}

QStringList FakeHostChannel::methods() const {
    QStringList out;
    for (const Call& c : calls) out << c.method;
    return out;
}

ChannelReply FakeHostChannel::invoke(QString method, QVariant argument) {
    calls.append({method, argument});
    // Looking up does not use the answer up, so repeated calls get the same one; an unknown method
    // gets a default-built reply.
    return replies_.value(method);
}

FakeUrlLauncher::FakeUrlLauncher() {
    setUrlLauncher(this);
}
FakeUrlLauncher::~FakeUrlLauncher() {
    setUrlLauncher(nullptr);
}

bool FakeUrlLauncher::launchUrl(const QUrl& url) {
    // Logged before the answer, so a refused address is listed too.
    urls << url;
    return succeed;
}

bool FakeUrlLauncher::launchLocal(const QString& absolutePath) {
    localPaths << absolutePath;
    return succeed;
}

FakeFileChooser::FakeFileChooser() {
    setFileChooser(this);
}
FakeFileChooser::~FakeFileChooser() {
    setFileChooser(nullptr);
}

QCoro::Task<QString> FakeFileChooser::pickFolder(QString title, QString) {
    calls << QStringLiteral("folder:") + title;
    // Each call uses up one answer: with two folders queued, the third call gives an empty string.
    co_return folders.isEmpty() ? QString() : folders.dequeue();
}

QCoro::Task<QStringList> FakeFileChooser::pickImages(QString title, bool) {
    calls << QStringLiteral("images:") + title;
    co_return images.isEmpty() ? QStringList() : images.dequeue();
}

FakeGallerySaver::FakeGallerySaver() {
    setGallerySaver(this);
}
FakeGallerySaver::~FakeGallerySaver() {
    setGallerySaver(nullptr);
}

QString FakeGallerySaver::saveImage(const QByteArray& bytes, const QString& fileName, QString* error) {
    // Failing comes before recording, so `saved` holds successful saves only.
    if (!failWith.isEmpty()) {
        if (error) *error = failWith;
        return {};
    }
    saved.append({bytes, fileName});
    return QStringLiteral("/fake/pictures/Brivane开源集/") + fileName;
}

FakeShareDialog::FakeShareDialog() {
    setShareDialog(this);
}
FakeShareDialog::~FakeShareDialog() {
    setShareDialog(nullptr);
}

bool FakeShareDialog::share(const QString& text, const QList<SharedFile>& files, QString* error) {
    if (!failWith.isEmpty()) {
        if (error) *error = failWith;
        return false;
    }
    Shared s{text, files, {}};
    for (const SharedFile& f : files) {
        QFile file(f.path);
        // An unreadable file adds an empty array, which keeps contents[i] matched to files[i].
        s.contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    shared.append(s);
    return true;
}

}  // namespace bvtest
