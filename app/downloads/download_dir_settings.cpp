/*
 * Builds a sheet with the current folder and two buttons, one choosing a folder and one going back
 * to the default. The button handlers hold QPointers to the panel and to the calling widget, and
 * test them before each use. The preference is changed through the download_dir functions alone,
 * and their outcome decides whether the sheet closes and which toast appears.
 */
#include "downloads/download_dir_settings.h"

#include "core/api.h"
#include "core/theme.h"
#include "downloads/download_dir.h"
#include "platform/file_chooser.h"
#include "ui/elided_label.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The main button's fill; its text colour follows from it.
constexpr QRgb kChooseFill = C::kBlue;

// A caller that is gone or hidden gets no toast.
bool shown(const QPointer<QWidget>& w) {
    return w && w->isVisible();
}

// Runs from the button; the sheet and the calling screen may both be gone when the
// chooser returns.
QCoro::Task<void> chooseFolder(QPointer<QWidget> panel, QPointer<QWidget> context) {
    // The property on the panel is a re-entry guard: a second tap while the chooser is open
    // returns here, so one sheet never has two choosers running.
    if (!panel || panel->property("choosing").toBool()) co_return;
    panel->setProperty("choosing", true);
    DirectoryChoice choice = DirectoryChoice::Failed;
    try {
        // Awaited apart.
        QCoro::Task<QString> pick =
            fileChooser().pickFolder(QStringLiteral("选择下载目录"), currentDownloadDirectory());
        const QString picked = co_await std::move(pick);
        // A blank pick comes back as Unchanged, which leaves the sheet open and shows nothing.
        choice = applyChosenDownloadDirectory(Api::I().prefs(), picked);
    } catch (...) {
        // The button drops the returned task, so an exception has to end here and become the
        // failure toast.
        choice = DirectoryChoice::Failed;
    }
    // The panel may have died during the await. The flag is cleared for every outcome, so the
    // button works again when the sheet stays open.
    if (panel) panel->setProperty("choosing", false);
    switch (choice) {
        case DirectoryChoice::Unchanged:
            break;
        case DirectoryChoice::Stored:
            if (panel) closeSheet(panel);
            if (shown(context)) toast(context, QStringLiteral("下载目录已更新"));
            break;
        case DirectoryChoice::Failed:
            if (shown(context)) toast(context, QStringLiteral("当前设备暂不支持选择目录"));
            break;
    }
}

void resetFolder(QPointer<QWidget> panel, QPointer<QWidget> context) {
    resetDownloadDirectory(Api::I().prefs());
    if (panel) closeSheet(panel);
    if (shown(context)) toast(context, QStringLiteral("已恢复系统下载目录"));
}

QWidget* buildPanel(QWidget* panel, QPointer<QWidget> context) {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new ElidedLabel(QStringLiteral("下载目录"));
    title->setFontPx(19, 900);
    title->setColor(&C::ink);
    column->addWidget(title);
    column->addSpacing(10);

    // Read once while building. Storing a folder and resetting both close the sheet, so the text
    // needs no update.
    auto* folder = new ElidedLabel(downloadDirectoryLabel());
    folder->setObjectName(QStringLiteral("downloadDirLabel"));
    folder->setFontPx(14, 500);
    folder->setMaxLines(3);
    folder->setColor(&C::ink2);
    column->addWidget(folder);
    column->addSpacing(18);

    QPointer<QWidget> self(panel);
    auto* choose = new PillBtn({.label = QStringLiteral("选择下载目录"),
                                .color = ColorRef::rgba(kChooseFill),
                                .textColor = C::fgOn(QColor::fromRgba(kChooseFill)),
                                .onTap = [self, context] { chooseFolder(self, context); }});
    choose->setObjectName(QStringLiteral("chooseDownloadDir"));
    column->addWidget(choose);
    column->addSpacing(10);

    auto* reset = new PillBtn({.label = QStringLiteral("恢复系统默认目录"),
                               .onTap = [self, context] { resetFolder(self, context); }});
    reset->setObjectName(QStringLiteral("resetDownloadDir"));
    column->addWidget(reset);
    return root;
}

}  // namespace

QCoro::Task<void> showDownloadDirectorySettings(QWidget* context) {
    // Taken before the sheet opens, because the button handlers built from it can run after the
    // caller is destroyed.
    QPointer<QWidget> caller(context);
    // Awaited apart.
    QCoro::Task<QVariant> sheet =
        showSheet(context, SheetBuilder([caller](QWidget* panel) { return buildPanel(panel, caller); }));
    co_await sheet;
}
