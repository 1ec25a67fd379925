#include "shell/shell_menus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

QString appCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void clearCachedFiles(const QString& folder) {
    if (folder.isEmpty() || !QDir(folder).exists()) return;
    // The folders stay: the image loader's disk cache writes into its folders without
    // making them again. Links are not followed; their targets may lie outside.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo e(it.next());
        if (e.isDir() && !e.isSymLink()) continue;
        QFile::remove(e.absoluteFilePath());
    }
}
