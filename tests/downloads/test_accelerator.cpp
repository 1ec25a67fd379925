// The accelerator screen against a loopback backend that also stands in for GitHub and
// for the mirrors of the download lines.
#include "downloads/accelerator.h"

#include "downloads_fixture.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "downloads/download_center.h"
#include "downloads/package_picker.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/pull_refresh.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using downloadstest::tap;
using downloadstest::text;
using downloadstest::texts;

// A 1000 by 900 host for one test. The tests push pages through its nav, look for widgets of an
// open sheet with inSheet() and compare its toasts list.
struct Pane : bvtest::ToastPane {
    Pane() : bvtest::ToastPane({1000, 900}) {}
};

// Mirror behaviour by the line's key: "bad…" refuses the range, "busy…" answers after a
// while; the others answer 64 KiB for a test and the whole file for a download. The
// highest number of tests at once is counted.
struct Mirrors {
    // Atomic because the mirror handler sleeps while other requests are being answered, so several
    // calls touch the counters at the same time.
    std::atomic<int> inFlight{0};
    // Goes up and never down, so a test that reads it needs the fresh Mirrors that init() creates.
    std::atomic<int> most{0};
};

// Builds the 20000-byte body once and hands out the same bytes from then on. The letters step by 7
// through the alphabet (a, h, o, v, c, ...) and repeat after 26 bytes. The length has to match the
// size that asset() states, because a download carries that number as its expected size.
const QByteArray& fileBytes() {
    static const QByteArray bytes = [] {
        QByteArray b(20000, 'x');
        for (int i = 0; i < b.size(); ++i) b[i] = char('a' + (i * 7) % 26);
        return b;
    }();
    return bytes;
}

}  // namespace

// Each test runs between init() and cleanup(), which start and stop the loopback server. Addresses
// built from site() therefore belong inside a test, after the fixture has started.
class TestAccelerator : public QObject {
    Q_OBJECT

    downloadstest::Fixture _fx;
    // Shared with the route handler, which keeps its own reference; replacing the object in init()
    // cannot pull the counters away from a handler that still holds the old one.
    std::shared_ptr<Mirrors> _mirrors;

    dev::DevServer& server() { return _fx.server(); }
    QString site() const { return _fx.backend->site(); }

    // Points both GitHub addresses and the line templates at the loopback server, so a page built
    // from this setup resolves and downloads without leaving the machine. The default gives l1,
    // l2, bad3 and l4; a setup of 0 has no built-in lines.
    AcceleratorSetup setup(int lines = 4) const {
        AcceleratorSetup s;
        s.github.web = QUrl(site());
        s.github.api = QUrl(site() + "/api");
        const QStringList keys = {"l1", "l2", "bad3", "l4"};
        for (int i = 0; i < lines; ++i) {
            // Past the four fixed keys the index makes the name: setup(23) adds busy4 to busy22,
            // which is 19 slow mirrors.
            const QString key = i < keys.size() ? keys.at(i) : QString("busy%1").arg(i);
            s.builtInLines << QJsonObject{{"key", key},
                                          {"name", "线路 " + key},
                                          {"host", key + ".mirror.test"},
                                          {"template", site() + "/mirror/" + key + "/{url}"}};
        }
        return s;
    }

    // Answers for all the lines through one pattern: the first capture is the line's key, the
    // second the address behind it, which is not looked at. The handler captures the shared
    // counters by value instead of the test object.
    void serveMirrors() {
        auto m = _mirrors;
        server().routeRaw("GET", "/mirror/([^/]+)/(.*)", [m](const dev::Request& r) {
            const QString key = r.captures.value(0);
            // Refused before the counter is touched, so "bad" lines add to the server's request
            // count but not to the number in flight.
            if (key.startsWith("bad")) return dev::Response::text("", 416);
            const int now = ++m->inFlight;
            int most = m->most;
            // Raises the maximum without a lock. When another request changed it first, the failed
            // exchange reloads most with the stored value and the loop checks again: with now at 3
            // and a stored 2 it writes 3, but if 4 has arrived meanwhile it stops and leaves the
            // 4.
            while (now > most && !m->most.compare_exchange_weak(most, now)) {
            }
            // A slow mirror, so the tests of one batch overlap.
            if (key.startsWith("busy")) std::this_thread::sleep_for(std::chrono::milliseconds(120));
            --m->inFlight;
            // Exactly this range marks a speed test: bytes 0 to 65535 are 65536 bytes, the length
            // of the body sent. A request with another range or none gets the whole file with
            // status 200.
            if (r.header("Range") == "bytes=0-65535")
                return dev::Response::text(QByteArray(65536, 'm'), 206, "application/octet-stream")
                    .withHeader("Content-Range", "bytes 0-65535/900000");
            return dev::Response::text(fileBytes(), 200, "application/zip");
        });
    }

