/*
 * Works out the download folder from one stored preference at each call and caches nothing.
 * Reading and choosing both go through ensureFolder, which creates what is missing, so merely
 * asking for the folder can touch the disk and even drop the stored value. The overloads without
 * arguments run the same logic on the application's preferences.
 */
#include "downloads/download_dir.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString& key() {
    static const QString k = QString(prefkeys::downloadDirectory);
    return k;
}

bool ensureFolder(const QString& path) {
    return !path.isEmpty() && QDir().mkpath(path) && QDir(path).exists();
}

}  // namespace

QString currentDownloadDirectory(Prefs& prefs) {
    const QString stored = prefs.getString(key());
    if (!stored.isEmpty()) {
        if (ensureFolder(stored)) return stored;
        // Without this the label, which reads the stored text alone, would go on showing a folder
        // that isn't used.
        prefs.remove(key());
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (ensureFolder(downloads)) return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString downloadDirectoryLabel(const Prefs& prefs) {
    const QString stored = prefs.getString(key());
    return stored.isEmpty() ? QStringLiteral("系统下载目录") : stored;
}

DirectoryChoice applyChosenDownloadDirectory(Prefs& prefs, const std::optional<QString>& picked) {
    // Trimming only tests for blank text; the path is stored exactly as picked.
    if (!picked || picked->trimmed().isEmpty()) return DirectoryChoice::Unchanged;
    if (!ensureFolder(*picked)) return DirectoryChoice::Failed;
    return prefs.setString(key(), *picked) ? DirectoryChoice::Stored : DirectoryChoice::Failed;
}

bool resetDownloadDirectory(Prefs& prefs) {
    return prefs.remove(key());
}

QString currentDownloadDirectory() {
    return currentDownloadDirectory(Api::I().prefs());
}

QString downloadDirectoryLabel() {
    return downloadDirectoryLabel(Api::I().prefs());
}
