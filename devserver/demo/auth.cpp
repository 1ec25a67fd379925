// Sign-in of the demo backend: account login and registration, sign-out, the WeChat QR
// flow (confirmed on a demo page instead of in WeChat) and the signed-in user's record.
#include "demo/admin_settings.h"
#include "demo/demo.h"
#include "demo/html_page.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

using dev::html;
using dev::htmlPage;

using dev::DemoState;
using dev::Request;
using dev::Response;

// Age at which a ticket stops working, 300000 ms. qrStart and qrStatus both test for strictly
// greater, so a ticket exactly five minutes old still counts.
constexpr qint64 kQrLifetimeMs = 5 * 60 * 1000;

// One QR sign-in attempt. The creation time is in epoch milliseconds, and since 0 marks a pending
// ticket, no account may have the id 0.
struct QrTicket {
    qint64 created = 0;
    qint64 userId = 0;  // 0 until confirmed
};

// Tickets of all running QR sign-ins, keyed by the random state string. The object lives in the
// demo state's "auth.qr" area, so the three QR handlers see the same map; they touch it under
// st.mutex().
struct QrTickets {
    QMap<QString, QrTicket> byState;
};

// Two hex digits per byte: randomHex(16) gives 32 characters. The result needs no escaping in a
// URL.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Reads one input from either a JSON body or a form. Once the body is a JSON object the form is
// not consulted: a missing key, null, boolean or list gives an empty string. A number is accepted
// as text, so 42 becomes "42".
QString field(const Request& req, const QString& name) {
    const QJsonValue body = req.json();
    if (body.isObject()) {
        const QJsonValue v = body.toObject().value(name);
        if (v.isString()) return v.toString();
        if (v.isDouble()) return QString::number(v.toDouble());
        return QString();
    }
    return req.formValue(name);
}

// The name may also be the account's email, since findUser accepts both. The name is trimmed but
// the password is taken as typed.
Response login(DemoState& st, const Request& req) {
    const QString name = field(req, "username").trimmed();
    const QString password = field(req, "password");
    if (name.isEmpty() || password.isEmpty())
        return Response::error(400, QStringLiteral("请填写用户名和密码"));
    const auto user = st.findUser(name);
    // An unknown account and a wrong password get the same answer, so the reply does not reveal
    // which names exist.
    if (!user || !st.checkPassword(user->id, password))
        return Response::error(403, QStringLiteral("用户名或密码错误"));
    return Response::json(st.authRecord(*user, st.issueToken(user->id)));
}

// The checks that need no shared data run before the lock; those that depend on settings or other
// accounts run under it.
Response registerUser(DemoState& st, const Request& req) {
    // The pattern excludes '@' while the email must contain one, so a new name cannot equal
    // somebody's email and findUser stays unambiguous.
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9_\\-.]{3,30}$"));
    const QString name = field(req, "username").trimmed();
    const QString nickname = field(req, "nickname").trimmed();
    const QString email = field(req, "email").trimmed();
    const QString password = field(req, "password");
    if (!namePattern.match(name).hasMatch())
        return Response::error(400, QStringLiteral("用户名要 3–30 位字母、数字或下划线"));
    if (!email.contains(u'@')) return Response::error(400, QStringLiteral("请填写正确的邮箱"));
    if (password.size() < 8) return Response::error(400, QStringLiteral("密码至少 8 位"));
    if (nickname.size() > 30) return Response::error(400, QStringLiteral("昵称最多 30 个字"));

    // Held until the account is added. Otherwise two requests for the same name could both pass
    // the duplicate checks. The mutex is recursive, so the DemoState calls below can lock it
    // again.
    std::lock_guard g(st.mutex());
    if (!dev::adminSettingsOf(st).registerOpen)
        return Response::error(403, QStringLiteral("暂时关闭了新用户注册，请稍后再来"));
    // findUser ignores case, so "Demo" is refused while "demo" exists.
    if (st.findUser(name)) return Response::error(409, QStringLiteral("该用户名已被注册"));
    if (st.findUser(email)) return Response::error(409, QStringLiteral("该邮箱已被注册"));
    dev::User user;
    user.name = name;
    user.displayName = nickname.isEmpty() ? name : nickname;
    user.email = email;
    // The returned copy carries the id that addUser assigned; the token below must be issued for
    // that id.
    user = st.addUser(user, password);
    return Response::json(st.authRecord(user, st.issueToken(user.id)));
}

// Opens a pending ticket and returns the address to show as a QR code, plus the state with which
// the program polls qrStatus.
Response qrStart(DemoState& st, const Request& req) {
    const QString state = randomHex(16);
    {
        std::lock_guard g(st.mutex());
        auto tickets = st.area<QrTickets>("auth.qr");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Abandoned tickets are swept here, so the map does not keep growing with codes nobody
        // confirmed. erase() returns the next entry, hence no increment in that branch.
        for (auto it = tickets->byState.begin(); it != tickets->byState.end();) {
            if (now - it->created > kQrLifetimeMs)
                it = tickets->byState.erase(it);
            else
                ++it;
        }
        tickets->byState.insert(state, QrTicket{now, 0});
    }
    // Built from the Host header, so the code points to the address by which the program reached
    // this server. Both values go in through one arg() call, so a percent sign in the first is not
    // taken for a placeholder.
    const QString url = QStringLiteral("http://%1/dev/qr?state=%2").arg(req.header("Host"), state);
    return Response::json(QJsonObject{{"url", url}, {"state", state}});
}

