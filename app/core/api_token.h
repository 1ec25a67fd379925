#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class Prefs;

// Where the sign-in token is kept: the system credential store when there is one,
// otherwise the owner-only preferences file under "bv_token".
class TokenStore {
public:
    explicit TokenStore(Prefs& prefs);

    // The credential store is skipped in test mode, so tests never touch a real keyring.
    static bool keychainUsable();

    QCoro::Task<QString> read();
    // Throws ApiError when the token could be kept nowhere.
    QCoro::Task<void> write(QString token);
    QCoro::Task<void> clear();

private:
    Prefs& _prefs;
};
