#include "core/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <stdio.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool isReserved(QChar c) {
    switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

bool isDeviceName(const QString& name) {
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (fixed.contains(stem)) return true;
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return stem.at(3).isDigit();
    return false;
}

}  // namespace

QString replaceReservedChars(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (isReserved(c)) c = QLatin1Char('_');
    return out;
}

QString safeBaseName(const QString& name) {
    QString out = replaceReservedChars(name);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('_');
    // Windows drops trailing dots and spaces, which would make two names the same file.
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))) out.chop(1);
    if (out.isEmpty()) return QStringLiteral("download");
    if (isDeviceName(out)) out.prepend(QLatin1Char('_'));
    return out;
}

QString pathInside(const QString& folder, const QString& baseName) {
    if (folder.isEmpty() || baseName.isEmpty() || baseName == QLatin1String(".") ||
        baseName == QLatin1String(".."))
        return {};
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + baseName);
    if (QFileInfo(joined).absolutePath() != root) return {};
    return QDir::toNativeSeparators(joined);
}

QString clashName(const QString& baseName, qint64 stamp) {
    const QString t = QString::number(stamp);
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return baseName + QLatin1Char('-') + t;
    return baseName.left(dot) + QLatin1Char('-') + t + baseName.mid(dot);
}

namespace {

// Another drive: copy (never over an existing file), then drop the source.
int moveAcrossDevices(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return EEXIST;
    if (!QFile::copy(from, to)) return QFileInfo::exists(to) ? EEXIST : EIO;
    QFile::remove(from);
    return 0;
}

}  // namespace

int renameNoReplace(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    // The C runtime's rename never replaces an existing file.
    if (_wrename(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                 reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16())) == 0)
        return 0;
    const int err = errno;
    if (QFileInfo::exists(to)) return EEXIST;
    return err == EXDEV ? moveAcrossDevices(from, to) : err;
#else
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err == EXDEV) return moveAcrossDevices(from, to);
    if (err != EINVAL && err != ENOSYS) return err;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (QFileInfo::exists(to)) return EEXIST;
    return ::rename(a.constData(), b.constData()) == 0 ? 0 : errno;
#endif
}
