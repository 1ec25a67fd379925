#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QList>

namespace dev {

// The projects users submitted to the store and their review state: what "/me/submissions"
// lists for the submitter and what the console reviews. Records carry "id", "user_id",
// "name", "repo_url", "homepage", "description", "status" ("pending", "approved",
// "rejected"), "admin_note" and "created_at" ("yyyy-MM-dd HH:mm:ss", UTC).
struct Submissions {
    QList<QJsonObject> items;  // newest first
    qint64 nextId = 5001;
    bool seeded = false;
};

// The store of a demo server, with the demo account's own submissions in it. Hold the demo
// state's lock while using it.
Submissions& submissionsOf(DemoState& st);
// Every submission of one user, newest first.
QList<QJsonObject> submissionsBy(DemoState& st, qint64 userId);

}  // namespace dev
