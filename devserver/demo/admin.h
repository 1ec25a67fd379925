#pragma once

#include "demo/demo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// The administrator console of the demo backend: what its areas share. Every "/admin"
// path is guarded for administrators by the demo itself; each console area is a file
// admin_<area>.cpp that mounts its routes and adds its figures to the overview.
namespace dev {

struct AdminDemo {
    // Lays an area's figures over GET "/admin/overview" (under the demo's lock).
    using OverviewPart = std::function<void(QJsonObject& overview)>;
    QList<OverviewPart> overviewParts;

    // Paid and unpaid orders of memberships and donations, newest first: {"no", "user_id",
    // "user", "kind" ("vip" | "donate"), "plan" ("month" | "quarter" | "year", or
    // "donate:" + the treat's name), "channel" ("wechat" | "alipay"), "amount" (yuan),
    // "status" ("paid" | "pending"), "created_at", "paid_at"}.
    QJsonArray orders;
    // The payment channels configured in the back office ({"key", "name"}).
    QJsonArray payChannels;

    // The log of the last GitHub data sync (SyncLogRecord) and, while one runs, when it ends.
    QJsonObject lastSync;
    QDateTime syncEndsAt;

    // User submissions, one record each as the console shows them (SubmissionRecord, with
    // "user_id" besides); newest first.
    QList<QJsonObject> submissions;
    qint64 nextSubmission = 3001;
    // Approved submissions kept as drafts in the back office ({"id", "title", ...}).
    QList<QJsonObject> drafts;
    qint64 nextDraft = 90001;
};

// The console state of a demo server (under its lock).
AdminDemo& adminOf(DemoState& state);

// Records a user's recommendation for the reviewers (under the demo's lock).
void addSubmission(DemoState& state, const User& user, const QJsonObject& body);

// Records a user's report of a dead netdisk link of an app, with the user's note.
void addBrokenReport(DemoState& state, qint64 userId, qint64 appId, const QString& disk, const QString& note);

// "2026-01-04 21:30:00" in UTC, as the backend writes dates.
QString adminStamp(const QDateTime& time);

}  // namespace dev
