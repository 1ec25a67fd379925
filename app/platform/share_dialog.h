#pragma once

#include <QList>
#include <QString>

// A file offered to other programs: where it is, its type and the name it is offered under.
struct SharedFile {
    QString path;
    QString mimeType;
    QString name;
};

// The system's way of handing text and files to other programs.
class ShareDialog {
public:
    virtual ~ShareDialog() = default;
    // True once the system has taken them; false with the reason (plain Chinese) in *error.
    virtual bool share(const QString& text, const QList<SharedFile>& files, QString* error) = 0;
};

// Desktops without a share dialog: the text (and the pictures) go to the clipboard and the
// folder of the first file is shown, so it can be dragged into a chat.
class QtShareDialog : public ShareDialog {
public:
    bool share(const QString& text, const QList<SharedFile>& files, QString* error) override;
};

ShareDialog& shareDialog();
// Tests put a fake here; nullptr restores the system's dialog.
void setShareDialog(ShareDialog* dialog);
