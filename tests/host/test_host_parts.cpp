// The host's parts in-process: the downloads channel's method table over a fake tray,
// the DPI rule and the argument conversion.
#include "arguments.h"
#include "codec.h"
#include "downloads_channel.h"
#include "dpi.h"
#include "qt_translations.h"
#include "qt_tray_icon.h"

#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

namespace {

// Writes down each request in order and shows nothing. Adding and refreshing are told apart by
// whether the icon is already up. A removal is logged even with no icon present, so an empty log
// proves that the channel did not ask for one.
class FakeTray : public TrayIcon {
public:
    bool available = true;
    bool shown = false;
    QStringList log;  // what was asked, in order
    std::function<void()> handler;

    bool isAvailable() const override { return available; }
    void showIcon(const QString& tip) override {
        log << (shown ? "refresh:" : "add:") + tip;
        shown = true;
    }
    void showBalloon(const QString& title, const QString& text) override {
        log << "balloon:" + title + "/" + text;
    }
    void removeIcon() override {
        log << "remove";
        shown = false;
    }
    void setActivationHandler(std::function<void()> h) override { handler = std::move(h); }
};

// The codec returns a value that may be empty, and it is unwrapped without a check, so pass
// arguments the codec can encode. Without an argument the call ends in an encoded null.
QByteArray callBytes(const QString& method, const QVariant& arg = {}) {
    return *codec::encodeMethodCall(method, arg);
}

// The success mark followed by a null result. An error reply starts with 01 instead, and an
// unknown method gets no bytes at all.
const QByteArray kSuccess = QByteArray::fromHex("0000");
const QString kAdd = QStringLiteral("add:Brivane开源集");
const QString kRefresh = QStringLiteral("refresh:Brivane开源集");
const QString kBalloon = QStringLiteral("balloon:Brivane开源集/下载完成");

}  // namespace

class TestHostParts : public QObject {
    Q_OBJECT

    FakeTray tray_;
    std::unique_ptr<QWidget> window_;
    // Works on the window and the tray above, so it is declared after them and is therefore
    // destroyed before them.
    std::unique_ptr<DownloadsChannel> channel_;

private Q_SLOTS:
    void init() {
        // Assigning in place empties the log and also drops the handler that the previous test's
        // channel had installed, which must not be called once that channel is gone.
        tray_ = FakeTray();
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        channel_ = std::make_unique<DownloadsChannel>(window_.get(), tray_);
    }
    void cleanup() {
        // The channel goes first, while its window still exists.
        channel_.reset();
        window_.reset();
    }

