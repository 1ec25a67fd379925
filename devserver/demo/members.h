#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The demo community's members are the authors of its topics (and anyone with an account).
namespace dev {

// A member's avatar address on the host the request came to.
QString memberAvatar(const Request& request, qint64 id);
// The MemberRecord {"id", "name", "avatar", "bio"}; none for an id nobody has.
std::optional<QJsonObject> memberRecord(DemoState& state, const Request& request, qint64 id);

}  // namespace dev
