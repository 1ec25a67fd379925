// The progress sheet of downloadFile, its duplicate dialog and the download manager,
// against downloads served on loopback.
#include "downloads_fixture.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "downloads/download_center.h"
#include "downloads/download_manager.h"
#include "downloads/download_parts.h"
#include "downloads/download_sheet.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using downloadstest::tap;
using downloadstest::text;

using Pane = bvtest::ToastPane;

// Visible pill buttons of a name, left to right.
QList<PillBtn*> buttons(QWidget* in, const char* name) {
    // A null parent gives an empty list, so a comparison fails instead of crashing. Sorting is
    // needed because findChildren follows the object tree, not the layout; x is relative to each
    // button's parent, so the order means something only for buttons in one row.
    QList<PillBtn*> out;
    if (!in) return out;
    for (PillBtn* b : in->findChildren<PillBtn*>(QLatin1String(name)))
        if (b->isVisibleTo(in)) out << b;
    std::sort(out.begin(), out.end(), [](PillBtn* a, PillBtn* b) { return a->x() < b->x(); });
    return out;
}

QStringList labels(const QList<PillBtn*>& list) {
    QStringList out;
    for (PillBtn* b : list) out << b->label();
    return out;
}

// Null when no visible button has the label. tap then records the failure, but its QVERIFY returns
// from tap alone and the calling test runs on to its next check.
PillBtn* button(QWidget* in, const char* name, const QString& label) {
    for (PillBtn* b : buttons(in, name))
        if (b->label() == label) return b;
    return nullptr;
}

// Unlike buttons, this takes pills of any object name and does not ask whether they are visible.
QStringList dialogButtons(QWidget* dialog) {
    QList<PillBtn*> list;
    if (dialog)
        for (PillBtn* b : dialog->findChildren<PillBtn*>()) list << b;
    std::sort(list.begin(), list.end(), [](PillBtn* a, PillBtn* b) { return a->x() < b->x(); });
    return labels(list);
}

// Needs a dialog that exists; the tests wait for it with QTRY_VERIFY before they call this.
PillBtn* dialogButton(QWidget* dialog, const QString& label) {
    for (PillBtn* b : dialog->findChildren<PillBtn*>())
        if (b->label() == label) return b;
    return nullptr;
}

// Content that no validation rule mistakes for a web page.
QByteArray blob(int size) {
    // The size is also the seed, so equal sizes give equal bytes on every run, and a second answer
    // for a path matches the first. Each byte is overwritten below with a letter from a to z,
    // which is why the array may start uninitialised.
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (char& c : out) c = char('a' + gen.bounded(26));
    return out;
}

DownloadCenter& center() {
    return DownloadCenter::I();
}

// Waits until the newest task holds `bytes`, then has the centre tell its listeners: while
// a server holds the data back, no speed sample would.
bool settle(qint64 bytes) {
    // Tasks are listed newest first, and there must be at least one. The comparison is for
    // equality, so it suits a server that stops at exactly this byte; a download still moving
    // could pass the number between two looks.
    if (!bvtest::waitFor([bytes] { return center().tasks().first()->received == bytes; }, 10000))
        return false;
    center().refresh();
    return true;
}

}  // namespace

// Each test serves its files, then starts a download through downloadFile, starts one on the
// centre directly, or stores finished and paused records. It drives the screens by clicking their
// buttons and reads back label texts, the centre's tasks and the files on disk. The pane is local
// to the test, so its widgets are gone before cleanup resets the centre they show.
class TestDownloadScreens : public QObject {
    Q_OBJECT

    downloadstest::Fixture _fx;
    // Made anew for each test, so localPaths holds just the files and folders that the current
    // test asked to open.
    std::unique_ptr<bvtest::FakeUrlLauncher> _launcher;
    // Lies inside the fixture's temporary directory. The fixture sets the path but does not create
    // the folder.
    QString _folder;

    QString url(const QString& path) const { return _fx.url(path); }

    void serve(const QString& path, int size, dev::ServedFile served = {}) {
        // Replaces any data the caller put in; the fault settings in served are kept.
        served.data = blob(size);
        _fx.server().serveFile(path, served);
    }
    // A file whose first answer stops after `after` bytes until the server stops.
    void serveStalled(const QString& path, int size, int after) {
        dev::ServedFile served;
        served.stallAfter = after;
        // With one faulty hit, a second request for the path is answered in full. The retry in
        // cancellingTurnsTheSheetToRetry depends on this to finish.
        served.faultHits = 1;
        serve(path, size, served);
    }

