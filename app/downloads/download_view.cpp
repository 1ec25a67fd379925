/*
 * Turns a task's state into what the screens show: texts, bar fractions and button lists, computed
 * afresh from the arguments on each call. The sheet and the cards build on the same helpers for
 * labels, sizes and fractions, so a status or size reads alike in both. The list checks look at
 * the tasks themselves: markMissingFinished is the one function here that writes to a task, and
 * running it before findDuplicate keeps a finished task whose file is gone from counting as a
 * duplicate.
 */
#include "downloads/download_view.h"

#include "core/fmt.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

// The switch names every status and has no default, so a compiler can warn when a new one is
// added. Waiting and Downloading leave it to share the label at the end.
QString taskStatusLabel(TaskStatus status) {
    switch (status) {
        case TaskStatus::Done:
            return QStringLiteral("已完成");
        case TaskStatus::Failed:
            return QStringLiteral("下载失败");
        case TaskStatus::Cancelled:
            return QStringLiteral("已取消");
        case TaskStatus::Paused:
            return QStringLiteral("已暂停");
        case TaskStatus::Waiting:
        case TaskStatus::Downloading:
            break;
    }
    return QStringLiteral("正在下载");
}

// Divides as double, so fractions survive: 13107200 bytes give "12.5 MB".
QString megabytes(qint64 bytes) {
    return fmt::fixed1(double(bytes) / 1048576.0) + QStringLiteral(" MB");
}

QString percentText(qint64 received, qint64 total) {
    // Zero or a negative total means the size is unknown; returning here also avoids dividing by
    // zero.
    if (total < 1) return QStringLiteral("0%");
    // Rounds to the nearest whole number, so 1 of 3 gives "33%" and 999 of 1000 already gives
    // "100%". Nothing is clamped here: received above total reads as more than 100%.
    return QString::number(std::llround(double(received) / double(total) * 100.0)) + QLatin1Char('%');
}

// Besides an unknown total, a task that has received nothing yet also gives none, so its bar moves
// until the first bytes are counted. Unlike percentText this clamps at the top: 50 of 200 gives
// 0.25, 210 of 200 gives 1.0.
std::optional<double> progressFraction(qint64 received, qint64 total) {
    if (total < 1) return std::nullopt;
    const double f = double(received) / double(total);
    if (f <= 0) return std::nullopt;
    return std::min(f, 1.0);
}

// Changes the shared tasks in place and leaves saving to the caller, which can go by the returned
// flag. It does not stop at the first hit, so several finished tasks of one name can turn failed
// in one call.
bool markMissingFinished(const QList<DownloadTaskPtr>& tasks, const QString& name) {
    bool changed = false;
    for (const DownloadTaskPtr& t : tasks) {
        if (t->name != name || t->status != TaskStatus::Done) continue;
        // An empty path counts as missing, just like a path where nothing exists any more.
        if (!t->path.isEmpty() && QFileInfo::exists(t->path)) continue;
        t->status = TaskStatus::Failed;
        t->error = QStringLiteral("文件已移动或删除");
        changed = true;
    }
    return changed;
}

// Both name and address must match; the same file name from another address is a separate
// download. The address may stand anywhere in the task's list, fallbacks included.
DownloadTaskPtr findDuplicate(const QList<DownloadTaskPtr>& tasks, const QString& name, const QString& url) {
    for (const DownloadTaskPtr& t : tasks) {
        if (t->name != name || !t->urls.contains(url)) continue;
        // Waiting, Failed and Cancelled tasks are passed over, and the search goes on to later
        // entries. Null is returned when nothing fits.
        if (t->status == TaskStatus::Done || t->status == TaskStatus::Paused ||
            t->status == TaskStatus::Downloading)
            return t;
    }
    return nullptr;
}

// The main address stays first. Repeats among the fallbacks themselves are kept: "a" with
// fallbacks "", "a", "b", "b" gives a, b, b.
QStringList downloadAddresses(const QString& url, const QStringList& fallbacks) {
    QStringList out{url};
    for (const QString& f : fallbacks)
        if (!f.isEmpty() && f != url) out << f;
    return out;
}

