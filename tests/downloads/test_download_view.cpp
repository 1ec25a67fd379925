/*
 * Checks what the download sheet, the manager's cards and the duplicate dialog show for a task,
 * without building any widget. The functions under test take a task or a status and return texts,
 * a progress value and a list of actions, so each test sets the fields of a task and compares what
 * comes back. Progress is an optional number: no value means a moving bar, written as -1 in the
 * tables. Other tests cover the search for duplicates, the order of addresses, and finished files
 * that are gone from disk, where the tasks themselves are changed.
 */
#include "downloads/download_view.h"

#include "support/support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using S = TaskStatus;

// Builds a shared task with no expected size. The id is just the current time, so the tests below
// tell tasks apart by pointer or by place in the list.
DownloadTaskPtr task(const QString& name, QStringList urls, S status) {
    auto t = std::make_shared<DownloadTask>(QString::number(nowMicros()), name, std::move(urls), 0);
    t->status = status;
    return t;
}

QStringList sheetLabels(const QList<SheetAction>& actions) {
    QStringList out;
    for (const SheetAction a : actions) out << sheetActionLabel(a);
    return out;
}

// Makes a row of card buttons comparable as texts. Remove is written as "bin" without asking
// cardActionLabel for a label.
QStringList cardLabels(const QList<CardAction>& actions) {
    QStringList out;
    for (const CardAction a : actions) out << (a == CardAction::Remove ? "bin" : cardActionLabel(a));
    return out;
}

}  // namespace

