#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The store owner's operational settings in the demo backend. Values that another area
// serves (the update offer, prices, AI allowances) live in that area and are read and
// written through it; the rest are kept here.
namespace dev {

struct AdminSettingsDemo {
    qint64 ownerId = 0;  // the store's owner: the demo administrator account
    QJsonObject texts;   // the text settings no other area keeps
    bool registerOpen = true;
    bool mirrorAuto = true;
    std::optional<QString> notices;  // the home's rolling notices, one a line; none: the snapshot's
    QString donateItems;             // "emoji|name|price" a line
    qint64 githubNextSync = 0;       // seconds since 1970
};

// Under the state's lock.
AdminSettingsDemo& adminSettingsOf(DemoState& state);
bool isOwner(DemoState& state, qint64 userId);

// What GET "/config" carries besides the update offer: the notice, the membership and
// registration switches and the mobile client's offer.
QJsonObject publicConfig(DemoState& state);

}  // namespace dev