DuplicateDialog duplicateDialog(const DownloadTask& duplicate) {
    const bool done = duplicate.status == TaskStatus::Done;
    // Buttons are appended in display order: a finished task gets Cancel, Again, Show, any other
    // gets Cancel, Show. Again is held back for finished tasks, since a paused or running one can
    // still go on.
    DuplicateDialog d{taskStatusLabel(duplicate.status), {DuplicateChoice::Cancel}, {}};
    if (done) d.buttons << DuplicateChoice::Again;
    d.buttons << DuplicateChoice::Show;
    d.showLabel = done ? QStringLiteral("打开已有文件") : QStringLiteral("查看任务");
    return d;
}

// Fills the view from one reading of the task and keeps no link to it, so the caller has to build
// a new view when the task changes. The error line is settled first because the bar, status line
// and buttons depend on it.
SheetView sheetView(const DownloadTask& task) {
    SheetView v;
    v.finished = task.status == TaskStatus::Done;
    if (task.status == TaskStatus::Cancelled) {
        v.errorLine = QStringLiteral("已取消");
    } else if (task.status == TaskStatus::Failed) {
        // A failure always says something; a record restored without its text still does.
        v.errorLine = task.error.isEmpty() ? taskStatusLabel(task.status) : task.error;
    }
    // Stands for Cancelled or Failed. It holds because both branches above leave a non-empty text,
    // even for a failure stored without one.
    const bool inError = !v.errorLine.isEmpty();

    // The running title also covers Paused and Waiting. It gains its suffix from lineIndex 1
    // upwards, that is, once the task has left its first address.
    if (task.status == TaskStatus::Cancelled)
        v.title = QStringLiteral("已取消");
    else if (task.status == TaskStatus::Failed)
        v.title = taskStatusLabel(task.status);
    else if (v.finished)
        v.title = QStringLiteral("下载完成");
    else
        v.title =
            QStringLiteral("正在下载") + (task.lineIndex >= 1 ? QStringLiteral(" · 已自动换线") : QString());

    // A finished task is full whatever its counters say, so a file whose total was never known
    // still ends with a full bar.
    v.progress = v.finished ? std::optional<double>(1.0) : progressFraction(task.received, task.total);
    // Nothing is moving any more: a stopped task shows where it stopped, never the moving bar.
    if (inError && !v.progress) v.progress = 0.0;

    // Error comes before finished, and finished before the sizes. With an unknown total just the
    // received amount is shown, because a total and a percentage would mean nothing: "12.5 MB"
    // against "12.5 MB / 50.0 MB · 25%".
    if (inError)
        v.statusLine = v.errorLine;
    else if (v.finished)
        v.statusLine = QStringLiteral("已保存到：") + task.path;
    else if (task.total < 1)
        v.statusLine = megabytes(task.received);
    else
        v.statusLine = megabytes(task.received) + QStringLiteral(" / ") + megabytes(task.total) +
                       QStringLiteral(" · ") + percentText(task.received, task.total);

    v.rate = task.rate();
    // The order of appending is the order of the buttons. A task under way gets Background,
    // Cancel; a finished one Close, OpenFolder, OpenFile; a failed or cancelled one Close, Retry.
    v.actions << (!v.finished && !inError ? SheetAction::Background : SheetAction::Close);
    if (v.finished) v.actions << SheetAction::OpenFolder;
    if (inError)
        v.actions << SheetAction::Retry;
    else
        v.actions << (v.finished ? SheetAction::OpenFile : SheetAction::Cancel);
    return v;
}

QString sheetActionLabel(SheetAction action) {
    switch (action) {
        case SheetAction::Background:
            return QStringLiteral("后台下载");
        case SheetAction::Close:
            return QStringLiteral("关闭");
        case SheetAction::OpenFolder:
            return QStringLiteral("打开目录");
        case SheetAction::OpenFile:
            return QStringLiteral("打开文件");
        case SheetAction::Cancel:
            return QStringLiteral("取消下载");
        case SheetAction::Retry:
            break;
    }
    return QStringLiteral("重试");
}

