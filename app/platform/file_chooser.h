#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The system's folder and file dialogs, shown over the main window without blocking the
// event loop.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen folder, or "" when the user cancelled.
    virtual QCoro::Task<QString> pickFolder(QString title, QString startFolder) = 0;
    // The chosen image files, empty when the user cancelled.
    virtual QCoro::Task<QStringList> pickImages(QString title, bool multiple) = 0;
};

class QtFileChooser : public FileChooser {
public:
    QCoro::Task<QString> pickFolder(QString title, QString startFolder) override;
    QCoro::Task<QStringList> pickImages(QString title, bool multiple) override;
};

FileChooser& fileChooser();
// Tests put a fake here; nullptr restores the system's dialogs.
void setFileChooser(FileChooser* chooser);
