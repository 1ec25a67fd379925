#pragma once
// What the benchmarks share: a home folder of their own and waiting for a coroutine.

#include "support/await.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace bench {

// The settings, data and cache of a run live in a folder removed when it ends, never in the
// user's own. Made after the application object, which names the folders.
struct PrivateHome {
    QTemporaryDir dir;
    PrivateHome() {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }
};

// The store and GitHub (its raw files among them) are both the loopback backend at `site`.
inline void useBackend(const QString& site) {
    qputenv("BRIVSTORE_SITE", site.toUtf8());
    qputenv("BRIVSTORE_GITHUB", site.toUtf8());
}

using bvtest::await;

}  // namespace bench