const QList<ManagerFilter>& managerFilters() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const QList<ManagerFilter> all{ManagerFilter::All, ManagerFilter::Running, ManagerFilter::Done,
                                          ManagerFilter::Trouble};
    return all;
}

QString managerFilterLabel(ManagerFilter filter) {
    switch (filter) {
        case ManagerFilter::All:
            return QStringLiteral("全部");
        case ManagerFilter::Running:
            return QStringLiteral("进行中");
        case ManagerFilter::Done:
            return QStringLiteral("已完成");
        case ManagerFilter::Trouble:
            break;
    }
    return QStringLiteral("异常");
}

// Paused counts as running here, and cancelled shares the trouble group with failed. A Waiting
// task passes just the All filter.
bool passesFilter(ManagerFilter filter, TaskStatus status) {
    switch (filter) {
        case ManagerFilter::All:
            return true;
        case ManagerFilter::Running:
            return status == TaskStatus::Downloading || status == TaskStatus::Paused;
        case ManagerFilter::Done:
            return status == TaskStatus::Done;
        case ManagerFilter::Trouble:
            break;
    }
    return status == TaskStatus::Failed || status == TaskStatus::Cancelled;
}

QList<CardAction> cardActions(TaskStatus status) {
    QList<CardAction> out;
    switch (status) {
        case TaskStatus::Done:
            out << CardAction::OpenFile << CardAction::OpenFolder;
            break;
        case TaskStatus::Paused:
            out << CardAction::Resume;
            break;
        case TaskStatus::Failed:
        case TaskStatus::Cancelled:
            out << CardAction::Again;
            break;
        case TaskStatus::Downloading:
            // Returns at once instead of breaking, so Remove is not appended: a running task has
            // to be paused or cancelled before its card offers removal. Waiting breaks with an
            // empty list and gets Remove alone.
            return {CardAction::Pause, CardAction::Cancel};
        case TaskStatus::Waiting:
            break;
    }
    out << CardAction::Remove;
    return out;
}

QString cardActionLabel(CardAction action) {
    switch (action) {
        case CardAction::OpenFile:
            return QStringLiteral("打开文件");
        case CardAction::OpenFolder:
            return QStringLiteral("打开目录");
        case CardAction::Resume:
            return QStringLiteral("继续下载");
        case CardAction::Again:
            return QStringLiteral("重新下载");
        case CardAction::Pause:
            return QStringLiteral("暂停");
        case CardAction::Cancel:
            return QStringLiteral("取消任务");
        case CardAction::Remove:
            break;
    }
    // Remove has no text because its button is an icon; the empty string is its intended label.
    return QString();
}

QString cardStatusText(const DownloadTask& task) {
    if (task.status == TaskStatus::Downloading) return percentText(task.received, task.total);
    return taskStatusLabel(task.status);
}

// Collects the parts that apply and joins them at the end, so no separator is left over when one
// is absent.
QString cardDetailText(const DownloadTask& task, bool nameShared) {
    QStringList parts;
    if (task.status == TaskStatus::Paused) {
        QString held = QStringLiteral("已下载 ") + megabytes(task.received);
        if (task.total > 0) held += QStringLiteral(" / ") + megabytes(task.total);
        parts << held;
    }
    if (nameShared) {
        if (!task.path.isEmpty()) parts << QDir::toNativeSeparators(QFileInfo(task.path).absolutePath());
        // The id is the start's time in microseconds since the epoch.
        bool ok = false;
        // An id that is not a positive number simply leaves the start time out. Dividing by 1000
        // turns microseconds into the milliseconds Qt expects: 1700000000123456 becomes
        // 1700000000123.
        const qint64 started = task.id.toLongLong(&ok);
        if (ok && started > 0)
            parts << QStringLiteral("开始于 ") + QDateTime::fromMSecsSinceEpoch(started / 1000)
                                                     .toString(QStringLiteral("M月d日 HH:mm:ss"));
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<double> cardProgress(const DownloadTask& task) {
    if (task.status == TaskStatus::Downloading) return progressFraction(task.received, task.total);
    // A paused card's bar is empty even when bytes are held; cardDetailText tells the amount
    // instead.
    return task.status == TaskStatus::Done ? 1.0 : 0.0;
}
