#pragma once

#include "downloads/download_task.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the progress sheet and the download manager show of a task, and the checks that
// `downloadFile` makes before it starts one.

// "已完成", "下载失败", "已取消", "已暂停", else "正在下载".
QString taskStatusLabel(TaskStatus status);

// Sizes of the progress texts: bytes / 1048576 with one decimal and " MB".
QString megabytes(qint64 bytes);
// received / total × 100, no decimals; "0%" when no total is known.
QString percentText(qint64 received, qint64 total);
// The bar's fraction: none for a moving bar without a value.
std::optional<double> progressFraction(qint64 received, qint64 total);

// Finished tasks of `name` whose file is gone turn failed; true when one did.
bool markMissingFinished(const QList<DownloadTaskPtr>& tasks, const QString& name);
// The first task of `name` whose addresses hold `url` and that is done, paused or running.
DownloadTaskPtr findDuplicate(const QList<DownloadTaskPtr>& tasks, const QString& name, const QString& url);
// `url`, then every fallback that is not empty and not `url`, in order.
QStringList downloadAddresses(const QString& url, const QStringList& fallbacks);

// The duplicate dialog: its title and buttons, left to right.
enum class DuplicateChoice { Cancel, Again, Show };
struct DuplicateDialog {
    QString title;
    QList<DuplicateChoice> buttons;
    QString showLabel;  // "打开已有文件" or "查看任务"
};
DuplicateDialog duplicateDialog(const DownloadTask& duplicate);

// The progress sheet of one task at one moment.
enum class SheetAction { Background, Close, OpenFolder, OpenFile, Cancel, Retry };
struct SheetView {
    QString title;
    QString errorLine;   // "" when none
    QString statusLine;  // the error line, the saved path or the sizes
    bool finished = false;
    std::optional<double> progress;  // none: a moving bar
    QString rate;
    QList<SheetAction> actions;
};
SheetView sheetView(const DownloadTask& task);
QString sheetActionLabel(SheetAction action);

// The manager's filter chips, in their order.
enum class ManagerFilter { All, Running, Done, Trouble };
const QList<ManagerFilter>& managerFilters();
QString managerFilterLabel(ManagerFilter filter);
bool passesFilter(ManagerFilter filter, TaskStatus status);

// A manager card's buttons for a status, left to right; Remove is the rubbish bin.
enum class CardAction { OpenFile, OpenFolder, Resume, Again, Pause, Cancel, Remove };
QList<CardAction> cardActions(TaskStatus status);
QString cardActionLabel(CardAction action);
// The status text at the right of a card: the percentage while downloading, else the label.
QString cardStatusText(const DownloadTask& task);
// The card's line under the name: for a paused task what it holds so far ("已下载 12.5 MB /
// 40.0 MB"); when another task has the same name, also its folder and when it was started
// ("开始于 1月5日 03:12:07"), so the two can be told apart. "" when there is nothing to say.
QString cardDetailText(const DownloadTask& task, bool nameShared);
// The card's bar: the fraction (none: moving) while downloading, full when done, else empty.
std::optional<double> cardProgress(const DownloadTask& task);