    // Sets the backend's answer for the line list. It must be in place before the page is opened,
    // since the page asks for the lines on its own.
    void serveLines(QJsonValue answer) {
        server().route("GET", "/accelerator/lines",
                       [answer](const dev::Request&) { return dev::Response::json(answer); });
    }

    void serveResolve(QJsonObject answer) {
        server().route("POST", "/accelerator/resolve",
                       [answer](const dev::Request&) { return dev::Response::json(answer); });
    }

    // Pushes without a transition, so the caller can work with the page at once. The page goes
    // away when it is popped, so the returned pointer must not be used after that.
    AcceleratorPage* open(Pane& pane, AcceleratorSetup s) {
        auto* page = new AcceleratorPage(std::move(s));
        pane.nav->push(page, noTransition());
        return page;
    }

    // Opens a page whose backend sends an empty list, which leaves just the built-in lines of
    // setup(). It registers that answer itself, so a test that needs another line list calls
    // open() instead.
    AcceleratorPage* openLoaded(Pane& pane, int lines = 4) {
        serveLines(QJsonObject{{"lines", QJsonArray{}}});
        AcceleratorPage* page = open(pane, setup(lines));
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // pointer; qFatal ends the run instead of handing a half-loaded page to the test.
        if (!bvtest::waitFor([page] { return !page->loading(); })) qFatal("lines never loaded");
        return page;
    }

    // The size is the length of fileBytes(), so a download of this asset from a mirror that
    // answers gets as many bytes as announced.
    QJsonObject asset(const QString& name, QJsonArray sources) const {
        return QJsonObject{{"name", name}, {"size", 20000}, {"sources", sources}};
    }
    QJsonObject source(const QString& key, const QString& url) const {
        return QJsonObject{
            {"key", key}, {"name", key == "official" ? "GitHub 官方" : "线路 " + key}, {"url", url}};
    }
    QString file() const { return site() + "/o/tool/releases/download/v1/tool-1.0-x86_64.AppImage"; }
    // The address that a line's template gives once {url} is replaced by file(), unescaped: the
    // site, /mirror/l1/ and then the complete file address again. Tests compare it with the
    // addresses the page builds.
    QString mirrored(const QString& key) const { return site() + "/mirror/" + key + "/" + file(); }