    // Call it before anything touches the centre: the fixture has just reset it, so the records
    // are in the preferences by the time a new one is made.
    void storeRecords(const QList<DownloadTask>& tasks) {
        QByteArray json = "[";
        // The opening bracket makes the size 1, so the first record gets no comma and later ones
        // do. An empty list gives "[]".
        for (const DownloadTask& t : tasks) json += (json.size() > 1 ? "," : "") + t.toJsonText();
        Api::I().prefs().setString(QString(prefkeys::downloadRecords), QString::fromUtf8(json + "]"));
    }

    QString writeFile(const QString& name) {
        // A test that only stores records has had no download that could create the folder.
        QDir().mkpath(_folder);
        const QString path = _folder + "/" + name;
        QFile f(path);
        // QVERIFY returns without a value and cannot be used in a function that returns a string,
        // so a failure here ends the whole run.
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
        f.write(blob(100));
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }

    void init() {
        // When the start fails, Qt Test does not run the test function.
        QVERIFY(_fx.start());
        _folder = _fx.folder;
        _launcher = std::make_unique<bvtest::FakeUrlLauncher>();
    }

    void cleanup() {
        // The centre and the backend go first, while the launcher still exists.
        _fx.stop();
        _launcher.reset();
    }

    // The fixture's stop leaves the gateway alive, and the next start replaces it; this drops the
    // one left by the last test.
    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- the sheet

