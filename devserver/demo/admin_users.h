#pragma once

#include "demo/demo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The store's users as the administrator console lists them: the demo's real accounts
// (those that can sign in) and a crowd of made-up ones that only fill the lists.
namespace dev {

struct AdminPerson {
    qint64 id = 0;
    QString name;   // display name
    QString login;  // account name
    QString email;
    QDateTime registered;
    QString source;              // "wechat", "web", "website", "app" or "" (not recorded)
    QString client;              // "desktop", "mobile" or "" (not recorded)
    std::optional<bool> wechat;  // none: accounts from before the binding was recorded
    QString wechatNickname;
    QStringList roles;
    bool avatar = true;
};

// Newest registration first (under the state's lock).
QList<AdminPerson> adminPeople(DemoState& state);

}  // namespace dev
