/*
 * Tests the path from a raw address to a confirmation sheet and on to what the user picks there.
 * The two pure steps, diskKeyOfUrl and outsideLink, run over data tables; the remaining tests open
 * real sheets in a Pane, through openUrl or its routes counterpart. Except for blank input, those
 * tests share one order: keep the returned task, poll until the sheet exists, act on it or pop it,
 * then poll until the task is ready. The clipboard outlives a single test, so a value left by one
 * is still there for the next.
 */
#include "detail/outside_link.h"
#include "detail/outside_link_logic.h"

#include "core/time_scale.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/routes.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <qcoro/qcorotask.h>

namespace {

using bvtest::tap;
using bvtest::Toasts;

// Returns null until the sheet has been added under the navigator, so callers poll it and keep the
// pointer from the last attempt.
OutsideLinkSheet* sheetIn(bvtest::Pane& pane) {
    return pane.nav->findChild<OutsideLinkSheet*>();
}

QString headingOf(OutsideLinkSheet* sheet) {
    return sheet->findChild<ElidedLabel*>(QStringLiteral("linkHeading"))->text();
}

// Travels through the data table as an int, so the rows cast it on the way in and choices() casts
// again to compare.
enum class Act { Copy, Open, Dismiss };

}  // namespace

class TestOutsideLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }

    void diskKeys_data();
    void diskKeys();
    void titles_data();
    void titles();
    void blankShowsNothing();
    void sheetShowsWhereItLeads();
    void choices_data();
    void choices();
    void closedCallerGetsNoToast();
    void routeOpensTheSheet();
};

void TestOutsideLink::diskKeys_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // Takes UTF-8 literals and converts them for the QString columns. An empty key means that no
    // provider matched.
    const auto row = [](const char* name, const char* url, const char* key) {
        QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(key);
    };
    row("quark", "https://pan.quark.cn/s/c6bff625bdb0", "quark");
    row("baidu", "https://pan.baidu.com/s/1abc?pwd=x1y2", "baidu");
    row("aliyun new", "https://www.alipan.com/s/9Kx", "aliyun");
    row("aliyun old", "https://www.aliyundrive.com/s/9Kx", "aliyun");
    // This row and the next two use three unrelated domains that must all give the single key 123.
    row("123 stem", "https://www.123pan.com/s/abc-d", "123");
    row("123 host", "https://www.123684.com/s/abc", "123");
    row("123 other host", "https://www.123865.com/s/abc", "123");
    row("lanzou any tld", "https://wwi.lanzoux.com/iAbc", "lanzou");
    row("lanzou short", "https://wwt.lanzn.com/iAbc", "lanzou");
    row("ctfile", "https://url89.ctfile.com/f/123-456", "ctfile");
    row("ctfile share", "https://474b.com/file/123", "ctfile");
    row("tianyi", "https://cloud.189.cn/t/abc", "tianyi");
    row("xunlei", "https://pan.xunlei.com/s/VNa", "xunlei");
    row("uc", "https://drive.uc.cn/s/abc", "uc");
    row("115", "https://115.com/s/sw3", "115");
    row("upper case", "HTTPS://PAN.QUARK.CN/S/X", "quark");
    // The host is Baidu and stands first in the text, yet quark is expected, so the order of the
    // provider entries decides and not the position of the match.
    row("first in table wins", "https://pan.baidu.com/s/1?from=pan.quark.cn", "quark");
    // Here the 115 host loses to a domain found only in the query, so the tianyi entry has to be
    // tried before the 115 one. Reordering the entries would change this result.
    row("table order over position", "https://115.com/?next=https://cloud.189.cn", "tianyi");
    // This lookup searches the whole string, so a match in the query counts. outsideLink is
    // stricter: the titles rows expect an empty key for a netdisk named only in the query.
    row("anywhere in the address", "https://example.org/go?to=pan.xunlei.com", "xunlei");
    row("github", "https://github.com/videolan/vlc", "");
    row("empty", "", "");
}

