#pragma once

#include <QString>

#include <optional>

class Prefs;

// The folder downloads are saved into (preference prefkeys::downloadDirectory). It is
// decided anew at every use, so a change applies to the next file name the download
// centre computes.
// The folder to use, created when missing: the stored folder, else the system's
// Downloads folder, else the documents folder. A stored folder that can't be created is
// forgotten silently.
QString currentDownloadDirectory(Prefs& prefs);
QString currentDownloadDirectory();

// The stored path, or "系统下载目录" when none is stored.
QString downloadDirectoryLabel(const Prefs& prefs);
QString downloadDirectoryLabel();

enum class DirectoryChoice {
    Unchanged,  // nothing or a blank text was picked
    Stored,     // the folder exists and is stored
    Failed,     // creating or storing failed; nothing changed
};

// What the folder setting does with a pick of the folder chooser.
DirectoryChoice applyChosenDownloadDirectory(Prefs& prefs, const std::optional<QString>& picked);
// Back to the system default; false when the preferences could not be written.
bool resetDownloadDirectory(Prefs& prefs);
