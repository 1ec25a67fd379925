#pragma once
// Shared fixture of the gateway, cache and sync tests.

#include "core/api.h"
#include "core/prefs.h"
#include "demo/demo.h"
#include "support/await.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

namespace apitest {

using namespace std::chrono_literals;

// A new Api on empty preference and data folders.
inline void freshApi() {
    Api::resetForTests();
    Api::setClockForTests({});
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
}

using bvtest::await;

inline bool initApi() {
    try {
        await(Api::I().init());
        return true;
    } catch (const ApiError& e) {
        qWarning("Api::init failed: %s", qUtf8Printable(e.message));
        return false;
    } catch (const std::exception& e) {
        qWarning("Api::init failed: %s", e.what());
        return false;
    }
}

// Signs in as one of the demo accounts of `backend` (dev::kDemoUser, dev::kDemoAdmin) with a
// token the backend really issued; false when that failed.
inline bool signInDemo(bvtest::TestBackend& backend, const char* who = dev::kDemoUser) {
    dev::DemoState* st = backend->demo();
    const std::optional<dev::User> user = st ? st->findUser(QString::fromLatin1(who)) : std::nullopt;
    if (!user) return false;
    try {
        await(Api::I().setAuth(
            QJsonObject{{"token", st->issueToken(user->id)}, {"user", st->userRecord(*user)}}));
    } catch (const std::exception&) {
        return false;
    }
    return Api::I().loggedIn();
}

// The error a request ends with, or none when it succeeded.
inline std::optional<ApiError> failureOf(QCoro::Task<QJsonValue>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiError& e) {
        return e;
    }
    return std::nullopt;
}

struct Watched {
    QList<QJsonValue> values;
    std::optional<ApiError> error;
};

// Reads a watch stream to its end, or stops after `stopAfter` values.
inline QCoro::Task<Watched> collect(QString path, std::chrono::milliseconds maxAge, int stopAfter = -1) {
    Watched out;
    try {
        auto stream = Api::I().watch(path, maxAge);
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out.values.append(*it);
            if (stopAfter > 0 && out.values.size() >= stopAfter) break;
            co_await ++it;
        }
    } catch (const ApiError& e) {
        out.error = e;
    }
    co_return out;
}

inline Watched watchAll(const QString& path, std::chrono::milliseconds maxAge, int stopAfter = -1) {
    return await(collect(path, maxAge, stopAfter));
}

// A file where a per-user folder belongs, so nothing can be made in it; the file goes
// with the returned guard.
inline auto blockFolder(QStandardPaths::StandardLocation where) {
    const QString dir = QStandardPaths::writableLocation(where);
    QDir().mkpath(QFileInfo(dir).absolutePath());
    QFile blocker(dir);
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    return qScopeGuard([dir] { QFile::remove(dir); });
}

// A site where nothing listens.
inline QString deadSite() {
    dev::DevServer s;
    const int port = s.start();
    s.stop();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace apitest