void TestOutsideLink::diskKeys() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    QCOMPARE(diskKeyOfUrl(url), key);
}

void TestOutsideLink::titles_data() {
    QTest::addColumn<QString>("url");
    // A QVariant can express three cases: no title, an empty title and a real one. A plain QString
    // column could not tell the first two apart by validity.
    QTest::addColumn<QVariant>("given");  // invalid: no title passed
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("openable");
    const QVariant none;
    // A given title replaces the provider's name only; the disk key is still derived from the
    // address.
    QTest::newRow("given wins over provider")
        << "https://pan.quark.cn/s/x" << QVariant("官网下载") << "官网下载"
        << "quark" << true;
    // The variant is valid although its string is empty, so titles() passes a filled optional. The
    // title must then stay empty and not fall back to GitHub.
    QTest::newRow("given empty stays empty") << "https://github.com/a/b" << QVariant(QString()) << ""
                                             << "" << true;
    QTest::newRow("provider name") << "https://pan.quark.cn/s/x" << none << "夸克网盘"
                                   << "quark" << true;
    QTest::newRow("123 name") << "https://www.123pan.com/s/x" << none << "123 云盘"
                              << "123" << true;
    QTest::newRow("github") << "https://github.com/videolan/vlc" << none << "GitHub"
                            << "" << true;
    QTest::newRow("github subdomain") << "https://gist.github.com/x/1" << none << "GitHub"
                                      << "" << true;
    // The address starts with the text github.com, but the host ends in example.net. Matching by
    // prefix or substring would name it GitHub.
    QTest::newRow("github look-alike") << "https://github.com.example.net/x" << none << "外部网页"
                                       << "" << true;
    QTest::newRow("github in the path") << "https://example.net/github.com/x" << none << "外部网页"
                                        << "" << true;
    QTest::newRow("netdisk in the query") << "https://example.net/?u=pan.quark.cn" << none << "外部网页"
                                          << "" << true;
    // Everything before the @ is user information and the real host is example.net, so neither the
    // netdisk's name nor its key may appear.
    QTest::newRow("netdisk as user name") << "https://pan.quark.cn@example.net/s" << none << "外部网页"
                                          << "" << true;
    // The stem occurs only in a subdomain label. The domain itself is example.net, so this is an
    // ordinary outside page.
    QTest::newRow("stem not in the domain") << "https://lanzou.example.net/x" << none << "外部网页"
                                            << "" << true;
    QTest::newRow("plain site") << "https://www.videolan.org" << none << "外部网页"
                                << "" << true;
    QTest::newRow("trimmed") << "  https://github.com/a  " << none << "GitHub"
                             << "" << true;
    // From here on, openable turns false for schemes other than http and https, and for addresses
    // that give no usable host.
    QTest::newRow("file") << "file:///etc/passwd" << none << "外部网页"
                          << "" << false;
    QTest::newRow("custom scheme") << "tg://resolve?domain=x" << none << "外部网页"
                                   << "" << false;
    QTest::newRow("does not parse") << "http://exa mple.com/%zz" << none << "外部网页"
                                    << "" << false;
    // Without a scheme the text parses as a relative path, so there is no host to recognise as
    // GitHub and nothing that could be opened.
    QTest::newRow("bare host") << "github.com/a/b" << none << "外部网页"
                               << "" << false;
    // A space in the query is tolerated, while the space inside the host two rows up makes the
    // address unusable.
    QTest::newRow("space in the query") << "https://pan.baidu.com/s/1abc?pwd=ab cd" << none << "百度网盘"
                                        << "baidu" << true;
    QTest::newRow("quote in the path") << "https://github.com/a/\"b\"" << none << "GitHub"
                                       << "" << true;
}

