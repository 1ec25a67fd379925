#pragma once

#include "platform/file_chooser.h"
#include "platform/gallery_saver.h"
#include "platform/host_channel.h"
#include "platform/share_dialog.h"
#include "platform/url_launcher.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QUrl>

namespace bvtest {

// Each fake installs itself as the process-wide service while it lives and records
// what the application asked of it.

class FakeHostChannel : public HostChannel {
public:
    struct Call {
        QString method;
        QVariant argument;
    };
    FakeHostChannel();
    ~FakeHostChannel() override;
    FakeHostChannel(const FakeHostChannel&) = delete;
    FakeHostChannel& operator=(const FakeHostChannel&) = delete;

    // Answers per method name; a method without one is not implemented.
    void answer(const QString& method, ChannelReply reply) { replies_.insert(method, std::move(reply)); }
    static ChannelReply success(QVariant value = {});
    static ChannelReply error(QString code, QString message = {});

    QList<Call> calls;
    QStringList methods() const;

    ChannelReply invoke(QString method, QVariant argument) override;

private:
    QHash<QString, ChannelReply> replies_;
};

class FakeUrlLauncher : public UrlLauncher {
public:
    FakeUrlLauncher();
    ~FakeUrlLauncher() override;
    FakeUrlLauncher(const FakeUrlLauncher&) = delete;
    FakeUrlLauncher& operator=(const FakeUrlLauncher&) = delete;

    bool succeed = true;     // what the "system" answers
    QList<QUrl> urls;        // addresses that passed the check
    QStringList localPaths;  // absolute paths of files and folders opened

protected:
    bool launchUrl(const QUrl& url) override;
    bool launchLocal(const QString& absolutePath) override;
};

class FakeFileChooser : public FileChooser {
public:
    FakeFileChooser();
    ~FakeFileChooser() override;
    FakeFileChooser(const FakeFileChooser&) = delete;
    FakeFileChooser& operator=(const FakeFileChooser&) = delete;

    // Answers in order; an empty queue answers as if the user cancelled.
    QQueue<QString> folders;
    QQueue<QStringList> images;
    QStringList calls;  // "folder:<title>" or "images:<title>"

    QCoro::Task<QString> pickFolder(QString title, QString startFolder) override;
    QCoro::Task<QStringList> pickImages(QString title, bool multiple) override;
};

class FakeGallerySaver : public GallerySaver {
public:
    FakeGallerySaver();
    ~FakeGallerySaver() override;
    FakeGallerySaver(const FakeGallerySaver&) = delete;
    FakeGallerySaver& operator=(const FakeGallerySaver&) = delete;

    QString failWith;  // non-empty: every save fails with this reason
    struct Saved {
        QByteArray bytes;
        QString fileName;
    };
    QList<Saved> saved;

    QString saveImage(const QByteArray& bytes, const QString& fileName, QString* error) override;
};

class FakeShareDialog : public ShareDialog {
public:
    FakeShareDialog();
    ~FakeShareDialog() override;
    FakeShareDialog(const FakeShareDialog&) = delete;
    FakeShareDialog& operator=(const FakeShareDialog&) = delete;

    QString failWith;  // non-empty: every share fails with this reason
    struct Shared {
        QString text;
        QList<SharedFile> files;
        QList<QByteArray> contents;  // of each file, read while it was offered
    };
    QList<Shared> shared;

    bool share(const QString& text, const QList<SharedFile>& files, QString* error) override;
};

}  // namespace bvtest
