/*
 * Drives the download, netdisk, upsell and broken-link sheets against a local test backend and
 * checks what a user would notice: a started download, a toast, or the sheet on top. The action
 * that starts a download is replaced by a recorder, so tests read the request from _started. The
 * backend is refreshed and the record emptied before each test. Most steps finish later on the
 * event loop, which is why checks wait with the QTRY macros before they look at details.
 */
#include "detail/fast_download.h"
#include "detail/speed_test_sheet.h"

#include "account/account_routes.h"
#include "account/vip.h"
#include "account/vip_upsell.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "detail/outside_link.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/routes.h"

#include <QJsonArray>
#include <QtTest>

namespace {

using bvtest::child;
using bvtest::tap;

// The probe entry is written just for false. Leaving it out stands for a line that may be
// measured, which is the usual form of a source.
QJsonObject lineSource(const QString& key, const QString& url, bool probe = true) {
    QJsonObject s{{"key", key}, {"name", key}, {"url", url}};
    if (!probe) s.insert("probe", false);
    return s;
}

}  // namespace

class TestFastDownload : public QObject {
    Q_OBJECT

    bvtest::ScreenBackend _backend;
    // Filled through a pointer by record and emptied in init, so a count in a test covers that
    // test's downloads alone.
    QList<routes::FileDownload> _started;

    // The co_return makes this a coroutine, which the download action has to be. The file is taken
    // by value so that the coroutine frame owns it and does not depend on the caller's copy.
    static QCoro::Task<> record(QList<routes::FileDownload>* into, routes::FileDownload file) {
        into->append(file);
        co_return;
    }

    // Waits until the login is stored, because the tests that call this send account requests
    // next. A failed QVERIFY in here returns from this helper and not from the calling test.
    void signIn() {
        apitest::await(Api::I().setAuth(QJsonObject{
            {"token", "t0k3n"}, {"user", QJsonObject{{"id", 7}, {"name", "小布"}, {"username", "xb"}}}}));
        QVERIFY(Api::I().loggedIn());
    }

private Q_SLOTS:
    void initTestCase() {
        // When a check in initTestCase fails, Qt Test runs none of the test functions, so no test
        // goes on without a backend.
        QVERIFY(_backend.start());
        installAccountRoutes();
        // The lambda is not a coroutine itself. It hands a pointer to the member list to record,
        // so the running task does not depend on the lambda's captures, and the test object
        // outlives every test.
        routes::setDownloadFile(
            [this](QWidget*, routes::FileDownload f) { return record(&_started, std::move(f)); });
    }
    void init() {
        QVERIFY(_backend.fresh());
        _started.clear();
    }
    void cleanup() { _backend.settle(); }
    void cleanupTestCase() { _backend.stop(); }

    void oneLineStartsAtOnce() {
        bvtest::ToastPane pane;
        const QJsonObject app{{"id", 31}, {"title", "演示"}, {"github", QJsonObject{{"latest_tag", "v2.0"}}}};
        // Two sources but one real line, since the official source does not count. With nothing to
        // compare, the download starts without a speed test. The colon in the name is there for
        // the file name check below.
        const QJsonObject asset{{"name", "app:1.exe"},
                                {"size", 4096},
                                {"sources", QJsonArray{lineSource("official", "https://github.com/a/app.exe"),
                                                       lineSource("m1", "https://m1.example/app.exe")}}};
        downloadchoices::smartAsset(pane.root, app, asset);
        QTRY_COMPARE(_started.size(), 1);
        QCOMPARE(_started.first().url, QStringLiteral("https://m1.example/app.exe"));
        // The official address is not passed along as a fallback either.
        QVERIFY(_started.first().fallbackUrls.isEmpty());
        // The colon cannot stay in a file name on Windows, so app:1.exe is saved as app_1.exe. The
        // history entry checked below keeps the original name.
        QCOMPARE(_started.first().name, QStringLiteral("app_1.exe"));
        QCOMPARE(_started.first().sourceVersion, QStringLiteral("v2.0"));
        QCOMPARE(_started.first().size, 4096);
        QVERIFY(!pane.sheet());
        const QJsonArray dls = Api::I().localList(prefkeys::downloadChoices);
        QCOMPARE(dls.first().toObject().value("name").toString(), QStringLiteral("app:1.exe"));

        // A single line without an address is refused.
        const QJsonObject bad{{"name", "b.exe"}, {"sources", QJsonArray{lineSource("m1", "")}}};
        downloadchoices::smartAsset(pane.root, app, bad);
        QTRY_VERIFY(pane.toasts.contains(QStringLiteral("这条线路没有可用的下载地址")));
        // Still the one download from before. Waiting for the toast first makes sure the refusal
        // has happened by the time this is counted.
        QCOMPARE(_started.size(), 1);
    }