void TestOutsideLink::titles() {
    QFETCH(QString, url);
    QFETCH(QVariant, given);
    QFETCH(QString, title);
    QFETCH(QString, disk);
    QFETCH(bool, openable);
    // Only an invalid variant becomes nullopt; a valid but empty one stays a title.
    const std::optional<QString> passed = given.isValid() ? std::optional(given.toString()) : std::nullopt;
    const std::optional<OutsideLink> link = outsideLink(url, passed);
    // Leaves the test before the dereferences below if no link came back.
    QVERIFY(link);
    // The address keeps the user's text apart from the outer blanks. The rows with a raw space or
    // quote would fail here if it were re-encoded.
    QCOMPARE(link->address, url.trimmed());
    QCOMPARE(link->title, title);
    QCOMPARE(link->diskKey, disk);
    QCOMPARE(link->openable, openable);
}

void TestOutsideLink::blankShowsNothing() {
    bvtest::Pane pane;
    for (const QString& blank : {QString(), QStringLiteral("   \t ")}) {
        QVERIFY(!outsideLink(blank, std::nullopt));
        auto task = openUrl(pane.root, blank);
        // Checked without polling: for blank input the task must already be finished when openUrl
        // returns, with only the root page on the navigator.
        QVERIFY(task.isReady());
        QCOMPARE(pane.nav->depth(), 1);
    }
}

void TestOutsideLink::sheetShowsWhereItLeads() {
    bvtest::Pane pane;
    {
        auto task = openUrl(pane.root, QStringLiteral("https://pan.quark.cn/s/c6bff625bdb0"));
        OutsideLinkSheet* sheet = nullptr;
        // The macro repeats the assignment until it yields a sheet. The extra parentheses mark the
        // assignment as intended.
        QTRY_VERIFY((sheet = sheetIn(pane)));
        QCOMPARE(headingOf(sheet), QStringLiteral("即将打开夸克网盘"));
        QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("linkDiskGlyph")));
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("linkSendGlyph")));
        QCOMPARE(sheet->findChild<ElidedLabel*>(QStringLiteral("linkHost"))->text(),
                 QStringLiteral("pan.quark.cn"));
        QCOMPARE(sheet->findChild<ElidedLabel*>(QStringLiteral("linkAddress"))->text(),
                 QStringLiteral("https://pan.quark.cn/s/c6bff625bdb0"));
        // Popping the page makes no choice, yet it must still finish the task; otherwise the
        // caller would wait forever.
        pane.nav->pop();
        QTRY_VERIFY(task.isReady());
    }
    {
        // An address dressed up as a netdisk shows the host it really goes to.
        auto task = openUrl(pane.root, QStringLiteral("https://pan.baidu.com@evil.example/s/1"), QString());
        OutsideLinkSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = sheetIn(pane)));
        // The title passed is empty, not absent, so the heading is the bare prefix. With no title
        // the fallback name would follow it, as in the next block.
        QCOMPARE(headingOf(sheet), QStringLiteral("即将打开"));
        QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("linkSendGlyph")));
        QCOMPARE(sheet->findChild<ElidedLabel*>(QStringLiteral("linkHost"))->text(),
                 QStringLiteral("evil.example"));
        pane.nav->pop();
        QTRY_VERIFY(task.isReady());
    }
    {
        auto task = openUrl(pane.root, QStringLiteral("not a :// link"));
        OutsideLinkSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = sheetIn(pane)));
        QCOMPARE(headingOf(sheet), QStringLiteral("即将打开外部网页"));
        // With no host to show, the label is not built at all, which differs from a label with
        // empty text.
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("linkHost")));
        pane.nav->pop();
        QTRY_VERIFY(task.isReady());
    }
}

