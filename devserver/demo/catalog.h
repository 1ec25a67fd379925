#pragma once

#include "demo/demo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The demo catalogue: the same apps, categories and specials as the program's built-in
// snapshots, held in memory so that tests and the demo can change and delete apps and
// the incremental sync reports it.
namespace dev {

class Catalog {
public:
    // Loads the snapshot files on first use (see assetsDir()).
    void ensureLoaded();
    bool loaded() const { return _loaded; }

    // The folder holding "snapshot/" and "icons/".
    static QString assetsDir();

    QJsonArray index() const;  // every card, in catalogue order
    std::optional<QJsonObject> card(qint64 id) const;
    std::optional<QJsonObject> detail(qint64 id) const;  // detail record with the card over it

    // Changes or adds a card (keys over the existing card); the next sync reports it.
    void changeApp(const QJsonObject& keys);
    void deleteApp(qint64 id);
    // The next sync carries "home": true.
    void markHomeChanged();
    // The next sync that starts from `since` or earlier carries "full": true.
    void requireFullSync();

    // Other areas add their keys to the detail answer (favourites, release data, comments).
    using DetailPart = std::function<void(const Request& request, QJsonObject& detail)>;
    void addDetailPart(DetailPart part) { _detailParts.append(std::move(part)); }
    void addDetailParts(const Request& request, QJsonObject& detail) const {
        for (const DetailPart& part : _detailParts) part(request, detail);
    }

    // Other areas lay their keys over the home answer (the articles).
    using HomePart = std::function<void(QJsonObject& home)>;
    void addHomePart(HomePart part) { _homeParts.append(std::move(part)); }
    // Laid over after every other part (the store's own settings: notices, section sizes).
    void addLastHomePart(HomePart part) { _lastHomeParts.append(std::move(part)); }

    // Answers of the routes.
    QJsonObject home() const;
    // The category records with their counts taken from the current cards.
    QJsonObject categories() const;
    QJsonObject specials() const { return _specials; }
    std::optional<QJsonObject> special(const QString& idOrSlug) const;
    QJsonObject sync(qint64 since) const;

    static qint64 nowSeconds();

private:
    QJsonArray current(const QJsonArray& cards) const;

    bool _loaded = false;
    QList<qint64> _order;
    QMap<qint64, QJsonObject> _cards;
    QMap<qint64, QJsonObject> _details;
    QJsonObject _home;
    QJsonObject _categories;
    QJsonObject _specials;
    QMap<qint64, QJsonObject> _specialDetails;
    QMap<qint64, qint64> _changedAt;  // app id -> server seconds
    QMap<qint64, qint64> _deletedAt;
    qint64 _homeChangedAt = -1;
    qint64 _fullAt = -1;
    QList<DetailPart> _detailParts;
    QList<HomePart> _homeParts;
    QList<HomePart> _lastHomeParts;
};

// The catalogue of a demo server (created with the demo state).
Catalog& catalogOf(DemoState& state);

}  // namespace dev
