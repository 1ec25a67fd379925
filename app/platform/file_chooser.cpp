/*
 * Asks the user for a folder or for images in a dialog over the main window. Both pick methods set
 * up a QFileDialog and await runDialog, which shows it, waits for its finished signal and disposes
 * of it. fileChooser() hands out the shared instance unless another one is set.
 */
#include "platform/file_chooser.h"

#include "platform/host_context.h"

#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace {
FileChooser* g_chooser = nullptr;

// Runs the dialog to its end; the selection, or empty when cancelled or when the dialog
// went away with its window.
QCoro::Task<QStringList> runDialog(QFileDialog* raw) {
    QPointer<QFileDialog> dialog(raw);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog is a child of the main window and can be deleted during the wait.
    if (!dialog) co_return {};
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return files;
}
}  // namespace

QCoro::Task<QString> QtFileChooser::pickFolder(QString title, QString startFolder) {
    auto* dialog = new QFileDialog(HostContext::mainWindow(), title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList files = co_await runDialog(dialog);
    // value(0) gives an empty string for an empty list, so cancelling needs no check.
    co_return files.value(0);
}

QCoro::Task<QStringList> QtFileChooser::pickImages(QString title, bool multiple) {
    auto* dialog = new QFileDialog(HostContext::mainWindow(), title);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    co_return co_await runDialog(dialog);
}

FileChooser& fileChooser() {
    static QtFileChooser system;
    return g_chooser ? *g_chooser : system;
}

void setFileChooser(FileChooser* chooser) {
    // Not owned: the chooser must outlive its use here.
    g_chooser = chooser;
}