    void twoLinesOpenTheSpeedTest() {
        bvtest::ToastPane pane;
        // A delivers its file and B refuses with 403, so the ranking is certain whatever the
        // machine's speed. Nothing is served for the official address; its hit counter alone shows
        // that it was left out.
        _backend.server().serveFile("/a/x.exe", {.data = QByteArray(40000, 'a')});
        _backend.server().serveFile("/b/x.exe", {.data = QByteArray(), .status = 403});
        const QJsonObject asset{
            {"name", "x.exe"},
            {"size", 40000},
            {"sources", QJsonArray{lineSource("official", _backend.server().url("/o/x.exe")),
                                   lineSource("A", _backend.server().url("/a/x.exe")),
                                   lineSource("B", _backend.server().url("/b/x.exe"))}}};
        downloadchoices::smartAsset(pane.root, QJsonObject{{"id", 5}}, asset);
        // Two waits are needed: one for the sheet to open and one for its measurements to end. The
        // results are not complete before the second.
        QTRY_VERIFY(bvtest::topSheet<SmartDownloadSheet>(pane.nav));
        auto* sheet = bvtest::topSheet<SmartDownloadSheet>(pane.nav);
        QTRY_VERIFY(!sheet->testing());
        QCOMPARE(sheet->results().size(), 2);  // the official address never takes part
        QCOMPARE(_backend.server().hits("/o/x.exe"), 0);
        QVERIFY(sheet->results().at(0).ok);
        QVERIFY(!sheet->results().at(1).ok);
        // Both lines are already tested and visible, so there is nothing more to show.
        QVERIFY(!child(sheet, "smartShowAll"));
        QVERIFY(child(sheet, "lineBest"));
        // A failed line cannot start a download. The count of one after the next pick confirms
        // that this call added nothing.
        sheet->pick(1);  // failed: nothing
        QVERIFY(_started.isEmpty());
        sheet->pick(0);
        QTRY_COMPARE(_started.size(), 1);
        QCOMPARE(_started.first().url, _backend.server().url("/a/x.exe"));
        // The other line failed its test, so it is not kept as a fallback.
        QVERIFY(_started.first().fallbackUrls.isEmpty());
    }

    void sheetBatchesAndOrder() {
        bvtest::ToastPane pane;
        QJsonArray sources;
        for (int i = 0; i < 15; ++i) {
            const QString path = QStringLiteral("/l/%1").arg(i);
            if (i % 4 == 3)
                _backend.server().serveFile(path, {.data = "<html>x</html>", .contentType = "text/html"});
            else
                _backend.server().serveFile(
                    path, {.data = QByteArray(40000, 'x'), .bytesPerSecond = 200000 + i * 60000});
            sources.append(lineSource(QStringLiteral("L%1").arg(i), _backend.server().url(path), i != 1));
        }
        QStringList picked;
        // Built directly with a callback instead of through smartAsset, so the test receives the
        // complete address list of a pick and no download starts.
        auto* sheet =
            new SmartDownloadSheet(QJsonObject{{"name", "big.zip"}, {"size", 1}, {"sources", sources}},
                                   [&](QStringList a) { picked = a; });
        // The pane's root becomes the owner and deletes the sheet with itself.
        sheet->setParent(pane.root);
        QTRY_VERIFY(!sheet->testing());
        // Twelve of the fifteen lines are measured at first, and three rows are displayed until
        // the user asks for all.
        QCOMPARE(sheet->results().size(), 12);
        QCOMPARE(sheet->findChildren<QWidget*>("lineRow").size(), 3);
        QVERIFY(child(sheet, "smartShowAll"));
        // The manual line: working with speed 0, below measured ones, above failed ones.
        const QList<LineResult>& r = sheet->results();
        int manual = -1;
        for (int i = 0; i < r.size(); ++i)
            if (r.at(i).note == QStringLiteral("可手动选择")) manual = i;
        // Also rules out -1 for not found and makes the access at manual - 1 in the next check
        // valid.
        QVERIFY(manual > 0);
        QVERIFY(r.at(manual - 1).ok && r.at(manual - 1).speed > 0);
        // The position is checked because the manual line could be the last entry, with nothing
        // after it.
        if (manual + 1 < r.size()) QVERIFY(!r.at(manual + 1).ok);
        sheet->testRemaining();
        // Checked without waiting: the list opens and the second pass counts as running as soon as
        // the call returns, before any answer arrives.
        QVERIFY(sheet->showAll());
        QVERIFY(sheet->testingRest());
        QTRY_VERIFY(!sheet->testingRest());
        QCOMPARE(sheet->results().size(), 15);
        QCOMPARE(sheet->findChildren<QWidget*>("lineRow").size(), 15);
        QVERIFY(!child(sheet, "smartShowAll"));
        // A copy taken before the pick, from which the expected order is built. Failed lines are
        // dropped, as they must not appear among the addresses.
        const QList<LineResult> ranked = sheet->results();
        QStringList working;
        for (const LineResult& x : ranked)
            if (x.ok) working << sourceUrl(x.source);
        sheet->pick(1);
        QCOMPARE(picked.first(), working.at(1));
        // The picked address leads and the other working ones follow in rank order. With A, B and
        // C ranked so, picking B gives B, A, C.
        QCOMPARE(picked.mid(1), QStringList{working.at(0)} + working.mid(2));
    }

