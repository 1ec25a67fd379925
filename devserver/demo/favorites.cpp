// The personal favourites list: GET "/me/favorites" (the signed-in user's apps, newest
// first), POST "/me/favorites" {"id"} and DELETE "/me/favorites/<id>". The demo account
// starts with a few, so that folders and the comparison have something to work on.
#include "demo/favorites.h"

#include "demo/catalog.h"

#include <QJsonArray>

namespace dev {

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// Stored by seed exactly in this order, so the first id appears as the newest favourite.
const QList<qint64> kDemoFavourites = {1138, 1101, 1112, 1130, 1133, 1116, 1122, 1135};

// The count is the catalogue's own number plus the change since. With 120 in the catalogue, adding
// gives 121; removing a seeded favourite gives 119, because seed leaves the change at 0. An app
// without a card counts from 0.
QJsonObject favouriteAnswer(DemoState& st, qint64 user, qint64 app) {
    const std::optional<QJsonObject> card = catalogOf(st).card(app);
    const double count = (card ? card->value("favorites").toDouble() : 0) + favouritesOf(st).added(app);
    return QJsonObject{{"favorited", favouritesOf(st).has(user, app)}, {"favorites", count}};
}

const DemoArea area("favorites", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    {
        Locked g(st.mutex());
        if (const std::optional<User> demo = st.findUser(QString::fromLatin1(kDemoUser)))
            favouritesOf(st).seed(demo->id, kDemoFavourites);
    }
    server.demoRoute("GET", "/me/favorites", [s](const Request& r) {
        Locked g(s->mutex());
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        QJsonArray items;
        // Ids that have no card are skipped but stay in the user's list; "total" counts only the
        // items sent.
        for (qint64 id : favouritesOf(*s).of(user->id))
            if (const std::optional<QJsonObject> card = catalogOf(*s).card(id)) items.append(*card);
        return Response::json(QJsonObject{{"items", items}, {"pages", 1}, {"total", items.size()}});
    });
    server.demoRoute("POST", "/me/favorites", [s](const Request& r) {
        Locked g(s->mutex());
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        const qint64 id = qint64(r.json().toObject().value("id").toDouble());
        if (!catalogOf(*s).card(id)) return Response::error(404, QStringLiteral("应用不存在或已下架"));
        // The result can be ignored: marking an app twice changes nothing and gets the same
        // answer.
        favouritesOf(*s).add(user->id, id);
        return Response::json(favouriteAnswer(*s, user->id, id));
    });
    server.demoRoute("DELETE", "/me/favorites/([0-9]+)", [s](const Request& r) {
        Locked g(s->mutex());
        const auto user = s->requireUser(r);
        if (!user) return user.denial;
        // Unlike POST, this does not ask for a card, so a favourite can still be removed once its
        // app has none.
        const qint64 id = r.captures.value(0).toLongLong();
        favouritesOf(*s).remove(user->id, id);
        return Response::json(favouriteAnswer(*s, user->id, id));
    });
});

}  // namespace

// The early return keeps an app from being listed or counted twice for one user; prepend keeps the
// newest first.
bool Favourites::add(qint64 user, qint64 app) {
    QList<qint64>& mine = _byUser[user];
    if (mine.contains(app)) return false;
    mine.prepend(app);
    _added[app] += 1;
    return true;
}

bool Favourites::remove(qint64 user, qint64 app) {
    QList<qint64>& mine = _byUser[user];
    if (!mine.removeOne(app)) return false;
    // May go below zero, when a seeded favourite is removed that the catalogue's count already
    // holds.
    _added[app] -= 1;
    return true;
}

// The reference stays valid after the temporary shared pointer is gone, because the state's area
// map holds another.
Favourites& favouritesOf(DemoState& state) {
    return *state.area<Favourites>(QStringLiteral("favorites"));
}

}  // namespace dev
