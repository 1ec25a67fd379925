#pragma once

#include "lib/dev_server.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The stateful demo backend: one DemoState per server, and one DemoArea per file of
// devserver/demo/ that mounts its routes on it.
namespace dev {

struct User {
    qint64 id = 0;
    QString name;         // login name ("username" in the record)
    QString displayName;  // "name" in the record
    QString email;
    QString avatar;
    QString bio;
    bool admin = false;
    QByteArray salt;  // the password is kept only as a salted hash
    QByteArray passwordHash;
};

class DemoState {
public:
    DemoState();

    // All state of the demo is guarded by this lock; areas may hold it around their own
    // data too (it is recursive, so DemoState's methods can be called under it).
    std::recursive_mutex& mutex() const { return _mutex; }

    // Accounts.
    QList<User> users() const;
    std::optional<User> user(qint64 id) const;
    std::optional<User> findUser(const QString& nameOrEmail) const;  // case-insensitive
    User addUser(User user, const QString& password);                // assigns the id
    bool updateUser(const User& user);                               // keeps the password
    void setPassword(qint64 id, const QString& password);
    bool checkPassword(qint64 id, const QString& password) const;

    // Sign-in tokens ("X-BV-Token").
    QString issueToken(qint64 userId);
    void revokeToken(const QString& token);
    void revokeTokensOf(qint64 userId);
    std::optional<User> userOf(const Request& req) const;

    // The signed-in user, or the answer that refuses the request.
    struct Signed {
        std::optional<User> user;
        Response denial;
        explicit operator bool() const { return user.has_value(); }
        const User& operator*() const { return *user; }
        const User* operator->() const { return &*user; }
    };
    Signed requireUser(const Request& req) const;   // 401 {"message":"请先登录"}
    Signed requireAdmin(const Request& req) const;  // and 403 for non-administrators

    // Record shapes of the client: UserRecord (with "stats") and AuthRecord.
    QJsonObject userRecord(const User& user) const;
    QJsonObject authRecord(const User& user, const QString& token) const;
    // Areas add their counts to "stats" ("topics", "favorites", "comments", "submissions").
    void addStatsProvider(std::function<void(qint64 userId, QJsonObject& stats)> provider);

    // Free-form state of one area, created on first use.
    template <class T>
    std::shared_ptr<T> area(const QString& key) {
        std::lock_guard g(_mutex);
        auto& slot = _areas[key];
        if (!slot) slot = std::make_shared<T>();
        return std::static_pointer_cast<T>(slot);
    }

private:
    mutable std::recursive_mutex _mutex;
    QList<User> _users;
    qint64 _nextId = 1;
    QMap<QString, qint64> _tokens;
    QList<std::function<void(qint64, QJsonObject&)>> _stats;
    QMap<QString, std::shared_ptr<void>> _areas;
};

// A static object per demo file:
//   static dev::DemoArea area("auth", [](dev::DevServer& s, dev::DemoState& st) { ... });
class DemoArea {
public:
    using Install = void (*)(DevServer& server, DemoState& state);
    DemoArea(const char* name, Install install);
    static void installAll(DevServer& server, DemoState& state);
};

// The demo accounts: "demo" (normal) and "admin" (administrator). Their passwords come
// from BV_DEMO_PASSWORD / BV_DEMO_ADMIN_PASSWORD, else "demo123" / "admin123".
inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoAdmin = "admin";
QString demoPassword();
QString demoAdminPassword();

// A drawn picture as the PNG file the demo serves.
QByteArray pngBytes(const QImage& image);

}  // namespace dev
