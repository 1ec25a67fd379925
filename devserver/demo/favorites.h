#pragma once

#include "demo/demo.h"

#include <QList>
#include <QMap>

// The apps each account marked as favourites, newest first: the detail page's star and the
// personal favourites list share them.
namespace dev {

class Favourites {
public:
    bool has(qint64 user, qint64 app) const { return _byUser.value(user).contains(app); }
    // False when nothing changed.
    bool add(qint64 user, qint64 app);
    bool remove(qint64 user, qint64 app);
    QList<qint64> of(qint64 user) const { return _byUser.value(user); }
    // Favourites of an app made since the catalogue's own count was taken.
    int added(qint64 app) const { return _added.value(app); }
    // Starting favourites that the catalogue's count already holds.
    void seed(qint64 user, const QList<qint64>& apps) { _byUser[user] = apps; }

private:
    QMap<qint64, QList<qint64>> _byUser;
    QMap<qint64, int> _added;
};

// The favourites of a demo server; hold the state's lock around every use.
Favourites& favouritesOf(DemoState& state);

}  // namespace dev
