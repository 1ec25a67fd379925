#pragma once

#include <QString>

// The application's own cache folder (network images, screenshots and share pictures
// waiting to be copied, update packages). Never the shared temporary folder itself.
QString appCacheFolder();

// Removes everything inside `folder` that can be removed; files in use stay. The folder
// itself is kept. Ignores every failure.
void clearCachedFiles(const QString& folder);
