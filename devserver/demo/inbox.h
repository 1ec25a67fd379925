#pragma once

#include "demo/demo.h"

#include <QJsonObject>

// The demo accounts' notification inboxes (GET "/me/notifications"). Any area whose action
// should reach a user's messages adds a notice here: a reply to the user's topic, an approved
// recommendation ("review"), a repaired dead link ("fixed"), …
namespace dev {

// `notice` is a NotificationRecord: "type", "title" and optionally "text", "sub", "avatar",
// "topic_id", "app_id". It goes on top of the user's inbox; "date" is now unless given.
void addNotice(DemoState& state, qint64 userId, QJsonObject notice);

}  // namespace dev
