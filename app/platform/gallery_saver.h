#pragma once

#include <QByteArray>
#include <QString>

// Saves pictures into the user's picture library, in the album "Brivane开源集".
class GallerySaver {
public:
    virtual ~GallerySaver() = default;
    // The saved file's path; "" on failure with the reason (plain Chinese) in *error.
    virtual QString saveImage(const QByteArray& bytes, const QString& fileName, QString* error) = 0;
};

class QtGallerySaver : public GallerySaver {
public:
    // The picture library; by default the system's Pictures folder.
    explicit QtGallerySaver(QString picturesFolder = {});
    QString saveImage(const QByteArray& bytes, const QString& fileName, QString* error) override;

private:
    QString picturesFolder_;
};

GallerySaver& gallerySaver();
// Tests put a fake here; nullptr restores the system's picture library.
void setGallerySaver(GallerySaver* saver);
