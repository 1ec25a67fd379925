/*
 * Keeps the demo backend's accounts, sign-in tokens and route installation, all in memory. A
 * static object hands installDemo to the server; when called, it creates the DemoState with its
 * two accounts, guards the administrator paths and lets each registered area add its routes. A
 * token from issueToken comes back in the X-BV-Token header, where userOf resolves it and
 * requireUser and requireAdmin turn it into a user or a ready denial. Users, tokens and stats
 * providers share one recursive mutex. Accounts are handed out as copies, so a change has to go
 * through updateUser or setPassword.
 */
#include "demo/demo.h"

#include <QBuffer>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <vector>

namespace dev {

namespace {

// Makes each guess at a password cost 2000 HMAC computations. Storing and checking both use
// hashPassword, so they agree on the number.
constexpr int kHashRounds = 2000;

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < n; ++i) out[i] = char(gen->bounded(256));
    return out;
}

// PBKDF2-HMAC-SHA256, one block: enough for a demo that must never keep a password as is.
QByteArray hashPassword(const QString& password, const QByteArray& salt) {
    const QByteArray key = password.toUtf8();
    // The four bytes are the block number 1 in big-endian order. Their length is given explicitly
    // because the text starts with a zero byte and would otherwise count as empty.
    QByteArray u =
        QMessageAuthenticationCode::hash(salt + QByteArray("\0\0\0\1", 4), key, QCryptographicHash::Sha256);
    QByteArray out = u;
    // Starts at 1 because the first round was done above.
    for (int i = 1; i < kHashRounds; ++i) {
        u = QMessageAuthenticationCode::hash(u, key, QCryptographicHash::Sha256);
        // Each round is folded into the result by XOR: 0x0F and 0x35 give 0x3A.
        for (int j = 0; j < out.size(); ++j) out[j] = char(out[j] ^ u[j]);
    }
    return out;
}

// Compares without leaving early, so timing tells nothing about the hash.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Hashes made here are 32 bytes long, so a different length reveals nothing about the
    // password.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits are collected and none is cleared again, so diff ends at 0 just when all
    // pairs are equal.
    for (int i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// The name is kept as a pointer, so it must outlive the registry; a string literal does.
struct AreaEntry {
    const char* name;
    DemoArea::Install install;
};

// A static inside the function is built on first use. Areas register from static objects in
// several files, whose order of construction is not fixed, so a plain global might not exist yet.
std::vector<AreaEntry>& registry() {
    static std::vector<AreaEntry> areas;
    return areas;
}

// A variable that is set but empty counts as not set.
QString envOr(const char* name, const char* def) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromUtf8(def) : v;
}

// The slash in the prefix matters: "/admin/users" is covered, while "/administrators" is a
// different path.
bool isAdminPath(const QString& api) {
    return api == u"/admin" || api.startsWith(u"/admin/");
}

// The server gets its share of the state before any route exists, since the guard and the areas
// keep plain pointers to it.
void installDemo(DevServer& server) {
    auto state = std::make_shared<DemoState>();
    server.setDemoState(state);
    DemoState* st = state.get();
    // Rights as a real backend enforces them: every administrator path needs a token of
    // an administrator, whatever area answers it.
    server.demoGuard([st](const Request& req) -> std::optional<Response> {
        // nullopt lets the request go on to its route; a response ends it here.
        if (!isAdminPath(req.apiPath())) return std::nullopt;
        auto admin = st->requireAdmin(req);
        if (!admin) return admin.denial;
        return std::nullopt;
    });
    DemoArea::installAll(server, *st);
}

struct InstallerRegistration {
    InstallerRegistration() { DevServer::setDemoInstaller(&installDemo); }
} g_installer;

}  // namespace

// Read when DemoState is constructed, so a later change of the variable does not alter the
// account.
QString demoPassword() {
    return envOr("BV_DEMO_PASSWORD", "demo123");
}
QString demoAdminPassword() {
    return envOr("BV_DEMO_ADMIN_PASSWORD", "admin123");
}

// Encodes in memory instead of through a file. The buffer writes straight into the returned array
// and must be open before the image is saved.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only records the area; nothing is installed until a server exists.
DemoArea::DemoArea(const char* name, Install install) {
    registry().push_back({name, install});
}

// Runs in order of registration, which between files is not fixed, so an area must not count on
// another being installed first.
void DemoArea::installAll(DevServer& server, DemoState& state) {
    for (const auto& area : registry()) area.install(server, state);
}

DemoState::DemoState() {
    User demo;
    demo.name = QString::fromLatin1(kDemoUser);
    demo.displayName = QStringLiteral("演示用户");
    demo.email = QStringLiteral("demo@example.com");
    demo.bio = QStringLiteral("喜欢折腾开源软件");
    addUser(demo, demoPassword());
    User admin;
    admin.name = QString::fromLatin1(kDemoAdmin);
    admin.displayName = QStringLiteral("管理员");
    admin.email = QStringLiteral("admin@example.com");
    admin.admin = true;
    addUser(admin, demoAdminPassword());
}

// A copy, so the caller can go through it without holding the lock.
QList<User> DemoState::users() const {
    std::lock_guard g(_mutex);
    return _users;
}

std::optional<User> DemoState::user(qint64 id) const {
    std::lock_guard g(_mutex);
    for (const auto& u : _users)
        if (u.id == id) return u;
    return std::nullopt;
}

