#include "core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString privateTempFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) return {};
    const QString folder = base + QStringLiteral("/tmp");
    if (!QDir().mkpath(folder)) return {};
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink()) return {};
    // A folder left by an older run or another tool may be open to others.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}