    void failedTopLine() {
        bvtest::ToastPane pane;
        _backend.server().serveFile("/f/1", {.data = QByteArray(), .status = 403});
        // The one line is refused with 403. The callback can stay empty because the test does not
        // pick anything.
        auto* sheet = new SmartDownloadSheet(
            QJsonObject{{"name", "y.zip"},
                        {"sources", QJsonArray{lineSource("A", _backend.server().url("/f/1"))}}},
            {});
        sheet->setParent(pane.root);
        QTRY_VERIFY(!sheet->testing());
        // Being first in the list is not enough for the best mark; the top line has to work as
        // well.
        QVERIFY(!child(sheet, "lineBest"));
        QVERIFY(!sheet->results().first().ok);
    }

    void netdiskLink_data() {
        // Each status leads to a different end: the link sheet, the membership offer, or a toast
        // over the unchanged sheet.
        QTest::addColumn<int>("status");
        QTest::newRow("member link") << 200;
        QTest::newRow("no membership") << 402;
        QTest::newRow("other failure") << 500;
    }
    void netdiskLink() {
        QFETCH(int, status);
        signIn();
        bvtest::ToastPane pane;
        // The handler answers according to the row. The 402 text has to reach the offer sheet word
        // for word, and the 500 text has to appear as a toast.
        _backend.server().route("POST", "/apps/9/fast", [status](const dev::Request&) {
            if (status == 402)
                return dev::Response::error(402, QStringLiteral("今天的 2 次免费网盘链接已用完"));
            if (status == 500) return dev::Response::error(500, QStringLiteral("网盘服务开小差了"));
            return dev::Response::json(
                QJsonObject{{"url", "https://pan.quark.cn/s/abc"},
                            {"status", QJsonObject{{"vip", true}, {"days_left", 30}}}});
        });
        const QJsonObject app{{"id", 9}, {"title", "演示"}};
        // The builder captures by reference and runs inside showSheet, so the pane and the app
        // must exist for as long as it can be called.
        SheetBuilder builder = [&](QWidget*) -> QWidget* {
            return new NetdiskSheet(pane.root, app, {diskOf("quark")}, {});
        };
        showSheet(pane.root, builder, {.compact = true});
        QTRY_VERIFY(bvtest::topSheet<NetdiskSheet>(pane.nav));
        tap(child(bvtest::topSheet<NetdiskSheet>(pane.nav), "disk_quark"));
        const std::optional<dev::Request> sent = _backend.server().waitForRequest("POST", "/apps/9/fast");
        // Guards the next line, since the wait gives an empty optional when no request arrives.
        QVERIFY(sent);
        QCOMPARE(sent->json().toObject().value("disk").toString(), QStringLiteral("quark"));
        if (status == 200) {
            QTRY_VERIFY(bvtest::topSheet<OutsideLinkSheet>(pane.nav));
            QCOMPARE(bvtest::topSheet<OutsideLinkSheet>(pane.nav)->link().diskKey, QStringLiteral("quark"));
            // The membership comes from the status object sent along with the link, so one answer
            // both delivers the link and updates the state.
            QVERIFY(Vip::active());
            QCOMPARE(
                Api::I().localList(prefkeys::downloadChoices).first().toObject().value("name").toString(),
                QStringLiteral("夸克网盘"));
        } else if (status == 402) {
            QTRY_VERIFY(bvtest::topSheet<VipUpsellSheet>(pane.nav));
            auto* offer = bvtest::topSheet<VipUpsellSheet>(pane.nav);
            QCOMPARE(child<ElidedLabel>(offer, "upsellMessage")->text(),
                     QStringLiteral("今天的 2 次免费网盘链接已用完"));
            // The netdisk sheet may be deleted or just hidden by now. Either is accepted, as long
            // as it no longer shows.
            QVERIFY(!pane.nav->findChild<NetdiskSheet*>() ||
                    !pane.nav->findChild<NetdiskSheet*>()->isVisible());
            tap(child(offer, "upsellSeeVip"));
            QTRY_COMPARE(pane.nav->top()->objectName(), QStringLiteral("vipPage"));
        } else {
            QTRY_VERIFY(pane.toasts.contains(QStringLiteral("网盘服务开小差了")));
            // The sheet stays on top after an ordinary failure, so another try needs no reopening.
            QVERIFY(bvtest::topSheet<NetdiskSheet>(pane.nav));
        }
    }

