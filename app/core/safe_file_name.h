#pragma once

#include <QString>

// File names that come from outside (release assets, links, stored records) pass through
// here before they touch the disk.

// The name with the characters \ / : * ? " < > | replaced by "_". This is the visible
// form; it is not yet safe for every file system (see safeBaseName).
QString replaceReservedChars(const QString& name);

// File systems take names of at most 255 bytes (UTF-8 on Linux, UTF-16 units on Windows,
// which UTF-8 never undercounts). A download adds to its name a clash stamp ("-" and 13
// digits) and its partial file's ".<16-digit id>.part": base names leave room for both.
inline constexpr int kMaxNameBytes = 255;
inline constexpr int kSafeNameBytes = kMaxNameBytes - 14 - 22;

// A base name safe on every platform we run on: reserved and control characters (C0, DEL
// and C1) become "_", trailing dots and spaces are dropped, Windows device names get a
// leading "_", an empty result (or "." / "..") becomes "download", and a name longer than
// maxBytes of UTF-8 is cut at a character boundary, keeping its extension.
QString safeBaseName(const QString& name, int maxBytes = kSafeNameBytes);

// folder/baseName when that path stays directly inside folder, else "".
QString pathInside(const QString& folder, const QString& baseName);

// The clash form of a base name with the stamp T: setup.exe -> setup-T.exe,
// README -> README-T, .bashrc -> .bashrc-T.
QString clashName(const QString& baseName, qint64 stamp);

// Renames without ever replacing an existing file. Returns 0 on success, else the system
// error code (EEXIST when the target exists).
int renameNoReplace(const QString& from, const QString& to);
