/*
 * Runs a download from the user's tap to the closing of its progress sheet. A coroutine first
 * looks for an earlier task for the same file and, if there is one, asks in a dialog whether to
 * show it, download again or stop. It then starts the task and opens a sheet that redraws itself
 * from the task at each change the download centre reports. The dialog answers through the value
 * its sheet is closed with, while the progress sheet passes its wish to go to the manager through
 * a shared flag.
 */
#include "downloads/download_sheet.h"

#include "core/theme.h"
#include "downloads/download_center.h"
#include "downloads/download_manager.h"
#include "downloads/download_parts.h"
#include "downloads/download_view.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr QRgb kMainFill = C::kBlue;
constexpr QRgb kErrorText = C::kCoral;
constexpr double kButtonHeight = 40;

PillBtn* button(const QString& label, bool main, std::function<void()> onTap, QWidget* parent) {
    PillBtnArgs args{.label = label, .onTap = std::move(onTap), .height = kButtonHeight};
    if (main) {
        args.color = ColorRef::rgba(kMainFill);
        args.textColor = C::fgOn(QColor::fromRgba(kMainFill));
    }
    return new PillBtn(std::move(args), parent);
}

// Builds the dialog's content for a sheet panel. Each button ends the sheet, and the choice
// travels back as the integer that downloadFile turns into a DuplicateChoice again.
QWidget* buildDuplicateDialog(QWidget* panel, const DuplicateDialog& dialog, const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("duplicateDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);

    auto* title = ui::label(dialog.title, 19, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("duplicateTitle"));
    col->addWidget(title);
    col->addSpacing(10);
    auto* file = ui::label(name, 14, 500, &C::ink2, 3);
    file->setObjectName(QStringLiteral("duplicateName"));
    col->addWidget(file);
    col->addSpacing(18);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    // The handlers hold a guarded pointer, so a tap that arrives after the panel is destroyed does
    // nothing.
    QPointer<QWidget> inside(panel);
    for (const DuplicateChoice choice : dialog.buttons) {
        const auto close = [inside, choice] {
            if (!inside) return;
            // Cancel closes without a value; downloadFile takes an answer that is not valid as the
            // wish to stop.
            if (choice == DuplicateChoice::Cancel)
                closeSheet(inside);
            else
                closeSheet(inside, int(choice));
        };
        // The Show label comes from the dialog's data and is the default; the other two choices
        // replace it with fixed texts.
        QString label = dialog.showLabel;
        if (choice == DuplicateChoice::Cancel) label = QStringLiteral("取消");
        if (choice == DuplicateChoice::Again) label = QStringLiteral("重新下载");
        PillBtn* b = button(label, choice == DuplicateChoice::Show, close, box);
        if (choice == DuplicateChoice::Cancel) {
            b->setColor(&C::bg);
            b->setTextColor(&C::ink2);
            b->setDepth(0);
        }
        row->addWidget(b);
    }
    col->addLayout(row);
    return box;
}

// The progress sheet: it follows the task through the centre's notifications while shown.
class DownloadSheet : public QWidget {
public:
    // The labels, bar and button row must all exist before build runs, since it writes to them
    // unchecked. The file name is set here once; build fills in the rest.
    DownloadSheet(DownloadTaskPtr task, std::function<void()> onBackground, QWidget* panel)
        : _task(std::move(task)), _onBackground(std::move(onBackground)), _panel(panel) {
        setObjectName(QStringLiteral("downloadSheet"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(4, 4, 4, 4);
        col->setSpacing(0);

        _title = ui::label(QString(), 20, 900, &C::ink, 1);
        _title->setObjectName(QStringLiteral("sheetTitle"));
        col->addWidget(_title);
        col->addSpacing(6);
        _name = ui::label(_task->name, 13.5, 500, &C::ink2, 2);
        _name->setObjectName(QStringLiteral("sheetName"));
        col->addWidget(_name);
        col->addSpacing(16);
        _bar = new DownloadBar(this);
        _bar->setObjectName(QStringLiteral("sheetBar"));
        col->addWidget(_bar);
        col->addSpacing(10);
        _status = ui::label(QString(), 13, 600, &C::ink2, 2);
        _status->setObjectName(QStringLiteral("sheetStatus"));
        col->addWidget(_status);
        _rate = ui::label(QString(), 12.5, 600, &C::ink3, 1);
        _rate->setObjectName(QStringLiteral("sheetRate"));
        col->addSpacing(4);
        col->addWidget(_rate);
        col->addSpacing(18);
        _buttons = new ButtonRow(kButtonHeight, QStringLiteral("sheetAction"), QString(), this);
        col->addWidget(_buttons);

        // The centre's signal is not filtered by task, so build also runs for changes elsewhere
        // and has to be cheap to repeat. Having the sheet as context ends the connection with it.
        connect(&DownloadCenter::I(), &DownloadCenter::changed, this, [this] { build(); });
        build();
    }

private:
    // Derives the whole display from a fresh view of the task and keeps no state of its own
    // between calls, so it can run at any time and any number of times.
    void build() {
        const SheetView v = sheetView(*_task);
        _title->setText(v.title);
        _bar->setValue(v.progress);
        _status->setText(v.statusLine);
        _status->setColor(v.errorLine.isEmpty() ? ColorRef(&C::ink2) : ColorRef::rgba(kErrorText));
        // Finished without an error, the status may take four lines; in all other cases it is held
        // to two.
        _status->setMaxLines(v.finished && v.errorLine.isEmpty() ? 4 : 2);
        _rate->setText(v.rate);
        _rate->setVisible(!v.rate.isEmpty());
        buildButtons(v.actions);
    }

    // Turns the view's actions into pills in the given order. As long as actions and labels stay
    // the same, ButtonRow keeps its widgets, so progress updates do not replace a button under the
    // pointer.
    void buildButtons(const QList<SheetAction>& actions) {
        QList<RowButton> row;
        for (const SheetAction a : actions) {
            const RowButton::Look look = a == SheetAction::OpenFile || a == SheetAction::Retry
                                             ? RowButton::Look::Main
                                         : a == SheetAction::Cancel ? RowButton::Look::Warning
                                                                    : RowButton::Look::Plain;
            row << RowButton{sheetActionLabel(a), look, [this, a] { act(a); }};
        }
        _buttons->setButtons(row);
    }

    // Only Background and Close end the sheet. The other actions leave it open, and the centre's
    // next change brings its text and buttons up to date.
    void act(SheetAction a) {
        DownloadCenter& center = DownloadCenter::I();
        switch (a) {
            case SheetAction::Background:
                // Must come before the sheet is closed: downloadFile reads the flag set here once
                // its wait for the sheet is over.
                if (_onBackground) _onBackground();
                [[fallthrough]];
            case SheetAction::Close:
                if (_panel) closeSheet(_panel);
                return;
            case SheetAction::OpenFolder:
                center.openDirectory(_task);
                return;
            case SheetAction::OpenFile:
                openTaskFile(this, _task);
                return;
            case SheetAction::Cancel:
                center.cancel(_task);
                return;
            case SheetAction::Retry:
                center.retry(_task);
                return;
        }
    }

    DownloadTaskPtr _task;
    std::function<void()> _onBackground;
    QPointer<QWidget> _panel;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _name = nullptr;
    DownloadBar* _bar = nullptr;
    ElidedLabel* _status = nullptr;
    ElidedLabel* _rate = nullptr;
    ButtonRow* _buttons = nullptr;
};

// Does nothing when the context has no navigator.
void pushManager(QWidget* context) {
    if (Navigator* nav = Navigator::of(context)) nav->push(new DownloadManagerPage(false));
}

}  // namespace

// Asks about a duplicate, starts the task and waits for its sheet. The context may be destroyed
// during either wait, so it is checked through the guarded pointer after each one before it is
// used again.
QCoro::Task<> downloadFile(QWidget* context, routes::FileDownload file) {
    QPointer<QWidget> caller(context);
    DownloadCenter& center = DownloadCenter::I();
    // Listeners hear of it with the centre's next change.
    markMissingFinished(center.tasks(), file.name);
    if (!caller) co_return;

    if (const DownloadTaskPtr duplicate = findDuplicate(center.tasks(), file.name, file.url)) {
        const DuplicateDialog dialog = duplicateDialog(*duplicate);
        const QString name = duplicate->name;
        // Awaited apart.
        QCoro::Task<QVariant> asked = showSheet(
            context, [dialog, name](QWidget* panel) { return buildDuplicateDialog(panel, dialog, name); },
            {.compact = true});
        const QVariant answer = co_await std::move(asked);
        // Ends without starting anything if the caller has gone or the dialog was closed without a
        // choice.
        if (!caller || !answer.isValid()) co_return;
        if (DuplicateChoice(answer.toInt()) == DuplicateChoice::Show) {
            // The status is read after the answer, not when the dialog opened: a task that
            // finished in the meantime opens its file, and one in any other state leads to the
            // manager.
            if (duplicate->status == TaskStatus::Done) {
                openTaskFile(caller, duplicate);
            } else {
                pushManager(caller);
            }
            co_return;
        }
    }

    if (!caller) co_return;
    // Reached when there is no duplicate, or when the user chose to download again.
    const DownloadTaskPtr task = center.start(downloadAddresses(file.url, file.fallbackUrls), file.name,
                                              file.size, file.appId, file.sourceVersion);
    // Shared between this coroutine and the sheet's handler, so the flag stays valid whichever of
    // them ends first.
    auto wanted = std::make_shared<bool>(false);
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(context,
                                            [task, wanted](QWidget* panel) {
                                                return new DownloadSheet(
                                                    task, [wanted] { *wanted = true; }, panel);
                                            },
                                            {.compact = true});
    co_await std::move(sheet);
    // The manager is pushed only after the sheet has closed, and only if Background was tapped; a
    // plain Close leaves the user on the current page.
    if (*wanted && caller) pushManager(caller);
}
