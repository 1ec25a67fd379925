#include "pages/shell_menus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString appCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void clearCachedFiles(const QString& folder) {
    if (folder.isEmpty()) return;
    QDir dir(folder);
    if (!dir.exists()) return;
    const auto entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        // A link is removed as a link; its target may lie outside our folder.
        if (e.isDir() && !e.isSymLink())
            QDir(e.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(e.absoluteFilePath());
    }
}
