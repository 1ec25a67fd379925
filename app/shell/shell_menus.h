#pragma once

#include <QString>

// The application's own cache folder (network images, screenshots, and the private
// temporary folder). Never the shared temporary folder itself.
QString appCacheFolder();

// Removes every file inside `folder` that can be removed; files in use and the folders
// stay. Ignores every failure.
void clearCachedFiles(const QString& folder);

// What "清除缓存" removes: the cache folder's files and everything in the private
// temporary folder (update packages and their leftovers, share pictures, saved-image
// temporaries). Ignores every failure.
void clearCache();