// Polled until the ticket is confirmed. It answers 410 for an unknown or expired state, "pending"
// while nobody confirmed, and once the full sign-in record.
Response qrStatus(DemoState& st, const Request& req) {
    const QString state = req.queryValue("state");
    std::lock_guard g(st.mutex());
    auto tickets = st.area<QrTickets>("auth.qr");
    const auto it = tickets->byState.find(state);
    // The end() test must stay before the age test, which dereferences the iterator.
    if (state.isEmpty() || it == tickets->byState.end() ||
        QDateTime::currentMSecsSinceEpoch() - it->created > kQrLifetimeMs)
        return Response::error(410, QStringLiteral("二维码已过期，请重新获取"));
    if (it->userId == 0) return Response::json(QJsonObject{{"status", "pending"}});
    // The user is looked up before the erase, which invalidates the iterator.
    const auto user = st.user(it->userId);
    tickets->byState.erase(it);  // one sign-in per ticket
    if (!user) return Response::error(410, QStringLiteral("二维码已过期，请重新获取"));
    QJsonObject answer = st.authRecord(*user, st.issueToken(user->id));
    answer.insert("status", "ok");
    return Response::json(answer);
}

// The stand-in for WeChat's confirmation: the person proves who they are with the
// account's password, so the page never signs anyone in on its own.
Response qrPage(const Request& req) {
    // Escaped because the value is placed inside a quoted HTML attribute; a quote in it would
    // otherwise end the attribute.
    const QString state = req.queryValue("state").toHtmlEscaped();
    return html(
        htmlPage(QStringLiteral("Brivane 演示登录"),
                 QStringLiteral("<p>演示环境用账号密码代替微信确认。</p>"
                                "<form method=\"post\" action=\"/dev/qr/confirm\">"
                                "<input type=\"hidden\" name=\"state\" value=\"%1\">"
                                "<p><input name=\"username\" value=\"demo\"></p>"
                                "<p><input name=\"password\" type=\"password\" placeholder=\"密码\"></p>"
                                "<p><button type=\"submit\">确认登录</button></p></form>")
                     .arg(state)));
}

// Takes the page's form as well as a JSON body. It only marks the ticket; the token is issued
// later by qrStatus, to the program that polls.
Response qrConfirm(DemoState& st, const Request& req) {
    const bool fromPage = !req.json().isObject();
    // Answers in the form the caller used: an HTML page with the message as its title, or JSON
    // with ok or the error.
    const auto answer = [fromPage](int status, const QString& message) {
        if (fromPage) return html(htmlPage(message, QString()), status);
        return status == 200 ? Response::json(QJsonObject{{"ok", true}}) : Response::error(status, message);
    };
    const QString state = field(req, "state");
    const QString name = field(req, "username").trimmed();
    // An empty name stands for the demo account, whose password is still required.
    const auto user = st.findUser(name.isEmpty() ? QString::fromLatin1(dev::kDemoUser) : name);
    if (!user || !st.checkPassword(user->id, field(req, "password")))
        return answer(403, QStringLiteral("用户名或密码错误"));
    // Taken after the password check, so the slow hashing does not hold up other requests.
    std::lock_guard g(st.mutex());
    auto tickets = st.area<QrTickets>("auth.qr");
    const auto it = tickets->byState.find(state);
    if (it == tickets->byState.end()) return answer(410, QStringLiteral("二维码已过期，请重新获取"));
    it->userId = user->id;
    return answer(200, QStringLiteral("已确认，请回到 Brivane"));
}

// Constructing this object registers the area; the function runs later, when installAll goes
// through the registry. The handlers keep a plain pointer, so the state has to outlive the routes.
const dev::DemoArea area("auth", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    server.demoRoute("POST", "/auth/login", [s](const Request& r) { return login(*s, r); });
    server.demoRoute("POST", "/auth/register", [s](const Request& r) { return registerUser(*s, r); });
    // Signing out without a token, or with one already revoked, also succeeds, so the program can
    // repeat it.
    server.demoRoute("POST", "/auth/logout", [s](const Request& r) {
        const QString token = r.header("X-BV-Token");
        if (!token.isEmpty()) s->revokeToken(token);
        return Response::json(QJsonObject{{"ok", true}});
    });
    server.demoRoute("POST", "/auth/wechat/qr/start", [s](const Request& r) { return qrStart(*s, r); });
    server.demoRoute("GET", "/auth/wechat/qr/status", [s](const Request& r) { return qrStatus(*s, r); });
    // These two paths are also written in qrStart's address and in the form of qrPage; change them
    // together.
    server.demoRouteRaw("GET", "/dev/qr", [](const Request& r) { return qrPage(r); });
    server.demoRouteRaw("POST", "/dev/qr/confirm", [s](const Request& r) { return qrConfirm(*s, r); });
    server.demoRoute("GET", "/me", [s](const Request& r) {
        // Holds either the user or a finished denial, which is returned as it is.
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        return Response::json(s->userRecord(*me));
    });
});

}  // namespace