class TestDownloadView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, before the first test of the class.
    void initTestCase() { bvtest::initTestEnvironment(); }

    // Statuses are stored as int and cast back in sheetPerState. The buttons are compared in
    // order, so a row also pins their sequence.
    void sheetPerState_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<double>("bar");  // -1 = moving
        QTest::addColumn<QStringList>("buttons");
        const QStringList running{"后台下载", "取消下载"};
        QTest::newRow("running") << int(S::Downloading) << 0 << qint64(3 * 1048576) << qint64(12 * 1048576)
                                 << ""
                                 << "正在下载"
                                 << ""
                                 << "3.0 MB / 12.0 MB · 25%" << 0.25 << running;
        // A line index above 0 adds the note about switching lines to the title while running.
        // With nothing received the bar moves although the total is known, and 5000 bytes round to
        // 0.0 MB.
        QTest::newRow("switched line") << int(S::Downloading) << 1 << qint64(0) << qint64(5000) << ""
                                       << "正在下载 · 已自动换线"
                                       << ""
                                       << "0.0 MB / 0.0 MB · 0%" << -1.0 << running;
        // Without a total there is no percentage and no second size, only what has arrived:
        // 13107200 / 1048576 = 12.5 MB.
        QTest::newRow("no length") << int(S::Downloading) << 0 << qint64(13107200) << qint64(0) << ""
                                   << "正在下载"
                                   << ""
                                   << "12.5 MB" << -1.0 << running;
        // The sheet makes no difference between paused and running in title and buttons; only the
        // speed line goes away, as a later test shows.
        QTest::newRow("paused like running") << int(S::Paused) << 0 << qint64(524288) << qint64(1048576) << ""
                                             << "正在下载"
                                             << ""
                                             << "0.5 MB / 1.0 MB · 50%" << 0.5 << running;
        // A cancelled task keeps its bar where it stopped, 10 / 100 = 0.1, while title, error line
        // and status line all carry the same word.
        QTest::newRow("cancelled") << int(S::Cancelled) << 0 << qint64(10) << qint64(100) << ""
                                   << "已取消"
                                   << "已取消"
                                   << "已取消" << 0.1 << QStringList{"关闭", "重试"};
        // The task's own error fills both the error line and the status line, but the title stays
        // general. Line index 2 adds no note here, since the download is no longer running.
        QTest::newRow("failed") << int(S::Failed) << 2 << qint64(0) << qint64(100)
                                << "链接失效或无访问权限，请更换来源"
                                << "下载失败"
                                << "链接失效或无访问权限，请更换来源"
                                << "链接失效或无访问权限，请更换来源" << 0.0 << QStringList{"关闭", "重试"};
        // With an empty error the general failure text steps in, so neither line is left blank.
        QTest::newRow("failed without a text") << int(S::Failed) << 0 << qint64(0) << qint64(0) << ""
                                               << "下载失败"
                                               << "下载失败"
                                               << "下载失败" << 0.0 << QStringList{"关闭", "重试"};
        // A stopped task without a length gets an empty bar, not a moving one, which would look
        // like work still going on.
        QTest::newRow("cancelled without a length")
            << int(S::Cancelled) << 0 << qint64(4096) << qint64(0) << ""
            << "已取消"
            << "已取消"
            << "已取消" << 0.0 << QStringList{"关闭", "重试"};
        QTest::newRow("done") << int(S::Done) << 1 << qint64(100) << qint64(100) << ""
                              << "下载完成"
                              << ""
                              << "已保存到：/d/app.zip" << 1.0 << QStringList{"关闭", "打开目录", "打开文件"};
    }
    void sheetPerState() {
        QFETCH(int, status);
        QFETCH(int, lineIndex);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, error);
        QFETCH(QString, title);
        QFETCH(QString, errorLine);
        QFETCH(QString, statusLine);
        QFETCH(double, bar);
        QFETCH(QStringList, buttons);
        DownloadTask t("1", "app.zip", {"https://a/app.zip"}, 0);
        t.status = S(status);
        t.lineIndex = lineIndex;
        t.received = received;
        t.total = total;
        t.error = error;
        // Only the finished row expects a path in its status line, so the other states are tested
        // with no path set.
        if (t.status == S::Done) t.path = "/d/app.zip";
        const SheetView v = sheetView(t);
        QCOMPARE(v.title, title);
        QCOMPARE(v.errorLine, errorLine);
        QCOMPARE(v.statusLine, statusLine);
        // Maps a missing progress value to the -1 used in the table; a real fraction is never
        // negative in these rows.
        QCOMPARE(v.progress.value_or(-1.0), bar);
        QCOMPARE(sheetLabels(v.actions), buttons);
    }

    void theSheetShowsTheSpeedLineWhileItRuns() {
        DownloadTask t("1", "a", {"u"}, 0);
        t.status = S::Downloading;
        t.speed = 2097152;
        // The 100 bytes already received are added to the total, so exactly 150000000 remain: 71
        // whole seconds at this speed.
        t.total = 150000000 + 100;
        t.received = 100;
        QCOMPARE(sheetView(t).rate, QString("2.00 MB/s · 约 1分11秒"));
        t.status = S::Paused;
        // The speed is still set on the task; the status alone must hide the line.
        QCOMPARE(sheetView(t).rate, QString());
    }

    void statusLabels() {
        QCOMPARE(taskStatusLabel(S::Done), QString("已完成"));
        QCOMPARE(taskStatusLabel(S::Failed), QString("下载失败"));
        QCOMPARE(taskStatusLabel(S::Cancelled), QString("已取消"));
        QCOMPARE(taskStatusLabel(S::Paused), QString("已暂停"));
        QCOMPARE(taskStatusLabel(S::Downloading), QString("正在下载"));
        // Waiting shares its label with downloading, so the text can't be used to tell these two
        // apart.
        QCOMPARE(taskStatusLabel(S::Waiting), QString("正在下载"));
    }

    void duplicatesAreTheSameFileFromTheSameAddress() {
        const QString url = "https://a/app.zip";
        const QList<DownloadTaskPtr> tasks = {
            task("app.zip", {url}, S::Failed),
            task("app.zip", {url}, S::Cancelled),
            task("app.zip", {"https://b/app.zip"}, S::Done),
            task("other.zip", {url}, S::Done),
            task("app.zip", {"https://m/x", url}, S::Paused),
            task("app.zip", {url}, S::Done),
        };
        // The first two tasks match but failed or were cancelled, the third has another address
        // and the fourth another name. The fifth matches through its second address, and it wins
        // over the finished sixth because it comes first.
        QCOMPARE(findDuplicate(tasks, "app.zip", url), tasks.at(4));
        QCOMPARE(findDuplicate(tasks, "app.zip", "https://c/app.zip"), DownloadTaskPtr());
        QCOMPARE(findDuplicate(tasks.mid(0, 2), "app.zip", url), DownloadTaskPtr());
        // A waiting task does not count as a duplicate, even with the same name and address.
        QCOMPARE(findDuplicate({task("app.zip", {url}, S::Waiting)}, "app.zip", url), DownloadTaskPtr());
        QCOMPARE(findDuplicate({task("app.zip", {url}, S::Downloading)}, "app.zip", url)->status,
                 S::Downloading);
    }

    void duplicateDialogs() {
        DownloadTask t("1", "a", {"u"}, 0);
        t.status = S::Downloading;
        DuplicateDialog d = duplicateDialog(t);
        QCOMPARE(d.title, QString("正在下载"));
        QCOMPARE(d.buttons, (QList<DuplicateChoice>{DuplicateChoice::Cancel, DuplicateChoice::Show}));
        QCOMPARE(d.showLabel, QString("查看任务"));
        t.status = S::Paused;
        QCOMPARE(duplicateDialog(t).title, QString("已暂停"));
        t.status = S::Done;
        d = duplicateDialog(t);
        QCOMPARE(d.title, QString("已完成"));
        // Only a finished task offers to download again. The order of the buttons is part of the
        // check, and the last one now opens the file where it led to the task before.
        QCOMPARE(d.buttons, (QList<DuplicateChoice>{DuplicateChoice::Cancel, DuplicateChoice::Again,
                                                    DuplicateChoice::Show}));
        QCOMPARE(d.showLabel, QString("打开已有文件"));
    }

    void addressesArePrimaryThenTheOtherFallbacks() {
        // The primary address leads, empty fallbacks and a repeat of the primary are dropped, and
        // the rest keep their order.
        QCOMPARE(downloadAddresses("https://p", {"", "https://p", "https://b", "", "https://c"}),
                 (QStringList{"https://p", "https://b", "https://c"}));
        QCOMPARE(downloadAddresses("https://p", {}), QStringList{"https://p"});
    }

    void finishedFilesThatAreGoneTurnFailed() {
        QTemporaryDir dir;
        const QString kept = dir.filePath("kept.zip");
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file stays empty on purpose: it only has to exist for its task to remain finished.
        f.close();
        const QList<DownloadTaskPtr> tasks = {task("a.zip", {"u"}, S::Done), task("a.zip", {"u"}, S::Done),
                                              task("b.zip", {"u"}, S::Done), task("a.zip", {"u"}, S::Paused)};
        tasks[0]->path = dir.filePath("gone.zip");
        tasks[1]->path = kept;
        // The list holds shared pointers, so the call changes the tasks themselves. It returns
        // true when it has changed at least one.
        QVERIFY(markMissingFinished(tasks, "a.zip"));
        QCOMPARE(tasks[0]->status, S::Failed);
        QCOMPARE(tasks[0]->error, QString("文件已移动或删除"));
        QCOMPARE(tasks[1]->status, S::Done);
        QCOMPARE(tasks[2]->status, S::Done);  // another name, not looked at
        QCOMPARE(tasks[3]->status, S::Paused);
        // The task without a file is now failed and no longer looked at, so a second pass finds
        // nothing to change and returns false.
        QVERIFY(!markMissingFinished(tasks, "a.zip"));
    }

    void managerFilters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("全部") << int(ManagerFilter::All)
                              << QList<int>{int(S::Waiting),   int(S::Downloading), int(S::Paused),
                                            int(S::Cancelled), int(S::Failed),      int(S::Done)};
        // A waiting task shows up under the first filter only, although its label is the same as
        // that of a running one.
        QTest::newRow("进行中") << int(ManagerFilter::Running)
                                << QList<int>{int(S::Downloading), int(S::Paused)};
        QTest::newRow("已完成") << int(ManagerFilter::Done) << QList<int>{int(S::Done)};
        QTest::newRow("异常") << int(ManagerFilter::Trouble) << QList<int>{int(S::Cancelled), int(S::Failed)};
    }
    void managerFilters() {
        QFETCH(int, filter);
        QFETCH(QList<int>, shown);
        QList<int> passed;
        // Walks the statuses by number. The row for all tasks also pins the enum's order, because
        // a status added or moved between Waiting and Done changes the list.
        for (int s = int(S::Waiting); s <= int(S::Done); ++s)
            if (passesFilter(ManagerFilter(filter), S(s))) passed << s;
        QCOMPARE(passed, shown);
    }

    void filterChipsInOrder() {
        QStringList labels;
        // The leading :: is needed because the test slot of the same name would otherwise be found
        // first inside the class.
        for (const ManagerFilter f : ::managerFilters()) labels << managerFilterLabel(f);
        QCOMPARE(labels, (QStringList{"全部", "进行中", "已完成", "异常"}));
    }

    void cardsPerStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("waiting") << int(S::Waiting) << "正在下载" << 0.0 << QStringList{"bin"};
        // The one status without a bin: a running task has to be paused or cancelled first.
        QTest::newRow("downloading") << int(S::Downloading) << "40%" << 0.4
                                     << QStringList{"暂停", "取消任务"};
        QTest::newRow("paused") << int(S::Paused) << "已暂停" << 0.0 << QStringList{"继续下载", "bin"};
        QTest::newRow("failed") << int(S::Failed) << "下载失败" << 0.0 << QStringList{"重新下载", "bin"};
        QTest::newRow("cancelled") << int(S::Cancelled) << "已取消" << 0.0 << QStringList{"重新下载", "bin"};
        QTest::newRow("done") << int(S::Done) << "已完成" << 1.0
                              << QStringList{"打开文件", "打开目录", "bin"};
    }
    void cardsPerStatus() {
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(double, bar);
        QFETCH(QStringList, buttons);
        DownloadTask t("1", "a", {"u"}, 0);
        t.status = S(status);
        // Every row has 40 of 100 bytes, yet only the downloading card shows 40%. Paused, failed
        // and cancelled cards get a bar of 0, unlike the sheet, which keeps the fraction.
        t.received = 40;
        t.total = 100;
        QCOMPARE(cardStatusText(t), state);
        QCOMPARE(cardProgress(t).value_or(-1.0), bar);
        QCOMPARE(cardLabels(cardActions(t.status)), buttons);
    }

    // Paused cards tell what they hold; tasks sharing a name tell their folder and start.
    void cardDetails_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("detail");
        // The id used in cardDetails is 1736046727123456 microseconds, and this is the same moment
        // in milliseconds. Both sides format it in local time, so the test holds in any time zone.
        const QString start = QDateTime::fromMSecsSinceEpoch(1736046727123).toString("M月d日 HH:mm:ss");
        const QString folder = QDir::toNativeSeparators("/home/u/下载");
        QTest::newRow("paused") << int(S::Paused) << qint64(41943040) << false << "已下载 12.5 MB / 40.0 MB";
        QTest::newRow("paused, no length") << int(S::Paused) << qint64(0) << false << "已下载 12.5 MB";
        QTest::newRow("running") << int(S::Downloading) << qint64(41943040) << false << "";
        QTest::newRow("done") << int(S::Done) << qint64(41943040) << false << "";
        // A finished card normally has no detail; folder and start appear only because another
        // task has the same name.
        QTest::newRow("done, name shared")
            << int(S::Done) << qint64(41943040) << true << folder + " · 开始于 " + start;
        // The parts keep a fixed order: amount held, folder, start.
        QTest::newRow("paused, name shared") << int(S::Paused) << qint64(41943040) << true
                                             << "已下载 12.5 MB / 40.0 MB · " + folder + " · 开始于 " + start;
    }
    void cardDetails() {
        QFETCH(int, status);
        QFETCH(qint64, total);
        QFETCH(bool, shared);
        QFETCH(QString, detail);
        // The start shown on the card comes from the id, so the id must be a time in microseconds
        // here and not a short number as in other tests.
        DownloadTask t("1736046727123456", "app.zip", {"u"}, 0);
        t.status = S(status);
        t.received = 13107200;
        t.total = total;
        t.path = "/home/u/下载/app.zip";
        QCOMPARE(cardDetailText(t, shared), detail);
        // Before its file has a place only the start tells it apart.
        t.path.clear();
        t.status = S::Waiting;
        QCOMPARE(cardDetailText(t, true),
                 "开始于 " + QDateTime::fromMSecsSinceEpoch(1736046727123).toString("M月d日 HH:mm:ss"));
    }

    void runningCardWithoutALength() {
        DownloadTask t("1", "a", {"u"}, 0);
        t.status = S::Downloading;
        t.received = 5000;
        // Without a total the text falls back to 0% and does not divide by zero, while the bar has
        // no value and moves.
        QCOMPARE(cardStatusText(t), QString("0%"));
        QVERIFY(!cardProgress(t).has_value());
        t.total = 200000;
        t.received = 0;
        QVERIFY(!cardProgress(t).has_value());  // nothing yet: the moving bar
    }

    void percentRoundsHalvesUp() {
        // 1 / 8 is 12.5%, a tie that goes up to 13, while 99.4% goes down to 99.
        QCOMPARE(percentText(1, 8), QString("13%"));  // 12.5
        QCOMPARE(percentText(994, 1000), QString("99%"));
        QCOMPARE(megabytes(13107200), QString("12.5 MB"));
    }
};

// Starts a GUI-capable application object where the task tests make do with a core one.
QTEST_MAIN(TestDownloadView)
#include "test_download_view.moc"