    void upsellLater() {
        bvtest::ToastPane pane;
        // An empty message is allowed: the label still exists and has no text.
        vipUpsell(pane.root, QString());
        QTRY_VERIFY(bvtest::topSheet<VipUpsellSheet>(pane.nav));
        auto* offer = bvtest::topSheet<VipUpsellSheet>(pane.nav);
        QCOMPARE(child<ElidedLabel>(offer, "upsellMessage")->text(), QString());
        tap(child(offer, "upsellLater"));
        // Declining leaves the page the offer was opened from on top.
        QTRY_COMPARE(pane.nav->top(), pane.root);
    }

    void brokenPreselection() {
        // These sheets are built on the stack and not shown, because the preselection is already
        // made in the constructor. With no disks there is an official entry in place of the chips.
        BrokenLinkSheet none(1, {});
        QCOMPARE(none.chosen(), QStringLiteral("official"));
        QVERIFY(child(&none, "brokenOfficial"));
        BrokenLinkSheet one(1, {diskOf("baidu")});
        QCOMPARE(one.chosen(), QStringLiteral("baidu"));
        BrokenLinkSheet two(1, {diskOf("quark"), diskOf("baidu")});
        QCOMPARE(two.chosen(), QString());
        // Choosing moves the selection, so the other chip must not remain selected.
        two.choose("baidu");
        QVERIFY(child<PickChip>(&two, "brokenChip_baidu")->isSelected());
        QVERIFY(!child<PickChip>(&two, "brokenChip_quark")->isSelected());
    }

    void brokenReportAndDup() {
        signIn();
        bvtest::ToastPane pane;
        // Shared by both rounds through the reference. The increment comes after the comparison,
        // so the first report gives 0 > 0, no duplicate, and the second 1 > 0, a duplicate.
        int reports = 0;
        _backend.server().route("POST", "/apps/4/broken", [&reports](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}, {"dup", reports++ > 0}});
        });
        const QJsonObject app{{"id", 4}};
        // The same steps run twice, and the order of the texts matters: first the thanks, then the
        // note that this was already reported.
        for (const char* expected : {"收到啦，修好后会通知你", "你已经反馈过了，我们会尽快处理"}) {
            downloadchoices::broken(pane.root, app, {diskOf("quark"), diskOf("baidu")});
            QTRY_VERIFY(bvtest::topSheet<BrokenLinkSheet>(pane.nav));
            auto* sheet = bvtest::topSheet<BrokenLinkSheet>(pane.nav);
            // With two disks none is preselected, so this submit must end in the hint and leave
            // the sheet open for the steps below.
            tap(child(sheet, "brokenSubmit"));
            QTRY_VERIFY(pane.toasts.contains(QStringLiteral("选一下是哪个网盘")));
            tap(child(sheet, "brokenChip_baidu"));
            // The spaces at both ends are deliberate. The request checked at the end has to carry
            // the note without them.
            child<Field>(sheet, "brokenNote")->setText(QStringLiteral("  提示分享已取消  "));
            tap(child(sheet, "brokenSubmit"));
            QTRY_VERIFY(pane.toasts.contains(QString::fromUtf8(expected)));
            // Without this the hint from round one would satisfy the wait in round two before the
            // second submit had done anything.
            pane.toasts.clear();
        }
        const dev::Request last = *_backend.server().last("POST", "/apps/4/broken");
        QCOMPARE(last.json().toObject().value("disk").toString(), QStringLiteral("baidu"));
        QCOMPARE(last.json().toObject().value("note").toString(), QStringLiteral("提示分享已取消"));
    }

    void brokenFailureKeepsTheSheet() {
        signIn();
        bvtest::ToastPane pane;
        _backend.server().route("POST", "/apps/4/broken", [](const dev::Request&) {
            return dev::Response::error(500, QStringLiteral("服务器忙"));
        });
        // With no disks the official source is already selected, so a single tap on submit sends
        // the report.
        downloadchoices::broken(pane.root, QJsonObject{{"id", 4}}, {});
        QTRY_VERIFY(bvtest::topSheet<BrokenLinkSheet>(pane.nav));
        tap(child(bvtest::topSheet<BrokenLinkSheet>(pane.nav), "brokenSubmit"));
        QTRY_VERIFY(pane.toasts.contains(QStringLiteral("服务器忙")));
        QVERIFY(bvtest::topSheet<BrokenLinkSheet>(pane.nav));
        QCOMPARE(_backend.server().last("POST", "/apps/4/broken")->json().toObject().value("disk").toString(),
                 QStringLiteral("official"));
    }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestFastDownload)
#include "test_fast_download.moc"
