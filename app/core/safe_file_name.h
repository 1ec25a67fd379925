#pragma once

#include <QString>

// File names that come from outside (release assets, links, stored records) pass through
// here before they touch the disk.

// The name with the characters \ / : * ? " < > | replaced by "_". This is the visible
// form; it is not yet safe for every file system (see safeBaseName).
QString replaceReservedChars(const QString& name);

// A base name safe on every platform we run on: reserved and control characters become
// "_", trailing dots and spaces are dropped, Windows device names get a leading "_", and
// an empty result (or "." / "..") becomes "download".
QString safeBaseName(const QString& name);

// folder/baseName when that path stays directly inside folder, else "".
QString pathInside(const QString& folder, const QString& baseName);

// The clash form of a base name with the stamp T: setup.exe -> setup-T.exe,
// README -> README-T, .bashrc -> .bashrc-T.
QString clashName(const QString& baseName, qint64 stamp);

// Renames without ever replacing an existing file. Returns 0 on success, else the system
// error code (EEXIST when the target exists).
int renameNoReplace(const QString& from, const QString& to);
