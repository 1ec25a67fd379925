// The signed-in user's own area: editing the profile and the password, the submitted
// projects, and the comments on apps with the replies they got and their read mark.
#include "demo/admin.h"
#include "demo/app_comments.h"
#include "demo/demo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <mutex>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;
using Locked = std::lock_guard<std::recursive_mutex>;

// Both text limits and the password minimum are compared with QString::size(), which counts UTF-16
// code units, so an emoji usually counts as two. The messages below spell the numbers out again
// and have to change along with these.
constexpr int kNicknameMax = 30;
constexpr int kBioMax = 200;
constexpr int kPasswordMin = 8;

// Up to when each user has read the replies to their comments.
struct ReadMarks {
    QMap<qint64, QString> byUser;
};

// A stored mark wins; without one the demo account gets the stamp below and anybody else an empty
// string. The fallback is not stored, so it is worked out anew on each call until
// "/me/comments/read" saves a mark. Callers hold the lock.
QString readMarkOf(DemoState& st, qint64 userId) {
    auto marks = st.area<ReadMarks>(QStringLiteral("me.read"));
    const auto it = marks->byUser.constFind(userId);
    if (it != marks->byUser.constEnd()) return *it;
    // The demo account starts with the replies of the last half day unread.
    const auto demo = st.findUser(QString::fromLatin1(dev::kDemoUser));
    return demo && demo->id == userId ? dev::commentStamp(12) : QString();
}

// The projects one user submitted, newest first, as the console reviews them.
QJsonArray submissionsBy(DemoState& st, qint64 userId) {
    // Nothing is sorted here: the order is that of the console's own list.
    QJsonArray out;
    for (const QJsonObject& item : dev::adminOf(st).submissions)
        if (item.value("user_id").toInteger() == userId) out.append(item);
    return out;
}

Response changePassword(DemoState& st, const dev::User& user, const QJsonObject& body) {
    const QString oldPassword = body.value("old_password").toString();
    const QString newPassword = body.value("new_password").toString();
    if (oldPassword.isEmpty() || newPassword.isEmpty())
        return Response::error(400, QStringLiteral("请填写原密码和新密码"));
    // Checked before the rules for the new password, so a wrong old password answers 403 even if
    // the new one is also too short.
    if (!st.checkPassword(user.id, oldPassword)) return Response::error(403, QStringLiteral("原密码不正确"));
    if (newPassword.size() < kPasswordMin) return Response::error(400, QStringLiteral("新密码至少 8 位"));
    if (newPassword == oldPassword) return Response::error(400, QStringLiteral("新密码不能和原密码一样"));
    st.setPassword(user.id, newPassword);
    // Every other device signs in again; this one gets a new token.
    st.revokeTokensOf(user.id);
    // The token has to be issued after the revocation, or it would be revoked with the others.
    return Response::json(st.authRecord(user, st.issueToken(user.id)));
}

// Takes the user by value: the edits go to a copy, and the stored account changes only at
// updateUser, after all checks have passed. Both fields are replaced together, so a body with a
// nickname but no "bio" clears the bio.
Response editProfile(DemoState& st, dev::User user, const QJsonObject& body) {
    const QString nickname = body.value("nickname").toString().trimmed();
    const QString bio = body.value("bio").toString().trimmed();
    if (nickname.isEmpty()) return Response::error(400, QStringLiteral("昵称不能为空"));
    if (nickname.size() > kNicknameMax) return Response::error(400, QStringLiteral("昵称最多 30 个字"));
    if (bio.size() > kBioMax) return Response::error(400, QStringLiteral("个人简介最多 200 个字"));
    user.displayName = nickname;
    user.bio = bio;
    st.updateUser(user);
    return Response::json(st.userRecord(user));
}

const dev::DemoArea area("me", [](dev::DevServer& server, DemoState& st) {
    // The handlers keep this pointer and run after the function has returned, so the state must
    // outlive the routes.
    DemoState* s = &st;
    st.addStatsProvider([s](qint64 userId, QJsonObject& stats) {
        Locked g(s->mutex());
        // Just the count is needed, so no read mark is passed.
        stats.insert("comments", dev::commentsBy(*s, userId, QString()).size());
        stats.insert("submissions", submissionsBy(*s, userId).size());
    });
    server.demoRoute("POST", "/me", [s](const Request& r) {
        // The lock is held for the whole request, so the password check and the change form one
        // step. The mutex is recursive: a callee on this thread may lock it again.
        Locked g(s->mutex());
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonObject body = r.json().toObject();
        // Either key alone makes this a password change, and a nickname sent in the same body is
        // then ignored. A body that is no JSON object reads as empty and ends in editProfile's 400
        // for the missing nickname.
        if (body.contains("old_password") || body.contains("new_password"))
            return changePassword(*s, *me, body);
        return editProfile(*s, *me, body);
    });
    server.demoRoute("GET", "/me/submissions", [s](const Request& r) {
        Locked g(s->mutex());
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        const QJsonArray items = submissionsBy(*s, me->id);
        // The whole list goes out at once, hence the fixed page count.
        return Response::json(QJsonObject{{"items", items}, {"pages", 1}, {"total", items.size()}});
    });
    server.demoRoute("GET", "/me/comments", [s](const Request& r) {
        Locked g(s->mutex());
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        // Uses the same mark as the unread count below, so the list and the number are judged from
        // the same moment.
        const QJsonArray items = dev::commentsBy(*s, me->id, readMarkOf(*s, me->id));
        return Response::json(QJsonObject{{"items", items}, {"pages", 1}, {"total", items.size()}});
    });
    server.demoRoute("GET", "/me/comments/unread", [s](const Request& r) {
        Locked g(s->mutex());
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        return Response::json(
            QJsonObject{{"unread", dev::unreadRepliesTo(*s, me->id, readMarkOf(*s, me->id))}});
    });
    server.demoRoute("POST", "/me/comments/read", [s](const Request& r) {
        Locked g(s->mutex());
        const auto me = s->requireUser(r);
        if (!me) return me.denial;
        // Replaces any earlier mark, and from then on the demo account's fallback no longer
        // applies.
        s->area<ReadMarks>(QStringLiteral("me.read"))->byUser.insert(me->id, dev::commentStamp(0));
        return Response::json(QJsonObject{{"ok", true}});
    });
});

}  // namespace
