/*
 * Keeps the sign-in token in the system's credential store when that accepts it, else as a copy in
 * the preferences. A mark in the preferences says that the store holds the current token; reading
 * takes the preferences copy first and asks the store only when the mark is set. Preference
 * changes that would leave this state wrong are thrown as ApiError.
 */
#include "core/api_token.h"

#include "core/api_error.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace {

const QString kService = QStringLiteral("brivstore");
const QString kKey = QString(prefkeys::token);
// True while the credential store holds the current token.
const QString kInStore = QString(prefkeys::tokenInStore);

QString saveFailed() {
    return QStringLiteral("无法保存登录状态，请检查磁盘空间");
}

template <typename JobT>
QCoro::Task<QKeychain::Error> runJob(JobT* job) {
    // With auto-delete off, the caller's unique_ptr stays the sole owner, so the error and the
    // text can still be read after the job has finished.
    job->setAutoDelete(false);
    job->setKey(kKey);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

class KeychainStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read() override {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
        // Every store error, a missing entry included, reads as no token.
        if (co_await runJob(job.get()) != QKeychain::NoError) co_return std::nullopt;
        co_return job->textData();
    }

    QCoro::Task<bool> write(QString secret) override {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setTextData(secret);
        co_return co_await runJob(job.get()) == QKeychain::NoError;
    }

    QCoro::Task<bool> remove() override {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        co_return co_await runJob(job.get()) == QKeychain::NoError;
    }
};

}  // namespace

std::unique_ptr<SecretStore> TokenStore::systemStore() {
    // In test mode there is no store, so tokens stay in the preferences.
    if (QStandardPaths::isTestModeEnabled()) return nullptr;
    return std::make_unique<KeychainStore>();
}

TokenStore::TokenStore(Prefs& prefs, std::unique_ptr<SecretStore> secrets)
    : _prefs(prefs), _secrets(std::move(secrets)) {}

TokenStore::~TokenStore() = default;

QCoro::Task<QString> TokenStore::read() {
    if (_prefs.contains(kKey)) co_return _prefs.getString(kKey);
    if (!_secrets || !_prefs.getBool(kInStore)) co_return QString();
    auto job = _secrets->read();
    const std::optional<QString> secret = co_await std::move(job);
    co_return secret.value_or(QString());
}

QCoro::Task<void> TokenStore::write(QString token) {
    if (_secrets) {
        auto job = _secrets->write(token);
        if (co_await std::move(job)) {
            // The mark is set first: if that fails, the file copy is not removed.
            if (!_prefs.setBool(kInStore, true) || !_prefs.remove(kKey)) throw ApiError(saveFailed());
            co_return;
        }
    }
    // A file copy wins over the store on the next read, so an older stored token is passed over.
    if (!_prefs.setString(kKey, token)) throw ApiError(saveFailed());
    // The result can be ignored, because read finds the file copy before it looks at the mark.
    _prefs.remove(kInStore);
}

QCoro::Task<void> TokenStore::clear() {
    // The file first: once it points nowhere, a token left in an unreachable store stays unused.
    const bool removedKey = _prefs.remove(kKey);
    const bool removedMark = _prefs.remove(kInStore);
    if (_secrets) {
        auto job = _secrets->remove();
        co_await std::move(job);
    }
    // Thrown last, so the store's removal is tried even when the preferences could not be changed.
    if (!removedKey || !removedMark) throw ApiError(saveFailed());
}
