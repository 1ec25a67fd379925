#include "core/api_token.h"

#include "core/api_error.h"
#include "core/prefs.h"

#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace {

const QString kService = QStringLiteral("brivstore");
const QString kKey = QStringLiteral("bv_token");

template <typename JobT>
QCoro::Task<QKeychain::Error> runJob(JobT* job) {
    job->setAutoDelete(false);
    job->setKey(kKey);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

}  // namespace

TokenStore::TokenStore(Prefs& prefs) : _prefs(prefs) {}

bool TokenStore::keychainUsable() {
    return !QStandardPaths::isTestModeEnabled();
}

QCoro::Task<QString> TokenStore::read() {
    if (keychainUsable()) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
        if (co_await runJob(job.get()) == QKeychain::NoError) co_return job->textData();
    }
    // No store, or nothing in it: a token kept in the file by an earlier run.
    co_return _prefs.getString(kKey);
}

QCoro::Task<void> TokenStore::write(QString token) {
    if (keychainUsable()) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setTextData(token);
        if (co_await runJob(job.get()) == QKeychain::NoError) {
            _prefs.remove(kKey);
            co_return;
        }
    }
    if (!_prefs.setString(kKey, token)) throw ApiError(QStringLiteral("无法保存登录状态，请检查磁盘空间"));
}

QCoro::Task<void> TokenStore::clear() {
    if (keychainUsable()) {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        co_await runJob(job.get());
    }
    if (!_prefs.remove(kKey)) throw ApiError(QStringLiteral("无法保存登录状态，请检查磁盘空间"));
}