    void aRunningDuplicateOffersItsTask() {
        serveStalled("/f/app.zip", 400000, 100000);
        Pane pane;
        auto first = downloadFile(pane.root, {.name = "app.zip", .url = url("/f/app.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QWidget* sheet = pane.inSheet("downloadSheet");
        QVERIFY(settle(100000));
        // 100000 of 400000 bytes is 25%. In units of 1048576 bytes they are 0.095 and 0.38, shown
        // with one decimal as 0.1 and 0.4.
        QCOMPARE(text(sheet, "sheetStatus"), QString("0.1 MB / 0.4 MB · 25%"));
        QCOMPARE(text(sheet, "sheetTitle"), QString("正在下载"));
        QCOMPARE(text(sheet, "sheetName"), QString("app.zip"));
        // The bar's value is optional, and -1 stands for a bar that has none, so a missing value
        // cannot pass for progress.
        QCOMPARE(sheet->findChild<DownloadBar*>("sheetBar")->value().value_or(-1), 0.25);
        QCOMPARE(labels(buttons(sheet, "sheetAction")), (QStringList{"后台下载", "取消下载"}));

        // Dismissing the sheet leads nowhere; the download goes on.
        pane.nav->pop();
        // The future becomes ready when the sheet is left, not when the download ends; the task is
        // still running here.
        QTRY_VERIFY(first.isReady());
        QCOMPARE(pane.nav->depth(), 1);
        QCOMPARE(center().tasks().first()->status, TaskStatus::Downloading);

        // Same name and same address while the first task runs, so the dialog comes in place of a
        // sheet and no second task is made.
        auto second = downloadFile(pane.root, {.name = "app.zip", .url = url("/f/app.zip")});
        QTRY_VERIFY(pane.inSheet("duplicateDialog"));
        QWidget* dialog = pane.inSheet("duplicateDialog");
        QCOMPARE(text(dialog, "duplicateTitle"), QString("正在下载"));
        QCOMPARE(text(dialog, "duplicateName"), QString("app.zip"));
        QCOMPARE(dialogButtons(dialog), (QStringList{"取消", "查看任务"}));
        tap(dialogButton(dialog, "查看任务"));
        QTRY_VERIFY(second.isReady());
        auto* manager = qobject_cast<DownloadManagerPage*>(pane.nav->top());
        QVERIFY(manager);
        QVERIFY(!manager->embedded());
        QCOMPARE(center().tasks().size(), 1);
    }

    void theDuplicateDialogCanBeLeft() {
        // The stall keeps the first task running for the whole test; a small file would finish and
        // bring up the dialog for completed downloads.
        serveStalled("/f/app.zip", 400000, 1000);
        Pane pane;
        auto first = downloadFile(pane.root, {.name = "app.zip", .url = url("/f/app.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        pane.nav->pop();
        QTRY_VERIFY(first.isReady());
        auto second = downloadFile(pane.root, {.name = "app.zip", .url = url("/f/app.zip")});
        QTRY_VERIFY(pane.inSheet("duplicateDialog"));
        tap(dialogButton(pane.inSheet("duplicateDialog"), "取消"));
        QTRY_VERIFY(second.isReady());
        QCOMPARE(pane.nav->depth(), 1);
        QCOMPARE(center().tasks().size(), 1);

        // The same name from another address is no duplicate.
        serveStalled("/g/app.zip", 400000, 1000);
        auto third = downloadFile(pane.root, {.name = "app.zip", .url = url("/g/app.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QCOMPARE(center().tasks().size(), 2);
    }

    void aFinishedDuplicateCanBeOpenedOrFetchedAgain() {
        serve("/f/tool.zip", 5000);
        Pane pane;
        auto first = downloadFile(pane.root, {.name = "tool.zip", .url = url("/f/tool.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QWidget* sheet = pane.inSheet("downloadSheet");
        QTRY_COMPARE(text(sheet, "sheetTitle"), QString("下载完成"));
        const QString path = QDir(_folder).filePath("tool.zip");
        QCOMPARE(text(sheet, "sheetStatus"), "已保存到：" + path);
        QCOMPARE(sheet->findChild<DownloadBar*>("sheetBar")->value().value_or(-1), 1.0);
        QCOMPARE(labels(buttons(sheet, "sheetAction")), (QStringList{"关闭", "打开目录", "打开文件"}));
        tap(button(sheet, "sheetAction", "打开文件"));
        // Comparing the whole list also proves that nothing was opened before this click, not even
        // when the download finished.
        QCOMPARE(_launcher->localPaths, QStringList{path});
        QVERIFY(!first.isReady());  // the sheet stays open
        tap(button(sheet, "sheetAction", "打开目录"));
        QCOMPARE(_launcher->localPaths.last(), _folder);
        tap(button(sheet, "sheetAction", "关闭"));
        QTRY_VERIFY(first.isReady());
        QCOMPARE(pane.nav->depth(), 1);

        // The finished file is still on disk, so the dialog offers to open it or to fetch it
        // again.
        auto again = downloadFile(pane.root, {.name = "tool.zip", .url = url("/f/tool.zip")});
        QTRY_VERIFY(pane.inSheet("duplicateDialog"));
        QWidget* dialog = pane.inSheet("duplicateDialog");
        QCOMPARE(text(dialog, "duplicateTitle"), QString("已完成"));
        QCOMPARE(dialogButtons(dialog), (QStringList{"取消", "重新下载", "打开已有文件"}));
        tap(dialogButton(dialog, "重新下载"));
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QTRY_COMPARE(text(pane.inSheet("downloadSheet"), "sheetTitle"), QString("下载完成"));
        QCOMPARE(center().tasks().size(), 2);
        const QString copy = center().tasks().first()->path;
        // tool.zip is taken, so the second copy is saved under a name like tool-123.zip, with
        // digits before the extension. The next check makes sure that the first file is still
        // there.
        QVERIFY(QRegularExpression("/tool-\\d+\\.zip$").match(copy).hasMatch());
        QVERIFY(QFile::exists(path));
        pane.nav->pop();
        QTRY_VERIFY(again.isReady());

        auto open = downloadFile(pane.root, {.name = "tool.zip", .url = url("/f/tool.zip")});
        QTRY_VERIFY(pane.inSheet("duplicateDialog"));
        tap(dialogButton(pane.inSheet("duplicateDialog"), "打开已有文件"));
        QTRY_VERIFY(open.isReady());
        // Both finished tasks match the request by name and address. Opening one of them adds no
        // task, so the count stays at two.
        QCOMPARE(_launcher->localPaths.last(), copy);  // the newest of the two
        QCOMPARE(center().tasks().size(), 2);
    }

    void aDeletedFinishedFileStartsAgainAtOnce() {
        serve("/f/tool.zip", 5000);
        Pane pane;
        auto first = downloadFile(pane.root, {.name = "tool.zip", .url = url("/f/tool.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QTRY_COMPARE(center().tasks().first()->status, TaskStatus::Done);
        pane.nav->pop();
        QTRY_VERIFY(first.isReady());
        // Held by pointer because first() will name the new task once the second download starts.
        const DownloadTaskPtr old = center().tasks().first();
        QVERIFY(QFile::remove(old->path));

        auto second = downloadFile(pane.root, {.name = "tool.zip", .url = url("/f/tool.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QVERIFY(!pane.inSheet("duplicateDialog"));
        // Asking for the file again is what finds it missing: the old task turns to failed and
        // stays in the list beside the new one.
        QCOMPARE(old->status, TaskStatus::Failed);
        QCOMPARE(old->error, QString("文件已移动或删除"));
        QCOMPARE(center().tasks().size(), 2);
        QTRY_COMPARE(center().tasks().first()->status, TaskStatus::Done);
    }

    void cancellingTurnsTheSheetToRetry() {
        serveStalled("/f/big.zip", 300000, 50000);
        Pane pane;
        auto run = downloadFile(
            pane.root, {.name = "big.zip",
                        .url = url("/f/big.zip"),
                        .appId = 42,
                        .fallbackUrls = {"", url("/f/big.zip"), url("/m1/big.zip"), url("/m2/big.zip")},
                        .size = 300000,
                        .sourceVersion = "2.1"});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QWidget* sheet = pane.inSheet("downloadSheet");
        const DownloadTaskPtr t = center().tasks().first();
        // The main address comes first, then the fallbacks in their order. The empty entry and the
        // repeat of the main address are dropped, which leaves three of five.
        QCOMPARE(t->urls, (QStringList{url("/f/big.zip"), url("/m1/big.zip"), url("/m2/big.zip")}));
        QCOMPARE(t->expectedSize, 300000);
        QCOMPARE(t->appId, 42);
        QCOMPARE(t->version, QString("2.1"));
        // Cancelling must hit a transfer under way, so the test waits until the server has stopped
        // at 50000 bytes.
        QTRY_COMPARE(t->received, 50000);

        tap(button(sheet, "sheetAction", "取消下载"));
        QTRY_COMPARE(text(sheet, "sheetTitle"), QString("已取消"));
        QCOMPARE(text(sheet, "sheetStatus"), QString("已取消"));
        QCOMPARE(labels(buttons(sheet, "sheetAction")), (QStringList{"关闭", "重试"}));
        // The path's one stalled answer is used up, so this request gets all 300000 bytes, the
        // size the caller announced. The same sheet follows the task through cancel, retry and
        // completion.
        tap(button(sheet, "sheetAction", "重试"));
        QTRY_COMPARE(text(sheet, "sheetTitle"), QString("下载完成"));
        QVERIFY(!run.isReady());
    }

    void aFallbackAddressShowsTheSwitch() {
        _fx.server().serveFile("/gone/app.zip", [] {
            dev::ServedFile s;
            s.status = 404;
            return s;
        }());
        serveStalled("/m/app.zip", 200000, 1000);
        Pane pane;
        auto run = downloadFile(
            pane.root, {.name = "app.zip", .url = url("/gone/app.zip"), .fallbackUrls = {url("/m/app.zip")}});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QVERIFY(settle(1000));
        // Counts from 0 at the main address, so 1 is the first fallback. The 404 alone moved the
        // task there, without a click.
        QCOMPARE(center().tasks().first()->lineIndex, 1);
        QCOMPARE(text(pane.inSheet("downloadSheet"), "sheetTitle"), QString("正在下载 · 已自动换线"));
    }

    void withoutALengthTheBarMoves() {
        dev::ServedFile served;
        served.generated = 20 * 1048576;
        // A chunked answer carries no total length, so the screen cannot work out a share.
        served.chunked = true;
        // 12.5 times 1048576 bytes, out of 20 times as many, which gives the exact "12.5 MB"
        // below. The status then has neither a total nor a percentage.
        served.stallAfter = 13107200;
        _fx.server().serveFile("/f/nolength.bin", served);
        Pane pane;
        auto run = downloadFile(pane.root, {.name = "nolength.bin", .url = url("/f/nolength.bin")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        QWidget* sheet = pane.inSheet("downloadSheet");
        QVERIFY(settle(13107200));
        QCOMPARE(text(sheet, "sheetStatus"), QString("12.5 MB"));
        QVERIFY(sheet->findChild<DownloadBar*>("sheetBar")->isMoving());
    }

    void backgroundLeadsToTheManager() {
        serveStalled("/f/app.zip", 400000, 1000);
        Pane pane;
        auto run = downloadFile(pane.root, {.name = "app.zip", .url = url("/f/app.zip")});
        QTRY_VERIFY(pane.inSheet("downloadSheet"));
        // One click closes the sheet, completes the future and puts the manager on top, while the
        // task goes on downloading.
        tap(button(pane.inSheet("downloadSheet"), "sheetAction", "后台下载"));
        QTRY_VERIFY(run.isReady());
        auto* manager = qobject_cast<DownloadManagerPage*>(pane.nav->top());
        QVERIFY(manager);
        QVERIFY(manager->findChild<TopBar*>()->backButton());
        QCOMPARE(manager->cards().size(), 1);
        QCOMPARE(center().tasks().first()->status, TaskStatus::Downloading);
    }

    // ---------------------------------------------------------------- the manager

    // A paused card shows its bytes; two tasks of one name show their folders and starts.
    void cardsTellTasksApart() {
        DownloadTask paused("1736046727000000", "app.zip", {url("/a.zip")}, 0);
        paused.status = TaskStatus::Paused;
        // 13107200 / 1048576 is 12.5 and 41943040 / 1048576 is 40.0, the two figures expected on
        // the card.
        paused.received = 13107200;
        paused.total = 41943040;
        paused.path = "/tmp/一/app.zip";
        DownloadTask done("1736046790000000", "app.zip", {url("/b.zip")}, 0);
        done.status = TaskStatus::Done;
        done.path = "/tmp/二/app.zip";
        DownloadTask other("1736046800000000", "other.zip", {url("/c.zip")}, 0);
        other.status = TaskStatus::Paused;
        other.received = 1048576;
        storeRecords({paused, done, other});
        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        QCOMPARE(page->cards().size(), 3);
        // Asks the page for its cards on each call, so it never holds on to one that has been
        // replaced.
        const auto detail = [page](int i) { return text(page->cards().at(i), "taskDetail"); };
        QVERIFY(detail(0).startsWith("已下载 12.5 MB / 40.0 MB · "));
        QVERIFY(detail(0).contains(QDir::toNativeSeparators("/tmp/一")));
        QVERIFY(detail(1).contains(QDir::toNativeSeparators("/tmp/二")));
        QVERIFY(detail(0).contains("开始于") && detail(1).contains("开始于"));
        QVERIFY(detail(0) != detail(1));
        // No other task has this name, so neither folder nor start is shown; the record has no
        // total either, so the bytes stand alone.
        QCOMPARE(detail(2), QString("已下载 1.0 MB"));
    }

    void filtersShowTheirTasksOrTheEmptyText() {
        DownloadTask paused("1", "p.zip", {url("/p.zip")}, 0);
        paused.status = TaskStatus::Paused;
        DownloadTask failed("2", "f.zip", {url("/f.zip")}, 0);
        failed.status = TaskStatus::Failed;
        failed.error = "链接失效或无访问权限，请更换来源";
        DownloadTask cancelled("3", "c.zip", {url("/c.zip")}, 0);
        cancelled.status = TaskStatus::Cancelled;
        storeRecords({paused, failed, cancelled});

        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        // True marks the page as embedded, which leaves out the back button; the page built with
        // false in aRestoredDownloadResumesFromItsCard has one.
        QVERIFY(!page->findChild<TopBar*>()->backButton());
        QCOMPARE(text(page, "topBarTitle"), QString("下载管理"));
        const QList<PickChip*> chips = page->findChildren<PickChip*>("managerFilter");
        QStringList chipLabels;
        for (PickChip* c : chips) chipLabels << c->labelWidget()->text();
        QCOMPARE(chipLabels, (QStringList{"全部", "进行中", "已完成", "异常"}));
        QVERIFY(chips.at(0)->isSelected());
        QCOMPARE(page->cards().size(), 3);

        tap(chips.at(2));
        QCOMPARE(page->filter(), ManagerFilter::Done);
        QVERIFY(chips.at(2)->isSelected() && !chips.at(0)->isSelected());
        QVERIFY(page->cards().isEmpty());
        // Waited for, because the empty text may become visible later than the cards go.
        QTRY_VERIFY(page->findChild<QWidget*>("managerEmpty")->isVisible());
        QCOMPARE(text(page, "managerEmpty"), QString("还没有下载记录"));

        tap(chips.at(3));
        // Failed and cancelled tasks share this filter, in the order in which they were stored.
        QCOMPARE(page->cards().size(), 2);
        QCOMPARE(text(page->cards().at(0), "taskName"), QString("f.zip"));
        QCOMPARE(text(page->cards().at(0), "taskError"), QString("链接失效或无访问权限，请更换来源"));
        QCOMPARE(labels(buttons(page->cards().at(0), "taskAction")), QStringList{"重新下载"});
        QCOMPARE(text(page->cards().at(1), "taskState"), QString("已取消"));
        tap(chips.at(1));
        // A paused task counts as in progress, although nothing is being transferred.
        QCOMPARE(page->cards().size(), 1);
        QCOMPARE(text(page->cards().at(0), "taskName"), QString("p.zip"));
    }

    void aRestoredDownloadResumesFromItsCard() {
        serve("/f/setup.zip", 8000);
        DownloadTask rec("1", "setup.zip", {url("/f/setup.zip")}, 0);
        rec.status = TaskStatus::Downloading;  // the program ended while it ran
        storeRecords({rec});

        Pane pane;
        auto* page = new DownloadManagerPage(false);
        pane.nav->push(page, noTransition());
        QVERIFY(page->findChild<TopBar*>()->backButton());
        QCOMPARE(page->cards().size(), 1);
        QWidget* card = page->cards().first();
        // The record said Downloading, but no transfer survives a restart, so it comes back as
        // paused with a note and waits for a click. It held no received bytes, hence the bar at 0.
        QCOMPARE(text(card, "taskState"), QString("已暂停"));
        QCOMPARE(text(card, "taskError"), QString("上次下载中断，可点击继续"));
        QCOMPARE(card->findChild<DownloadBar*>("taskBar")->value().value_or(-1), 0.0);
        QCOMPARE(labels(buttons(card, "taskAction")), QStringList{"继续下载"});
        QVERIFY(card->findChild<QWidget*>("taskRemove")->isVisibleTo(card));

        tap(button(card, "taskAction", "继续下载"));
        // The same card pointer is read before and after, so the test relies on the card being
        // updated in place while its task moves on.
        QTRY_COMPARE(text(card, "taskState"), QString("已完成"));
        QVERIFY(!card->findChild<ElidedLabel*>("taskError")->isVisibleTo(card));
        QCOMPARE(card->findChild<DownloadBar*>("taskBar")->value().value_or(-1), 1.0);
        QCOMPARE(labels(buttons(card, "taskAction")), (QStringList{"打开文件", "打开目录"}));
        tap(button(card, "taskAction", "打开文件"));
        QCOMPARE(_launcher->localPaths, QStringList{QDir(_folder).filePath("setup.zip")});

        // Removing a finished task keeps its file.
        tap(card->findChild<QWidget*>("taskRemove"));
        QTRY_VERIFY(page->cards().isEmpty());
        QVERIFY(center().tasks().isEmpty());
        QVERIFY(QFile::exists(QDir(_folder).filePath("setup.zip")));
    }

    void aRunningCardPausesAndIsRemovedWithItsPart() {
        serveStalled("/f/movie.zip", 400000, 100000);
        // Started on the centre before the page exists: the manager has to pick up a task that is
        // already running.
        const DownloadTaskPtr t = center().start({url("/f/movie.zip")}, "movie.zip");
        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        QWidget* card = page->cards().first();
        QVERIFY(settle(100000));
        QCOMPARE(text(card, "taskState"), QString("25%"));
        QCOMPARE(labels(buttons(card, "taskAction")), (QStringList{"暂停", "取消任务"}));
        // While the task runs the remove button may be hidden or not built at all; both are
        // accepted. That is also why the test waits for it after the pause.
        QVERIFY(!card->findChild<QWidget*>("taskRemove") ||
                !card->findChild<QWidget*>("taskRemove")->isVisibleTo(card));

        tap(button(card, "taskAction", "暂停"));
        QTRY_COMPARE(text(card, "taskState"), QString("已暂停"));
        QCOMPARE(card->findChild<DownloadBar*>("taskBar")->value().value_or(-1), 0.0);
        // Read before the removal. The shared pointer keeps the task itself usable after it leaves
        // the list.
        const QString part = t->partial;
        QVERIFY(QFile::exists(part));
        QTRY_VERIFY(card->findChild<QWidget*>("taskRemove"));
        tap(card->findChild<QWidget*>("taskRemove"));
        QTRY_VERIFY(page->cards().isEmpty());
        // A paused task takes its partial file with it, whereas removing a finished one keeps the
        // file, as aRestoredDownloadResumesFromItsCard checks.
        QVERIFY(!QFile::exists(part));
    }

    void cancellingFromTheCard() {
        serveStalled("/f/movie.zip", 400000, 1000);
        center().start({url("/f/movie.zip")}, "movie.zip");
        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        QWidget* card = page->cards().first();
        // The card may first show the task in a state without this button, so the click has to
        // wait for it.
        QTRY_VERIFY(button(card, "taskAction", "取消任务"));
        tap(button(card, "taskAction", "取消任务"));
        QTRY_COMPARE(text(card, "taskState"), QString("已取消"));
        QCOMPARE(labels(buttons(card, "taskAction")), QStringList{"重新下载"});
    }

    void finishedFilesGoneOutsideShowAsFailed() {
        const QString kept = writeFile("kept.zip");
        const QString gone = writeFile("gone.zip");
        DownloadTask a("1", "kept.zip", {url("/kept.zip")}, 0);
        a.status = TaskStatus::Done;
        a.path = kept;
        DownloadTask b("2", "gone.zip", {url("/gone.zip")}, 0);
        b.status = TaskStatus::Done;
        b.path = gone;
        storeRecords({a, b});
        // Removed after the records are stored and before the page opens, so the stored status
        // still says Done when the manager first looks.
        QVERIFY(QFile::remove(gone));

        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        // After the first frame.
        QTRY_COMPARE(text(page->cards().at(1), "taskState"), QString("下载失败"));
        QCOMPARE(text(page->cards().at(0), "taskState"), QString("已完成"));

        QVERIFY(QFile::remove(kept));
        // Deleting the file changes nothing by itself; the card keeps its old state until
        // something makes the manager look again.
        QCOMPARE(text(page->cards().at(0), "taskState"), QString("已完成"));
        // Stands in for the user coming back from another program. The next lines compare without
        // waiting, so the check has to finish within this signal.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QWidget* card = page->cards().at(0);
        QCOMPARE(text(card, "taskState"), QString("下载失败"));
        QCOMPARE(text(card, "taskError"), QString("文件已移动或删除，请重新下载"));
        QCOMPARE(labels(buttons(card, "taskAction")), QStringList{"重新下载"});
        QVERIFY(card->findChild<QWidget*>("taskRemove"));
    }

    void openingAFileThatIsGoneToastsIt() {
        const QString path = writeFile("kept.zip");
        DownloadTask a("1", "kept.zip", {url("/kept.zip")}, 0);
        a.status = TaskStatus::Done;
        a.path = path;
        storeRecords({a});
        Pane pane;
        auto* page = new DownloadManagerPage(true);
        pane.nav->push(page, noTransition());
        QWidget* card = page->cards().first();
        QVERIFY(QFile::remove(path));
        // Nothing waits between the removal and the click, so the card still offers to open the
        // file, and it is the click that finds it gone.
        tap(button(card, "taskAction", "打开文件"));
        QTRY_COMPARE(pane.toasts, QStringList{"文件已移动或删除，请重新下载"});
        QCOMPARE(text(card, "taskState"), QString("下载失败"));
        // The missing file is noticed before the launcher is called, so no path reaches it.
        QVERIFY(_launcher->localPaths.isEmpty());
    }
};

QTEST_MAIN(TestDownloadScreens)
#include "test_download_screens.moc"
