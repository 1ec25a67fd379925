#include "core/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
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

// Compares only the part before the first dot, ignoring case: "con.txt" and "COM1.log" match,
// "COM10" does not.
bool isDeviceName(const QString& name) {
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (fixed.contains(stem)) return true;
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return stem.at(3).isDigit();
    return false;
}

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

void dropTrailingDotsAndSpaces(QString& s) {
    while (!s.isEmpty() && (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' ')))) s.chop(1);
}

// The longest start of `text` that ends on a character boundary and fits `bytes` of UTF-8.
QString fittingStart(const QString& text, qsizetype bytes) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    qsizetype used = 0;
    // toNextBoundary gives -1 past the end, which stops the loop. With 4 bytes for "é猫", "é" takes
    // 2 and "猫" would make 5, so the cut stays after "é".
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        used += QStringView(text).sliced(cut, at - cut).toUtf8().size();
        if (used > bytes) break;
        cut = at;
    }
    return text.left(cut);
}

// An extension longer than this is part of the name, not a type to keep.
constexpr qsizetype kMaxKeptExtension = 32;

QString cutToBytes(const QString& name, int maxBytes) {
    if (name.toUtf8().size() <= maxBytes) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext = dot > 0 ? name.mid(dot) : QString();
    if (ext.toUtf8().size() > std::min<qsizetype>(kMaxKeptExtension, maxBytes / 4)) ext.clear();
    const QString stem = ext.isEmpty() ? name : name.left(dot);
    QString out = fittingStart(stem, maxBytes - ext.toUtf8().size());
    // The cut can end on a space or a dot, before the extension as well.
    dropTrailingDotsAndSpaces(out);
    if (out.isEmpty()) out = QStringLiteral("download");
    return out + ext;
}

}  // namespace

QString replaceReservedChars(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (isReserved(c)) c = QLatin1Char('_');
    return out;
}

QString safeBaseName(const QString& name, int maxBytes) {
    QString out = replaceReservedChars(name);
    for (QChar& c : out)
        if (isControl(c)) c = QLatin1Char('_');
    // Windows drops trailing dots and spaces, which would make two names the same file.
    dropTrailingDotsAndSpaces(out);
    if (out.isEmpty()) return QStringLiteral("download");
    out = cutToBytes(out, maxBytes);
    // Checked on what is kept: a cut can trim a long name back to a device name.
    if (isDeviceName(out)) out = cutToBytes(QLatin1Char('_') + out, maxBytes);
    return out;
}

QString pathInside(const QString& folder, const QString& baseName) {
    if (folder.isEmpty() || baseName.isEmpty() || baseName == QLatin1String(".") ||
        baseName == QLatin1String(".."))
        return {};
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + baseName);
    // cleanPath has resolved any ".." by now, so comparing the parent is enough: inside "/d",
    // "../x" has the parent "/" and "x/y" has "/d/x", and both are refused.
    if (QFileInfo(joined).absolutePath() != root) return {};
    return QDir::toNativeSeparators(joined);
}

QString clashName(const QString& baseName, qint64 stamp) {
    const QString t = QString::number(stamp);
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name, not an extension. Otherwise the last dot counts:
    // "a.tar.gz" with stamp 5 becomes "a.tar-5.gz".
    if (dot <= 0) return baseName + QLatin1Char('-') + t;
    return baseName.left(dot) + QLatin1Char('-') + t + baseName.mid(dot);
}

namespace {

// Another drive: copy (never over an existing file), then drop the source.
int moveAcrossDevices(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return EEXIST;
    // QFile::copy refuses an existing target, which may have appeared since the check above;
    // looking again tells a clash from a failed copy.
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
    // Kept at once, because the file check below may change errno.
    const int err = errno;
    if (QFileInfo::exists(to)) return EEXIST;
    return err == EXDEV ? moveAcrossDevices(from, to) : err;
#else
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err == EXDEV) return moveAcrossDevices(from, to);
    // EINVAL and ENOSYS mean the flag or the call is not supported; other errors are real failures
    // and go back to the caller.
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
