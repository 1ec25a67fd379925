#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The demo community's members: the people who post, comment and submit apps. Their ids are
// those the catalogue's "submitted_by" records name.
namespace dev {

struct Member {
    qint64 id;
    const char* name;
    const char* bio;  // "" for a member without an introduction
    int hue;          // of the drawn avatar
};

// Most active first.
const QList<Member>& members();
const Member* member(qint64 id);
// The member's address of the drawn avatar on the host the request came to.
QString memberAvatar(const Request& request, qint64 id);
// {"id", "name", "avatar", "bio"}: the MemberRecord (and the author of a topic or comment).
QJsonObject memberRecord(const Request& request, const Member& member);

}  // namespace dev
