#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Prefs;

// The system credential store; an interface so that tests can stand in for it.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when nothing is stored or the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Each answers false when the store cannot be reached.
    virtual QCoro::Task<bool> write(QString secret) = 0;
    virtual QCoro::Task<bool> remove() = 0;
};

// Where the sign-in token is kept: the system credential store when there is one,
// otherwise the owner-only preferences file under "bv_token". The file also records
// which of the two holds the current token, so a store that is away for a while never
// brings back an older token or one that was signed out.
class TokenStore {
public:
    // QtKeychain; none in test mode, so tests never touch a real keyring.
    static std::unique_ptr<SecretStore> systemStore();

    explicit TokenStore(Prefs& prefs, std::unique_ptr<SecretStore> secrets = systemStore());
    ~TokenStore();

    QCoro::Task<QString> read();
    // Throws ApiError when the token could be kept nowhere.
    QCoro::Task<void> write(QString token);
    QCoro::Task<void> clear();

private:
    Prefs& _prefs;
    std::unique_ptr<SecretStore> _secrets;
};
