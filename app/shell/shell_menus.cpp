#include "shell/shell_menus.h"

#include "core/private_folder.h"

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

void clearCache() {
    const QString temp = privateTempFolder();
    clearCachedFiles(appCacheFolder());
    if (temp.isEmpty()) return;
    // Nothing in it is reused by path, so its folders (unpacked updates) go too. Links are
    // removed, not followed.
    const QFileInfoList entries =
        QDir(temp).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink())
            QDir(e.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(e.absoluteFilePath());
    }
}