void TestOutsideLink::choices_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("act");
    QTest::addColumn<bool>("systemOpens");
    QTest::addColumn<bool>("launched");  // the address reached the system
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("toastText");  // "" = none
    const QString copiedText = QStringLiteral("链接已复制");
    const QString failed = QStringLiteral("打不开这个链接，已帮你复制");
    const QString web = QStringLiteral("https://www.videolan.org/vlc/");
    QTest::newRow("copy") << web << int(Act::Copy) << true << false << true << copiedText;
    QTest::newRow("open") << web << int(Act::Open) << true << true << false << "";
    // The launch is attempted first and copying is the fallback, so this row expects both a
    // launched address and a copied one.
    QTest::newRow("system refuses") << web << int(Act::Open) << false << true << true << failed;
    QTest::newRow("dismissed") << web << int(Act::Dismiss) << true << false << false << "";
    // The system would accept anything here, but the address must be turned down before it reaches
    // the launcher. The user gets the same copy and toast as after a refused launch.
    QTest::newRow("file address") << "file:///home/me/.ssh/id_rsa" << int(Act::Open) << true << false << true
                                  << failed;
    QTest::newRow("custom scheme") << "steam://run/570" << int(Act::Open) << true << false << true << failed;
    QTest::newRow("script") << "javascript:alert(1)" << int(Act::Open) << true << false << true << failed;
    QTest::newRow("does not parse") << "http://exa mple.com/%zz" << int(Act::Open) << true << false << true
                                    << failed;
}

void TestOutsideLink::choices() {
    QFETCH(QString, url);
    QFETCH(int, act);
    QFETCH(bool, systemOpens);
    QFETCH(bool, launched);
    QFETCH(bool, copied);
    QFETCH(QString, toastText);
    bvtest::FakeUrlLauncher launcher;
    launcher.succeed = systemOpens;
    bvtest::Pane pane;
    Toasts toasts;
    // A known marker makes an unwanted copy visible and stops the previous row's address from
    // satisfying this one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // The padding is added here while the checks below use the bare url, so the launcher and the
    // clipboard must both receive the trimmed address.
    auto task = openUrl(pane.root, QStringLiteral("  ") + url + QStringLiteral(" "));
    OutsideLinkSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = sheetIn(pane)));
    if (act == int(Act::Copy)) tap(sheet->findChild<QWidget*>(QStringLiteral("linkCopy")));
    if (act == int(Act::Open)) tap(sheet->findChild<QWidget*>(QStringLiteral("linkOpen")));
    if (act == int(Act::Dismiss)) pane.nav->maybePop();
    QTRY_VERIFY(task.isReady());
    // Polled apart from the task, so the test does not depend on which of the two finishes first.
    QTRY_COMPARE(pane.nav->depth(), 1);

    // Comparing the whole list also catches a second launch of the same address.
    QCOMPARE(launcher.urls, launched ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? url : QStringLiteral("before"));
    QTRY_COMPARE(toasts.texts, toastText.isEmpty() ? QStringList() : QStringList{toastText});
}

void TestOutsideLink::closedCallerGetsNoToast() {
    bvtest::FakeUrlLauncher launcher;
    bvtest::Pane pane;
    Toasts toasts;
    auto* caller = new QWidget(pane.root);
    auto task = openUrl(caller, QStringLiteral("mailto:someone@example.org"));
    OutsideLinkSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = sheetIn(pane)));
    // The widget given to openUrl dies while its sheet is still open. The sheet must not depend on
    // it, and the code that resumes after the tap must notice that it is gone. A mailto address
    // takes the copy fallback, which would normally raise a toast.
    delete caller;
    tap(sheet->findChild<QWidget*>(QStringLiteral("linkOpen")));
    QTRY_VERIFY(task.isReady());
    // The address is still handed over, without a word.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mailto:someone@example.org"));
    QVERIFY(launcher.urls.isEmpty());
    QVERIFY(toasts.texts.isEmpty());
}

void TestOutsideLink::routeOpensTheSheet() {
    bvtest::Pane pane;
    // Goes through the routes entry point. The custom heading proves that the title is passed on,
    // since this address alone would be named GitHub.
    auto task =
        routes::openUrl(pane.root, QStringLiteral("https://github.com/a/b"), QStringLiteral("项目主页"));
    OutsideLinkSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = sheetIn(pane)));
    QCOMPARE(headingOf(sheet), QStringLiteral("即将打开项目主页"));
    pane.nav->pop();
    QTRY_VERIFY(task.isReady());
}

QTEST_MAIN(TestOutsideLink)
#include "test_outside_link.moc"