    // Goes through the input field and the button as a user would. The answer arrives later, so
    // callers wait for a sheet, a toast or the end of resolving().
    void resolveText(AcceleratorPage* page, const QString& input) {
        page->input()->setText(input);
        tap(page->findChild<QWidget*>("resolveButton"));
    }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }

    // The fixture has to run before serveMirrors() can add a route to its server. New counters for
    // each test let the highest number in flight start from 0.
    void init() {
        QVERIFY(_fx.start());
        _mirrors = std::make_shared<Mirrors>();
        serveMirrors();
    }

    void cleanup() { _fx.stop(); }

    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- lines

    void theBackendLinesComeFirst() {
        // One line is new, the other has the host of the built-in l2 in different letter case and
        // a key of its own. The delay of 150 ms keeps the page loading long enough for the checks
        // right after opening.
        server().route("GET", "/accelerator/lines", [this](const dev::Request&) {
            return dev::Response::json(
                       QJsonObject{
                           {"lines", QJsonArray{QJsonObject{{"key", "cdn"},
                                                            {"name", "开源集 CDN"},
                                                            {"host", "cdn.example"},
                                                            {"template", site() + "/mirror/cdn/{url}"}},
                                                QJsonObject{{"key", "own2"},
                                                            {"name", "替换 线路"},
                                                            {"host", "L2.Mirror.Test"}}}}})
                .withDelay(150);
        });
        Pane pane;
        AcceleratorPage* page = open(pane, setup());
        QVERIFY(page->loading());
        QVERIFY(page->findChild<QWidget*>("linesLoading"));
        QTRY_VERIFY(!page->loading());
        // Either outcome is fine after loading: the indicator may have been deleted or just
        // hidden.
        QVERIFY(!page->findChild<QWidget*>("linesLoading") ||
                !page->findChild<QWidget*>("linesLoading")->isVisibleTo(page));
        QStringList keys;
        for (const QJsonObject& l : page->lines()) keys << l.value("key").toString();
        // Two backend lines and four built-in ones give five: own2 takes the place of l2 because
        // their hosts match without regard to case, and the remaining built-in lines follow in
        // their own order.
        QCOMPARE(keys, (QStringList{"cdn", "own2", "l1", "bad3", "l4"}));
        QVERIFY(!page->notice());
        QCOMPARE(texts(page->lineCards(), "lineName"),
                 (QStringList{"开源集 CDN", "替换 线路", "线路 l1", "线路 bad3", "线路 l4"}));
        QCOMPARE(texts(page->lineCards(), "lineResult"), QStringList(5, "点击测速"));
    }

    void aFailedLoadOffersTheBuiltInLines() {
        server().route("GET", "/accelerator/lines",
                       [](const dev::Request&) { return dev::Response::error(500, "boom"); });
        // Keeps the loopback GitHub addresses but swaps in the real shipped list. The test only
        // counts these lines and their cards and starts no speed test, so no outside host is
        // contacted by it.
        AcceleratorSetup shipped = setup(0);
        shipped.builtInLines = AcceleratorSetup::shippedLines();
        Pane pane;
        AcceleratorPage* page = open(pane, shipped);
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->lines().size(), 19);
        QCOMPARE(page->notice().value_or(""),
                 QString("服务器线路配置暂时不可用，已启用内置备用线路，可正常测速和使用。"));
        QVERIFY(page->findChild<QWidget*>("noticeBox")->isVisibleTo(page));
        QCOMPARE(page->lineCards().size(), 19);
        QVERIFY(!page->findChild<QWidget*>("linesLoading"));
    }

    void anAnswerOfTheWrongShapeCountsAsAFailure() {
        // The reply is valid JSON with status 200, but "lines" holds a string where a list is
        // expected. The page has to show its notice and fall back to the two built-in lines, as
        // after a server error.
        serveLines(QJsonObject{{"lines", "none"}});
        Pane pane;
        AcceleratorPage* page = open(pane, setup(2));
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->lines().size(), 2);
        QVERIFY(page->notice());
    }

    void noLinesAtAll() {
        serveLines(QJsonObject{});
        Pane pane;
        AcceleratorPage* page = open(pane, setup(0));
        QTRY_VERIFY(!page->loading());
        QCOMPARE(text(page, "linesEmpty"), QString("暂时没有可用线路"));
        // With nothing to test the button must not enter the testing state, as no finished test
        // would ever end it.
        tap(page->findChild<QWidget*>("testAll"));
        QVERIFY(!page->testing());
    }

    void pullingDownAtTheTopReloadsTheLines() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        QCOMPARE(server().count("GET", "/accelerator/lines"), 1);
        QWidget* view = page->findChild<QScrollArea*>("acceleratorScroll")->viewport();
        // Sends a wheel event straight to the viewport. A delta of 120 is one notch of a common
        // wheel, and a positive one scrolls up, which at the top of the page counts as pulling
        // down.
        const auto wheel = [view](int dy) {
            QWheelEvent e(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &e);
        };
        // Two notches, 240 in all, stay below the pull distance; the third brings it to 360 and
        // starts the reload. Events are processed in between so that a reload begun too early
        // could show.
        wheel(120);
        wheel(120);
        QCoreApplication::processEvents();
        QCOMPARE(server().count("GET", "/accelerator/lines"), 1);  // not far enough yet
        wheel(120);
        QVERIFY(server().waitForRequests("GET", "/accelerator/lines", 2));
        QTRY_VERIFY(!page->findChild<RefreshScroll*>("acceleratorScroll")->refreshing());
        QVERIFY(!page->loading());
    }

    void testingAllLinesRunsFiveAtATime() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane, 23);
        PillBtn* button = page->findChild<PillBtn*>("testAll");
        QCOMPARE(button->label(), QString("全部测速"));
        tap(button);
        QVERIFY(page->testing());
        QCOMPARE(button->label(), QString("测速中…"));
        QVERIFY(page->results().isEmpty());
        // Were this tap accepted, the mirrors would see more than the 23 requests checked below.
        tap(button);  // refused while a test of all lines runs
        QTRY_VERIFY_WITH_TIMEOUT(!page->testing(), 15000);
        QCOMPARE(button->label(), QString("全部测速"));
        QCOMPARE(server().count("GET", "/mirror/.*"), 23);
        // An exact 5 proves both sides: the limit is reached and never exceeded. The refused bad3
        // is left out of this count but is part of the 23 requests and the 23 results.
        QCOMPARE(_mirrors->most.load(), 5);
        QCOMPARE(page->results().size(), 23);
        QCOMPARE(page->results().value("bad3").label(), QString("不可用"));
        QVERIFY(page->results().value("l1").ok);
    }

    void cardsFollowTheResults() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane, 4);
        // The results are written directly into the page, which leaves the cards as they were;
        // rebuild() then sorts and labels them. The last number of a result is the speed in KB/s
        // that its card shows.
        page->_results.insert("l1", {true, 100, 300});
        page->_results.insert("l2", LineSpeed::failed(40));
        page->_results.insert("l4", {true, 100, 900});
        page->rebuild();
        // Lines with a speed come first, the fastest leading: l4 with 900, then l1 with 300. The
        // failed l2 and the untested bad3 have no speed and follow in the order of the merged
        // list.
        QCOMPARE(texts(page->lineCards(), "lineName"),
                 (QStringList{"线路 l4", "线路 l1", "线路 l2", "线路 bad3"}));
        QCOMPARE(texts(page->lineCards(), "lineResult"),
                 (QStringList{"900 KB/s", "300 KB/s", "不可用", "点击测速"}));
        // The lines themselves keep the merged order.
        QCOMPARE(page->lines().first().value("key").toString(), QString("l1"));

        // A single card tap tests its own line and shows that at once, before the mirror answers
        // with 416. The cards are fetched again for each tap because their order depends on the
        // results.
        tap(page->lineCards().at(3));  // bad3
        QCOMPARE(page->results().value("bad3").label(), QString("测速中…"));
        QTRY_COMPARE(page->results().value("bad3").label(), QString("不可用"));
        tap(page->lineCards().at(2));  // l2
        // The mirror does serve l2, so a new test replaces the earlier failure; a failed line is
        // not locked out.
        QTRY_VERIFY(page->results().value("l2").ok);
    }

    // ---------------------------------------------------------------- resolution

    void anEmptyInputAsksForALink() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        // The hint is built from the configured web address, including the port of the loopback
        // server, and not from a fixed host name.
        QCOMPARE(page->input()->placeholderText(), QUrl(site()).authority() + "/作者/项目");
        resolveText(page, "   ");
        QTRY_COMPARE(pane.toasts, QStringList{"粘贴 GitHub 项目或安装包链接"});
        // Blanks count as no input, so the page stops at the toast and the backend gets no
        // request.
        QCOMPARE(server().count("POST", "/accelerator/resolve"), 0);
    }

    void theBackendResolvesAndThePickerOpens() {
        serveResolve(QJsonObject{
            {"assets", QJsonArray{asset("tool-1.0-x86_64.AppImage", QJsonArray{source("official", file())})}},
            {"title", "o/tool · v1"},
            {"normalized", "https://github.com/o/tool/releases/latest"}});
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        // The blanks around the input test the trimming, and the non-Latin character tests the
        // encoding.
        resolveText(page, " 作/b ");
        QTRY_VERIFY(pane.inSheet("packageButton"));
        const auto sent = server().last("POST", "/accelerator/resolve");
        // The trimmed text is sent as the hex of its UTF-8 bytes: e4 bd 9c for the first
        // character, 2f for the slash and 62 for b.
        QCOMPARE(sent->json().toObject().value("encoded").toString(), QString("e4bd9c2f62"));
        // The normalized address from the answer replaces what was typed.
        QCOMPARE(page->input()->text(), QString("https://github.com/o/tool/releases/latest"));
        QCOMPARE(page->pickTitle().value_or(""), QString("o/tool · v1"));
        QVERIFY(!page->resolving());
        QVERIFY(!page->notice());
        QCOMPARE(text(page, "assetTitle"), QString("o/tool · v1"));
        QVERIFY(page->findChild<QWidget*>("assetSection")->isVisibleTo(page));
        // Closing the picker opens no line chooser.
        pane.nav->pop();
        QTRY_VERIFY(!qobject_cast<SheetPage*>(pane.nav->top()));
        QCoreApplication::processEvents();
        QVERIFY(!pane.inSheet("sourceSheet"));
    }

    // The first row has a repo but no title, so the repo becomes the title and the backend's
    // message the toast. The second is an empty object and leads to the default texts for both.
    void aBackendAnswerWithoutFilesToastsItsMessage_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("title");
        QTest::newRow("message") << QJsonObject{{"assets", QJsonArray{}},
                                                {"repo", "o/r"},
                                                {"message", "还没有发布"}}
                                 << "还没有发布"
                                 << "o/r";
        QTest::newRow("nothing") << QJsonObject{} << "没有找到可下载的安装包"
                                 << "下载文件";
    }
    void aBackendAnswerWithoutFilesToastsItsMessage() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, toast);
        QFETCH(QString, title);
        serveResolve(answer);
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        resolveText(page, "github.com/o/r");
        QTRY_COMPARE(pane.toasts, QStringList{toast});
        QCOMPARE(page->pickTitle().value_or(""), title);
        // Neither answer has a normalized address, so the typed text must stay as it is. An empty
        // file list opens no picker and leaves the file section hidden.
        QCOMPARE(page->input()->text(), QString("github.com/o/r"));
        QVERIFY(!qobject_cast<SheetPage*>(pane.nav->top()));
        QVERIFY(!page->findChild<QWidget*>("assetSection")->isVisibleTo(page));
    }

    void withoutTheBackendGithubAndTheLinesResolve() {
        // The 503 makes the page ask the GitHub API by itself. Both addresses in setup() point
        // here, which is why a repository address under site() is recognised and the request ends
        // at the route below.
        server().route("POST", "/accelerator/resolve",
                       [](const dev::Request&) { return dev::Response::error(503, "busy"); });
        server().routeRaw("GET", "/api/repos/o/tool/releases/latest", [this](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"tag_name", "v1"},
                            {"assets", QJsonArray{QJsonObject{{"name", "tool-1.0-x86_64.AppImage"},
                                                              {"size", 20000},
                                                              {"browser_download_url", file()}}}}});
        });
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        resolveText(page, site() + "/o/tool.git");
        QTRY_VERIFY(pane.inSheet("packageButton"));
        QCOMPARE(page->notice().value_or(""),
                 QString("服务器解析暂时不可用，已通过 GitHub 和内置线路完成解析。"));
        // The .git ending is dropped and the repository address becomes that of its latest
        // release. The title is put together from the repository and the release's tag_name.
        QCOMPARE(page->input()->text(), site() + "/o/tool/releases/latest");
        QCOMPARE(page->pickTitle().value_or(""), QString("o/tool · v1"));
        const QJsonArray sources = page->assets().first().toObject().value("sources").toArray();
        // The official address plus one for each of the four lines; index 0 is the official one,
        // so l1 is at 1. The line bad3 is included, since no speed test has taken place.
        QCOMPARE(sources.size(), 5);
        QCOMPARE(sources.at(1).toObject().value("url").toString(), mirrored("l1"));
        // The direct request must not carry the app's own token header to GitHub.
        QVERIFY(!server().last("GET", "/api/repos/o/tool/releases/latest")->hasHeader("X-BV-Token"));
    }

    void anUnknownAddressEndsInTheNotice() {
        // Status 200 with a body that is not JSON has to count as a failed resolution too. The
        // host in the link is not the configured one, so the page's own resolution cannot help
        // either and just the notice remains.
        server().route("POST", "/accelerator/resolve",
                       [](const dev::Request&) { return dev::Response::text("not json", 200, "text/html"); });
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        resolveText(page, "https://gitlab.com/o/r");
        QTRY_VERIFY(!page->resolving());
        QCOMPARE(page->notice().value_or(""),
                 QString("链接无法识别或 GitHub 暂时不可访问，请检查仓库地址后重试。"));
        QVERIFY(page->assets().isEmpty());
        QVERIFY(page->findChild<QWidget*>("noticeBox")->isVisibleTo(page));
        QCOMPARE(text(page, "noticeText"), *page->notice());
        QVERIFY(!qobject_cast<SheetPage*>(pane.nav->top()));
        QVERIFY(pane.toasts.isEmpty());
    }

    void filesWithoutHttpSourcesLeaveThePickerEmpty() {
        // There are two files, so the picker does open, but neither has a usable source: one has
        // an empty and an ftp address, the other an empty list.
        serveResolve(QJsonObject{
            {"assets", QJsonArray{asset("a-x86_64.AppImage", QJsonArray{source("official", ""),
                                                                        source("l1", "ftp://x/a.AppImage")}),
                                  asset("b-x86_64.AppImage", QJsonArray{})}},
            {"title", "o/r · v1"}});
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        resolveText(page, "github.com/o/r");
        QTRY_VERIFY(qobject_cast<SheetPage*>(pane.nav->top()));
        auto* picker = pane.nav->top()->findChild<DownloadPackagePicker*>();
        QVERIFY(picker);
        QVERIFY(!pane.inSheet("packageButton"));
        bool shown = false;
        // The hint is found by its text among all the elided labels of the picker.
        for (ElidedLabel* l : picker->findChildren<ElidedLabel*>())
            shown = shown || l->text() == "没有找到可通过线路下载的安装包。";
        QVERIFY(shown);
    }

    void theLineChooserListsTestedLinesFirstAndDownloads() {
        serveResolve(QJsonObject{
            {"assets",
             QJsonArray{asset("tool-1.0-x86_64.AppImage",
                              QJsonArray{source("official", file()), source("l1", mirrored("l1")),
                                         source("l2", mirrored("l2")), source("bad3", mirrored("bad3")),
                                         source("l4", mirrored("l4"))})}},
            {"title", "o/tool · v1"}});
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        // The results are filled in before resolving so that the chooser finds them. The official
        // source and l4 stay untested, and bad3 has failed.
        page->_results.insert("l1", {true, 100, 300});
        page->_results.insert("l2", {true, 100, 900});
        page->_results.insert("bad3", LineSpeed::failed(20));
        resolveText(page, "github.com/o/tool");
        QTRY_VERIFY(pane.inSheet("packageButton"));
        auto* pick = qobject_cast<PillBtn*>(pane.inSheet("packageButton"));
        QCOMPARE(pick->label(), QString("选线路"));
        tap(pick);
        QTRY_VERIFY(pane.inSheet("sourceSheet"));
        QWidget* sheet = pane.inSheet("sourceSheet");
        QList<QWidget*> cards = sheet->findChildren<QWidget*>("sourceCard");
        // findChildren() follows the object tree, not the screen, so the cards are sorted by their
        // vertical position before the order is compared. All of them must share one parent for
        // y() to be comparable.
        std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        // Sources with a speed lead, the fastest first. The others keep the order of the answer,
        // so the untested official source stays ahead of the failed bad3.
        QCOMPARE(texts(cards, "sourceName"),
                 (QStringList{"线路 l2", "线路 l1", "GitHub 官方", "线路 bad3", "线路 l4"}));
        QCOMPARE(texts(cards, "sourceSpeed"),
                 (QStringList{"900 KB/s", "300 KB/s", "<none>", "不可用", "<none>"}));
        QCOMPARE(text(sheet, "sourceTitle"), QString("Linux 免安装版"));
        QCOMPARE(text(sheet, "sourceFacts"), QString("64 位（x64） · APPIMAGE · 20 KB"));

        tap(cards.at(1));  // l1
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        const DownloadTaskPtr t = DownloadCenter::I().tasks().first();
        QCOMPARE(t->name, QString("tool-1.0-x86_64.AppImage"));
        // The chosen l1 comes first although l2 is faster; the other addresses follow in the order
        // of the chooser as further places to get the file.
        QCOMPARE(t->urls,
                 (QStringList{mirrored("l1"), mirrored("l2"), file(), mirrored("bad3"), mirrored("l4")}));
        QCOMPARE(t->expectedSize, 20000);
        QVERIFY(!t->appId);
        QCOMPARE(t->version, QString());
        // The mirror l1 sends the 20000 bytes that the task expects, so the download can finish.
        QTRY_COMPARE(t->status, TaskStatus::Done);
    }

    void aDownloadPassesEveryOtherAddressOnce() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        // Four sources give two addresses. The chosen l1 goes first and l2 follows; the official
        // entry repeats the address of l1 and the l4 entry is empty, so both are left out.
        const QList<QJsonObject> sources = {source("l2", mirrored("l2")), source("official", mirrored("l1")),
                                            source("l1", mirrored("l1")), source("l4", "")};
        // The asset has neither name nor size, which gives the task the name "download" and an
        // expected size of 0.
        page->_download(QJsonObject{}, sources.at(2), sources);
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        const DownloadTaskPtr t = DownloadCenter::I().tasks().first();
        QCOMPARE(t->name, QString("download"));
        QCOMPARE(t->urls, (QStringList{mirrored("l1"), mirrored("l2")}));
        QCOMPARE(t->expectedSize, 0);

        // A source without an address does nothing.
        page->_download(asset("x.zip", {}), source("l4", ""), sources);
        QCoreApplication::processEvents();
        QCOMPARE(DownloadCenter::I().tasks().size(), 1);
    }

    void pasteTakesTheClipboardText() {
        Pane pane;
        AcceleratorPage* page = openLoaded(pane);
        page->input()->setText("kept");
        // An empty clipboard must leave the typed text alone, while one with text replaces the
        // whole input instead of adding to it.
        QGuiApplication::clipboard()->clear();
        tap(page->findChild<QWidget*>("pasteButton"));
        QCOMPARE(page->input()->text(), QString("kept"));
        QGuiApplication::clipboard()->setText("https://github.com/o/r");
        tap(page->findChild<QWidget*>("pasteButton"));
        QCOMPARE(page->input()->text(), QString("https://github.com/o/r"));
    }

    void theBackButtonShowsOnlyWhenPushed() {
        serveLines(QJsonObject{});
        Pane pane;
        auto* tab = new QWidget;
        // Placed inside another page as a child widget, the screen has nothing of its own to go
        // back to, so its button is hidden. The second instance below is pushed itself and shows
        // it.
        auto* accel = new AcceleratorPage(setup(), {}, tab);
        pane.nav->push(tab, noTransition());
        accel->resize(600, 800);
        accel->show();
        // isVisibleTo() asks about visibility relative to the page, so the result does not depend
        // on whether the window is on screen.
        QVERIFY(!accel->findChild<TopBar*>()->backButton()->isVisibleTo(accel));
        AcceleratorPage* pushed = open(pane, setup());
        QTRY_VERIFY(pushed->findChild<TopBar*>()->backButton()->isVisibleTo(pushed));
    }

    void closingTheScreenDropsItsWork() {
        server().route("POST", "/accelerator/resolve", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"assets", QJsonArray{}}}).withDelay(150);
        });
        // Answers after 400 ms, later than the 150 ms of the resolution. Waiting for it at the end
        // therefore gives a late answer time to reach the closed screen.
        server().route("GET", "/later",
                       [](const dev::Request&) { return dev::Response::json(1).withDelay(400); });
        Pane pane;
        // Nine lines include busy4 to busy8, which keep the test of all lines running when the
        // page is closed.
        AcceleratorPage* page = openLoaded(pane, 9);
        QPointer<AcceleratorPage> alive(page);
        tap(page->findChild<QWidget*>("testAll"));
        resolveText(page, "github.com/o/r");
        QVERIFY(server().waitForRequest("POST", "/accelerator/resolve"));
        QVERIFY(server().waitForRequests("GET", "/mirror/.*", 1));
        // Closed while line tests and the resolution are under way.
        pane.nav->pop();
        // The guarded pointer turns null when the page is destroyed, which may happen some time
        // after the pop; hence the wait.
        QTRY_VERIFY(!alive);
        // By then the resolution has answered; nothing of the closed screen shows.
        apitest::await(Api::I().get("/later", false));
        QCOMPARE(pane.nav->depth(), 1);
        QVERIFY(pane.toasts.isEmpty());
    }
};

QTEST_MAIN(TestAccelerator)
#include "test_accelerator.moc"