std::optional<User> DemoState::findUser(const QString& nameOrEmail) const {
    std::lock_guard g(_mutex);
    for (const auto& u : _users) {
        // Accounts without an email are skipped in the second test, or an empty search text would
        // match them.
        if (u.name.compare(nameOrEmail, Qt::CaseInsensitive) == 0 ||
            (!u.email.isEmpty() && u.email.compare(nameOrEmail, Qt::CaseInsensitive) == 0))
            return u;
    }
    return std::nullopt;
}

// Assigns id, salt and hash itself, replacing whatever the caller set, and returns the completed
// copy. It does not look for duplicates: the caller checks the name and email first and holds the
// mutex across both steps, as registration does.
User DemoState::addUser(User user, const QString& password) {
    std::lock_guard g(_mutex);
    user.id = _nextId++;
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.salt);
    _users.append(user);
    return user;
}

bool DemoState::updateUser(const User& user) {
    std::lock_guard g(_mutex);
    for (auto& u : _users) {
        if (u.id != user.id) continue;
        // The stored salt and hash are kept, so saving an older copy of the account cannot bring
        // back a former password. Passwords change through setPassword.
        const QByteArray salt = u.salt, hash = u.passwordHash;
        u = user;
        u.salt = salt;
        u.passwordHash = hash;
        return true;
    }
    return false;
}

void DemoState::setPassword(qint64 id, const QString& password) {
    std::lock_guard g(_mutex);
    for (auto& u : _users) {
        if (u.id != id) continue;
        // A new salt each time, so setting the same password again gives a different hash.
        u.salt = randomBytes(16);
        u.passwordHash = hashPassword(password, u.salt);
    }
}

// Works on a copy of the account, so the hashing runs outside this function's locks. An unknown id
// gives false.
bool DemoState::checkPassword(qint64 id, const QString& password) const {
    const auto u = user(id);
    return u && sameBytes(hashPassword(password, u->salt), u->passwordHash);
}

// 24 random bytes, written as 48 hex digits. An account may hold several tokens at once, one per
// sign-in.
QString DemoState::issueToken(qint64 userId) {
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    std::lock_guard g(_mutex);
    _tokens.insert(token, userId);
    return token;
}

void DemoState::revokeToken(const QString& token) {
    std::lock_guard g(_mutex);
    _tokens.remove(token);
}

// Ends all sessions of one account, while revokeToken ends a single one.
void DemoState::revokeTokensOf(qint64 userId) {
    std::lock_guard g(_mutex);
    for (auto it = _tokens.begin(); it != _tokens.end();) {
        if (it.value() == userId)
            it = _tokens.erase(it);
        else
            ++it;
    }
}

std::optional<User> DemoState::userOf(const Request& req) const {
    const QString token = req.header("X-BV-Token");
    if (token.isEmpty()) return std::nullopt;
    std::lock_guard g(_mutex);
    const auto it = _tokens.constFind(token);
    if (it == _tokens.constEnd()) return std::nullopt;
    // user() locks the mutex a second time, which works because it is recursive. A token whose
    // account no longer exists counts as not signed in.
    return user(it.value());
}

// The result has either a user or a 401 denial the handler can return unchanged.
DemoState::Signed DemoState::requireUser(const Request& req) const {
    Signed s;
    s.user = userOf(req);
    if (!s.user) s.denial = Response::error(401, QStringLiteral("请先登录"));
    return s;
}

// Tells two cases apart: 401 for nobody signed in, 403 for a user without the right. In the second
// the user is cleared, so the result tests as refused.
DemoState::Signed DemoState::requireAdmin(const Request& req) const {
    Signed s = requireUser(req);
    if (s.user && !s.user->admin) {
        s.user.reset();
        s.denial = Response::error(403, QStringLiteral("需要管理员权限"));
    }
    return s;
}

QJsonObject DemoState::userRecord(const User& user) const {
    // The zeros make sure that these four keys are there even if no provider fills them.
    QJsonObject stats{{"topics", 0}, {"favorites", 0}, {"comments", 0}, {"submissions", 0}};
    QList<std::function<void(qint64, QJsonObject&)>> providers;
    {
        std::lock_guard g(_mutex);
        // The list is copied so that the providers run without the lock taken here; they may do
        // their own locking.
        providers = _stats;
    }
    for (const auto& p : providers) p(user.id, stats);
    // "name" is the one to display and falls back to the sign-in name, which "username" carries as
    // it is.
    return QJsonObject{
        {"id", user.id},          {"name", user.displayName.isEmpty() ? user.name : user.displayName},
        {"username", user.name},  {"avatar", user.avatar},
        {"bio", user.bio},        {"email", user.email},
        {"is_admin", user.admin}, {"stats", stats}};
}

// The answer shared by login, registration and the QR sign-in, so the program can treat all three
// alike.
QJsonObject DemoState::authRecord(const User& user, const QString& token) const {
    return QJsonObject{{"token", token}, {"user", userRecord(user)}};
}

// Providers run in the order added, on the same object, so a later one can replace an earlier
// one's number.
void DemoState::addStatsProvider(std::function<void(qint64 userId, QJsonObject& stats)> provider) {
    std::lock_guard g(_mutex);
    _stats.append(std::move(provider));
}

}  // namespace dev