    // Each row gives a call, its reply, the tray log and whether the window stays visible. "tray"
    // hides the window; "done" leaves it and adds a balloon, whatever the argument is. Names match
    // by exact case, and an unknown one gets an empty reply, yet the icon is added for it too.
    void methodTable_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("tray") << "tray" << QVariant() << kSuccess << QStringList{kAdd} << false;
        QTest::newRow("done while visible")
            << "done" << QVariant("a.zip") << kSuccess << QStringList{kAdd, kBalloon} << true;
        QTest::newRow("done without argument")
            << "done" << QVariant() << kSuccess << QStringList{kAdd, kBalloon} << true;
        QTest::newRow("done with a list")
            << "done" << QVariant(QVariantList{1, 2}) << kSuccess << QStringList{kAdd, kBalloon} << true;
        QTest::newRow("wrong case") << "Tray" << QVariant() << QByteArray() << QStringList{kAdd} << true;
        QTest::newRow("other name") << "show" << QVariant(1) << QByteArray() << QStringList{kAdd} << true;
        QTest::newRow("empty name") << "" << QVariant() << QByteArray() << QStringList{kAdd} << true;
    }
    void methodTable() {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, log);
        QFETCH(bool, visibleAfter);
        QCOMPARE(channel_->handle(callBytes(method, argument)), reply);
        QCOMPARE(tray_.log, log);
        QCOMPARE(window_->isVisible(), visibleAfter);
    }

    // Every value type of the engine's codec is a readable argument, so such a call runs.
    void callsWithEveryArgumentTypeRun_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("large int") << QByteArray::fromHex("0513") + "1ffffffffffffffffff";
        QTest::newRow("int32s") << QByteArray::fromHex(
            "0902"
            "01000000"
            "02000000");
        QTest::newRow("int64s") << QByteArray::fromHex(
            "0a01"
            "0100000000000000");
        QTest::newRow("float64s") << QByteArray::fromHex(
            "0b01"
            "000000000000f03f");
        QTest::newRow("float32s") << QByteArray::fromHex(
            "0e01"
            "0000803f");
    }
    void callsWithEveryArgumentTypeRun() {
        QFETCH(QByteArray, argument);
        // The name "done" takes six bytes: the tag sits at 6 and the values start at 8.
        QCOMPARE(channel_->handle(callBytes("done").chopped(1) + argument), kSuccess);
        QCOMPARE(tray_.log, (QStringList{kAdd, kBalloon}));
    }

    // The second call must refresh the existing icon instead of adding another, and the window
    // stays hidden.
    void trayTwiceRefreshes() {
        QCOMPARE(channel_->handle(callBytes("tray")), kSuccess);
        QCOMPARE(channel_->handle(callBytes("tray")), kSuccess);
        QCOMPARE(tray_.log, (QStringList{kAdd, kRefresh}));
        QVERIFY(!window_->isVisible());
    }

    // Availability is tested before the method name: even "other" gets the tray error and not the
    // empty reply of an unknown method. The window has to stay visible, because without an icon
    // there would be nothing to click to bring it back.
    void unavailableTrayIsAnErrorAndDoesNothing_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("tray") << "tray";
        QTest::newRow("done") << "done";
        QTest::newRow("unknown") << "other";
    }
    void unavailableTrayIsAnErrorAndDoesNothing() {
        QFETCH(QString, method);
        tray_.available = false;
        // Code "tray", no message, no details.
        QCOMPARE(channel_->handle(callBytes(method)), QByteArray::fromHex("010704747261790000"));
        QVERIFY(tray_.log.isEmpty());
        QVERIFY(window_->isVisible());
    }

    // One input stops before the text of the method name, the other is empty. Both are refused
    // before the tray is touched.
    void malformedCallIsAnError() {
        QCOMPARE(channel_->handle(QByteArray::fromHex("0704")), *codec::encodeError("malformed", ""));
        QCOMPARE(channel_->handle({}), *codec::encodeError("malformed", ""));
        QVERIFY(tray_.log.isEmpty());
    }

    void clickRestoresAndRemoves() {
        QCOMPARE(channel_->handle(callBytes("tray")), kSuccess);
        QVERIFY(!window_->isVisible());
        // The channel installs its handler on the tray; calling it stands in for a click on the
        // icon.
        QVERIFY(tray_.handler);
        tray_.handler();
        QVERIFY(window_->isVisible());
        QCOMPARE(tray_.log, (QStringList{kAdd, "remove"}));
    }

    // The click ends in a plain, normal window: a maximised one does not come back maximised.
    void clickBringsBackMinimisedOrMaximisedWindow() {
        window_->showMaximized();
        QCOMPARE(channel_->handle(callBytes("done", "x")), kSuccess);
        tray_.handler();
        QVERIFY(!window_->isMaximized());
        QVERIFY(!window_->isMinimized());
        QVERIFY(window_->isVisible());
        QVERIFY(!tray_.shown);
    }

    // Before any call there is no icon, so the first notice must not ask for a removal. After
    // "done" the icon is up and must go along with the window.
    void windowGoingRemovesIconOnlyWhenItWasShown() {
        channel_->windowDestroyed();
        QVERIFY(tray_.log.isEmpty());
        QCOMPARE(channel_->handle(callBytes("done")), kSuccess);
        channel_->windowDestroyed();
        QCOMPARE(tray_.log.last(), QString("remove"));
    }

    void clickAfterWindowIsGone() {
        QCOMPARE(channel_->handle(callBytes("tray")), kSuccess);
        window_.reset();
        tray_.handler();  // must not touch the deleted window
        // The icon is still taken away, though there is no window left to restore.
        QCOMPARE(tray_.log.last(), QString("remove"));
    }

    // The restore hides the icon: it runs once the icon's own event has returned, for any
    // press, and never after the icon has gone.
    void trayPressRestoresAfterItsEvent_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("left") << int(QSystemTrayIcon::Trigger);
        QTest::newRow("right") << int(QSystemTrayIcon::Context);
        QTest::newRow("double") << int(QSystemTrayIcon::DoubleClick);
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick);
        // A click on the balloon arrives through a signal of its own that has no reason value, so
        // -1 selects it.
        QTest::newRow("balloon") << -1;
    }
    void trayPressRestoresAfterItsEvent() {
        QFETCH(int, reason);
        auto tray = std::make_unique<QtTrayIcon>(QIcon());
        int runs = 0;
        // Does what the real restore does and hides the icon from within the handler, which is why
        // the handler must not run inside the icon's own signal.
        tray->setActivationHandler([&] {
            ++runs;
            tray->removeIcon();
        });
        tray->showIcon("Brivane开源集");
        QSystemTrayIcon* icon = tray->systemIcon();
        QVERIFY(icon);
        const auto press = [&] {
            if (reason < 0)
                Q_EMIT icon->messageClicked();
            else
                Q_EMIT icon->activated(QSystemTrayIcon::ActivationReason(reason));
        };
        press();
        // Nothing has run yet: the press merely queues the handler for the event loop.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);

        // The icon object survives removeIcon(), so it can be pressed again. The tray is then
        // deleted with that press still queued, and the count staying at 1 shows that the queued
        // call was dropped.
        press();
        tray.reset();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // Position and size are both multiplied by dpi / 96 and cut to whole pixels. At 168 the factor
    // is 1.75, so 30 becomes 52.5 and then 52, while 1180 becomes 2065 exactly.
    void dpiScaling_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96") << 96 << QRect(30, 30, 1180, 760);
        QTest::newRow("120 truncates 37.5") << 120 << QRect(37, 37, 1475, 950);
        QTest::newRow("144") << 144 << QRect(45, 45, 1770, 1140);
        QTest::newRow("168") << 168 << QRect(52, 52, 2065, 1330);
    }
    void dpiScaling() {
        QFETCH(int, dpi);
        QFETCH(QRect, expected);
        QCOMPARE(scaledWindowRect({30, 30}, {1180, 760}, dpi), expected);
    }

    // A surrogate pair turns into one four-byte character. Half a pair, wherever it stands, makes
    // the whole conversion fail instead of leaving a replacement character behind.
    void utf16Arguments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<bool>("converts");
        QTest::newRow("plain") << "plain" << QByteArray("plain") << true;
        QTest::newRow("empty") << "" << QByteArray() << true;
        QTest::newRow("chinese") << QStringLiteral("开源集") << QStringLiteral("开源集").toUtf8() << true;
        QTest::newRow("pair") << QString::fromUtf16(u"\U0001F600") << QByteArray::fromHex("f09f9880") << true;
        QTest::newRow("lone high") << QString(QChar(0xD83D)) + "x" << QByteArray() << false;
        QTest::newRow("lone low") << "a" + QString(QChar(0xDE00)) << QByteArray() << false;
        QTest::newRow("high at end") << "a" + QString(QChar(0xD83D)) << QByteArray() << false;
    }
    void utf16Arguments() {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        QFETCH(bool, converts);
        // The length is passed explicitly, and the view borrows the buffer of text, which lives
        // until the end of the test.
        const auto got = utf8FromUtf16(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
        QCOMPARE(bool(got), converts);
        // A failed conversion holds no value, so reading it is allowed just for the rows that
        // convert.
        if (converts) QCOMPARE(*got, utf8);
    }

    void longArgumentIsCutAt32767Units() {
        const std::u16string text(40000, u'a');
        // Each "a" takes one byte in UTF-8, so the byte count equals the number of units kept.
        QCOMPARE(utf8FromUtf16(text)->size(), 32767);
        // A pair split by the cut leaves an unpaired surrogate.
        std::u16string split(32766, u'a');
        // The pair fills units 32767 and 32768. The cut keeps the first half alone, and the
        // conversion fails as it does for "high at end".
        split += u"\U0001F600";
        QVERIFY(!utf8FromUtf16(split));
    }

    // One text comes from the standard button labels and one from Qt's own file dialog, so both
    // translation contexts must be loaded.
    void qtDialogsSpeakChinese() {
        loadQtTranslations(*QCoreApplication::instance());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    }

    void argvBytes() {
        QCOMPARE(utf8OrEmpty("abc"), QByteArray("abc"));
        QCOMPARE(utf8OrEmpty("\xe5\xbc\x80"), QByteArray("\xe5\xbc\x80"));
        // One bad byte empties the whole argument; the valid "a" before it is not kept.
        QCOMPARE(utf8OrEmpty("a\xff"), QByteArray());
        char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("x"), const_cast<char*>("\xc0\xaf")};
        // The program name is skipped. The last argument is an overlong form that UTF-8 forbids;
        // it becomes an empty entry instead of vanishing, so the count and positions of the others
        // hold.
        QCOMPARE(commandLineArguments(3, argv), (QList<QByteArray>{"x", ""}));
    }
};

// The tests open real widgets, so the main function made here has to create a full QApplication.
QTEST_MAIN(TestHostParts)
#include "test_host_parts.moc"
