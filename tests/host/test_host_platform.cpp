// The application's side of the host: the context from the host's table, the channel
// client, and the platform services' own rules.
#include "codec.h"
#include "platform/host_context.h"
#include "support/fake_platform.h"
#include "support/support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

// A host table served in-process: records the last call and answers with `answer`.
struct TableHost {
    QByteArray lastChannel, lastMessage, answer;
    int destroyCalls = 0, freed = 0;
    QWidget window;
    // Owns the bytes that argv points to, so it must not change after the constructor has run.
    QList<QByteArray> args{"one", QStringLiteral("开源").toUtf8()};
    std::vector<const char*> argv;
    bv_host table{};

    // Hands HostContext the address of its own member, and ctx and argv point into this object as
    // well, so it must stay where it was built. Tests use one at a time because HostContext holds
    // a single table.
    TableHost() {
        for (const auto& a : args) argv.push_back(a.constData());
        table.abi_version = BV_ABI_VERSION;
        table.product_version = "9.9.9+1";
        table.data_dir = "/opt/brivane/data";
        table.assets_dir = "/opt/brivane/data/assets";
        table.argc = int(args.size());
        table.argv = argv.data();
        table.main_window = &window;
        // The callbacks below are plain function pointers and cannot capture, so they find this
        // object through ctx.
        table.ctx = this;
        table.send = [](void* ctx, const char* channel, const unsigned char* msg, size_t size,
                        bv_reply* reply) {
            auto* self = static_cast<TableHost*>(ctx);
            self->lastChannel = channel;
            self->lastMessage = QByteArray(reinterpret_cast<const char*>(msg), qsizetype(size));
            reply->size = size_t(self->answer.size());
            // The extra byte avoids malloc(0), which may return null; an empty answer thus arrives
            // as size 0 with a valid pointer.
            reply->data = static_cast<unsigned char*>(std::malloc(reply->size + 1));
            std::memcpy(reply->data, self->answer.constData(), reply->size);
        };
        // Must release with free, to match the malloc in send. The counter lets a test see that
        // each reply was given back.
        table.free_reply = [](void* ctx, bv_reply* reply) {
            ++static_cast<TableHost*>(ctx)->freed;
            std::free(reply->data);
        };
        table.destroy_window = [](void* ctx) { ++static_cast<TableHost*>(ctx)->destroyCalls; };
        HostContext::attach(&table);
    }
    // Detaches before the members are destroyed, so HostContext never points at a dead table and
    // later tests start without a host.
    ~TableHost() { HostContext::attach(nullptr); }
};

// Returns null while no dialog is open, which lets QTRY_VERIFY poll it. The visibility check
// passes over a dialog that was answered but not yet deleted.
QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Encodes a small red square in memory. Repeated calls are expected to give equal bytes, which the
// saved-file comparison relies on.
QByteArray pngBytes() {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

}  // namespace

class TestHostPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The file dialog keeps its history in the user's settings: use a private home.
    void initTestCase() { bvtest::initTestEnvironment(); }

    // Relies on no table being attached, so each accessor has to fall back to a usable value and
    // must not reach for a null table.
    void contextWithoutHost() {
        QVERIFY(!HostContext::attached());
        QCOMPARE(HostContext::productVersion(), QStringLiteral("2.2.7+27"));
        QVERIFY(QFileInfo(HostContext::assetsDir()).isAbsolute());
        QCOMPARE(HostContext::assetPath("img/logo.png"), HostContext::assetsDir() + "/img/logo.png");
        QVERIFY(HostContext::arguments().isEmpty());
        QVERIFY(!HostContext::mainWindow());
        QVERIFY(HostContext::send(BV_CHANNEL_DOWNLOADS, "x").isEmpty());
        HostContext::destroyWindow();  // nothing to destroy, nothing happens
        // Without a host, send gives an empty reply, and the channel client reads that as
        // NotImplemented.
        QCOMPARE(downloadsChannel().invoke("tray", {}).kind, ChannelReply::NotImplemented);
    }

    void contextFromTable() {
        TableHost host;
        QCOMPARE(HostContext::productVersion(), QStringLiteral("9.9.9+1"));
        QCOMPARE(HostContext::dataDir(), QStringLiteral("/opt/brivane/data"));
        QCOMPARE(HostContext::assetPath("img/logo.png"),
                 QStringLiteral("/opt/brivane/data/assets/img/logo.png"));
        // The table carries UTF-8 bytes; they are expected back as decoded strings in the same
        // order.
        QCOMPARE(HostContext::arguments(), (QStringList{"one", QStringLiteral("开源")}));
        QCOMPARE(HostContext::mainWindow(), &host.window);
        HostContext::destroyWindow();
        QCOMPARE(host.destroyCalls, 1);
    }

    void channelOverTheTable_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        // An empty answer is not an error: it means that nobody handles the call.
        QTest::newRow("not implemented") << QByteArray() << int(ChannelReply::NotImplemented) << "";
        QTest::newRow("success") << *codec::encodeSuccess({}) << int(ChannelReply::Success) << "";
        QTest::newRow("tray error") << *codec::encodeError("tray", "") << int(ChannelReply::Error) << "tray";
        // In this row and the next the host's answer cannot be decoded, so the client itself has
        // to produce the "malformed" code; the last one starts like a success but its value is
        // incomplete.
        QTest::newRow("garbage") << QByteArray::fromHex("0207") << int(ChannelReply::Error) << "malformed";
        QTest::newRow("cut success") << QByteArray::fromHex("0007ff") << int(ChannelReply::Error)
                                     << "malformed";
    }
    void channelOverTheTable() {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        QFETCH(QString, code);
        TableHost host;
        host.answer = answer;
        // Travels through HostContext into table.send, which records the message and replies with
        // the row's answer.
        const ChannelReply r = downloadsChannel().invoke("done", QStringLiteral("setup.exe"));
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, QString());
        QCOMPARE(host.lastChannel, QByteArray("brivstore/downloads"));
        QCOMPARE(host.lastMessage, *codec::encodeMethodCall("done", QStringLiteral("setup.exe")));
        QCOMPARE(host.freed, 1);  // every reply the host hands back is released
    }

    // QPoint is not a type the codec encodes, so the call fails before anything is sent: the
    // recorded channel stays empty, and the caller gets the same "malformed" code as for an
    // unreadable reply.
    void argumentTheCodecCannotCarry() {
        TableHost host;
        const ChannelReply r = downloadsChannel().invoke("done", QVariant::fromValue(QPoint()));
        QCOMPARE(r.kind, ChannelReply::Error);
        QCOMPARE(r.code, QString("malformed"));
        QVERIFY(host.lastChannel.isEmpty());
    }

    void fakeChannelReplacesTheHost() {
        {
            // Takes the place of the real channel while it is in scope. After the block the real
            // one is back, and with no table attached it answers NotImplemented.
            bvtest::FakeHostChannel fake;
            fake.answer("tray", bvtest::FakeHostChannel::error("tray"));
            QCOMPARE(downloadsChannel().invoke("tray", {}).code, QString("tray"));
            QCOMPARE(fake.methods(), QStringList{"tray"});
        }
        QCOMPARE(downloadsChannel().invoke("tray", {}).kind, ChannelReply::NotImplemented);
    }

    void onlyWebAddressesAreOpened_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http upper case") << "HTTP://example.com" << true;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "weixin://dl/chat" << false;
        QTest::newRow("relative") << "/wp-json/x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesAreOpened() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        bvtest::FakeUrlLauncher fake;
        QCOMPARE(urlLauncher().openUrl(QUrl(url)), opened);
        // A refused address must not even reach the launcher, so the return value alone would not
        // be enough.
        QCOMPARE(fake.urls.size(), opened ? 1 : 0);
    }

    void localFilesMustExist() {
        QTemporaryDir dir;
        bvtest::FakeUrlLauncher fake;
        QVERIFY(urlLauncher().openLocal(dir.path()));
        QVERIFY(!urlLauncher().openLocal(dir.filePath("missing.zip")));
        QVERIFY(!urlLauncher().openLocal(QString()));
        // One entry after three calls: the missing file and the empty path were refused earlier,
        // and the folder was passed on as an absolute path.
        QCOMPARE(fake.localPaths, QStringList{QFileInfo(dir.path()).absoluteFilePath()});
        // The path exists, but the launcher now reports failure, and that has to reach the caller.
        fake.succeed = false;
        QVERIFY(!urlLauncher().openLocal(dir.path()));
    }

    // Expected names keep the part after the last slash or backslash, turn reserved characters
    // into '_', lose leading dots, and get "image" or ".png" where the name or ending is missing.
    // So ".bashrc" becomes "bashrc.png", and ".." leaves nothing and becomes "image.png".
    void galleryKeepsPicturesInsideItsAlbum_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "share.png"
                               << "share.png";
        QTest::newRow("path parts dropped") << "../../evil.png"
                                            << "evil.png";
        QTest::newRow("backslashes") << "..\\..\\x.png"
                                     << "x.png";
        QTest::newRow("reserved chars") << "a:b*?.png"
                                        << "a_b__.png";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc.png";
        QTest::newRow("no name") << ""
                                 << "image.png";
        QTest::newRow("dots only") << ".."
                                   << "image.png";
    }
    void galleryKeepsPicturesInsideItsAlbum() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QtGallerySaver saver(dir.path());
        QString error;
        const QString path = saver.saveImage(pngBytes(), name, &error);
        QCOMPARE(error, QString());
        QCOMPARE(path, QDir(dir.path()).filePath(QStringLiteral("Brivane开源集/") + saved));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must hold the very bytes passed in, not a picture encoded anew.
        QCOMPARE(f.readAll(), pngBytes());
    }

    // The number goes before the extension, so the second file still ends in .png and the first
    // stays untouched.
    void galleryNeverReplacesAPicture() {
        QTemporaryDir dir;
        QtGallerySaver saver(dir.path());
        QString error;
        const QString first = saver.saveImage(pngBytes(), "card.png", &error);
        const QString second = saver.saveImage(pngBytes(), "card.png", &error);
        QVERIFY(first.endsWith("/card.png"));
        QVERIFY(second.endsWith("/card (2).png"));
    }

    // The refusal has to come before the album folder is made, so a bad picture leaves nothing on
    // disk. The caller sees an empty path and the error text.
    void galleryRefusesWhatIsNoPicture() {
        QTemporaryDir dir;
        QtGallerySaver saver(dir.path());
        QString error;
        QCOMPARE(saver.saveImage("not an image", "x.png", &error), QString());
        QCOMPARE(error, QStringLiteral("不支持的图片格式"));
        QVERIFY(!QDir(dir.filePath(QStringLiteral("Brivane开源集"))).exists());
    }

    // pickFolder returns a task while the dialog is still open, so the test answers the dialog
    // first and waits for the task afterwards; waiting first would block with nobody to answer.
    void folderDialogAnswersOrCancels() {
        QTemporaryDir dir;
        QtFileChooser chooser;
        auto accepted = chooser.pickFolder("选择下载目录", dir.path());
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->windowTitle(), QStringLiteral("选择下载目录"));
        static_cast<QDialog*>(openDialog())->accept();  // QFileDialog::accept is protected
        QCOMPARE(QCoro::waitFor(std::move(accepted)), QFileInfo(dir.path()).absoluteFilePath());

        auto cancelled = chooser.pickFolder("选择下载目录", dir.path());
        // Finds the second dialog because accepting the first has hidden it.
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        // Cancelling gives an empty string, not the folder the dialog started in.
        QCOMPARE(QCoro::waitFor(std::move(cancelled)), QString());
    }

    // While the fake lives, fileChooser() resolves to it. The queued folder answers the first
    // call; the image call has nothing queued and gets an empty list. Both calls are logged with
    // their kind and title.
    void fakeChooserAnswersInOrder() {
        bvtest::FakeFileChooser fake;
        fake.folders << "/tmp/a";
        QCOMPARE(QCoro::waitFor(fileChooser().pickFolder("选择下载目录", {})), QString("/tmp/a"));
        QVERIFY(QCoro::waitFor(fileChooser().pickImages("选择图片", true)).isEmpty());
        QCOMPARE(fake.calls,
                 (QStringList{QStringLiteral("folder:选择下载目录"), QStringLiteral("images:选择图片")}));
    }
};

QTEST_MAIN(TestHostPlatform)
#include "test_host_platform.moc"
