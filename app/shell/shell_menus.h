#pragma once

#include <QString>

// The application's own cache folder (network images, screenshots and share pictures
// waiting to be copied, update packages). Never the shared temporary folder itself.
QString appCacheFolder();

// Removes every file inside `folder` that can be removed; files in use and the folders
// stay. Ignores every failure.
void clearCachedFiles(const QString& folder);
