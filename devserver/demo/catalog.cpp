// The catalogue of the demo backend: home, categories, lists, rankings, specials, app
// details, the full index, the incremental sync and the app icons.
#include "demo/catalog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <tuple>

namespace dev {

namespace {

// A file that is missing, unreadable or not valid JSON gives null. Callers then use toObject() or
// toArray(), which turn null into an empty container, so a bad file does not fail the request.
QJsonValue readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return {};
}

// JSON numbers are doubles, exact for whole numbers up to 2^53. A value that is no object, or has
// no numeric id, gives 0.
qint64 idOf(const QJsonValue& v) {
    return qint64(v.toObject().value(QLatin1String("id")).toDouble());
}

// A missing or non-numeric value gives the default, while a number outside the range is pulled to
// its edge. With per_page (default 20, range 1 to 100), "abc" gives 20 and "500" gives 100.
int intQuery(const Request& r, const QString& key, int def, int lo, int hi) {
    bool ok = false;
    const int v = r.queryValue(key).toInt(&ok);
    return ok ? std::clamp(v, lo, hi) : def;
}

// A value that is not a string becomes an empty string.
QString lower(const QJsonValue& v) {
    return v.toString().toLower();
}

// Compares whole entries, not parts of them. The wanted text must already be lower case, since
// only the card's side is lowered here. A card without the key has no match.
bool listHas(const QJsonObject& card, const char* key, const QString& wanted) {
    for (const QJsonValue& e : card.value(QLatin1String(key)).toArray())
        if (lower(e) == wanted) return true;
    return false;
}

// Sorting keys of the app lists; numbers larger first, texts by code, ties by id.
void sortCards(QList<QJsonObject>& cards, const QString& sort) {
    // Any other word, including an empty one, sorts by "date"; rank() relies on this for its "new"
    // list.
    const QString field = sort == "updated"     ? "modified"
                          : sort == "downloads" ? "downloads"
                          : sort == "stars"     ? "stars"
                          : sort == "trend"     ? "stars_7d"
                                                : "date";
    // Larger numbers and greater texts come first. On equal values the higher id wins: two cards
    // with 50 stars and the ids 7 and 9 come out as 9, 7. That keeps the order the same between
    // requests, so paging does not repeat or skip cards.
    std::stable_sort(cards.begin(), cards.end(), [&field](const QJsonObject& a, const QJsonObject& b) {
        const QJsonValue va = a.value(field), vb = b.value(field);
        if (va.isDouble() && vb.isDouble() && va.toDouble() != vb.toDouble())
            return va.toDouble() > vb.toDouble();
        if (!va.isDouble() && va.toString() != vb.toString()) return va.toString() > vb.toString();
        return idOf(a) > idOf(b);
    });
}

// Cuts one page, counted from 1, out of the sorted cards. "total" counts all matches, not those on
// the page, and a page past the end has no items.
Response paged(const QList<QJsonObject>& cards, int page, int perPage) {
    // Rounds up: 41 cards at 20 per page give (41 + 19) / 20 = 3 pages, the last holding the card
    // at index 40. An empty list still reports one page.
    const int pages = std::max(1, int((cards.size() + perPage - 1) / perPage));
    QJsonArray items;
    for (qsizetype i = qsizetype(page - 1) * perPage; i < cards.size() && i < qsizetype(page) * perPage; ++i)
        items.append(cards.at(i));
    return Response::json(QJsonObject{{"items", items}, {"pages", pages}, {"total", int(cards.size())}});
}

}  // namespace

// Candidates are tried in the order added: the two environment variables, the folders around the
// program, then the source tree. The search runs anew on each call, and the result is empty if no
// candidate fits.
QString Catalog::assetsDir() {
    QStringList candidates;
    if (qEnvironmentVariableIsSet("BV_ASSETS_DIR")) candidates << qEnvironmentVariable("BV_ASSETS_DIR");
    if (qEnvironmentVariableIsSet("BV_BIN_DIR"))
        candidates << qEnvironmentVariable("BV_BIN_DIR") + "/data/assets";
    const QString app = QCoreApplication::applicationDirPath();
    candidates << app + "/../data/assets" << app + "/data/assets";
    // The source tree, for programs run from elsewhere (not from __FILE__: a compiler cache
    // may make it relative to the build folder, which then depends on the working folder).
    candidates << QStringLiteral(BV_SOURCE_ASSETS_DIR);
    // Looks for the app list itself, so a folder that exists without a snapshot is passed over.
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + "/snapshot/apps.json")) return QDir::cleanPath(c);
    return {};
}

qint64 Catalog::nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// Called through catalogOf before each use of the catalogue, so it must return at once when the
// data is there. It expects the state's mutex to be held.
void Catalog::ensureLoaded() {
    if (_loaded) return;
    const QString snap = assetsDir() + "/snapshot/";
    const QJsonArray apps = readJson(snap + "apps.json").toArray();
    // Snapshot files not there or not readable yet (a build still copying them): the next
    // request reads them again rather than serving an empty catalogue from then on.
    if (apps.isEmpty()) return;
    // From here on the snapshot files below are not read again; changes happen in memory.
    _loaded = true;
    for (const QJsonValue& v : apps) {
        const qint64 id = idOf(v);
        // The map sorts by id, so the order of the file has to be kept separately.
        _order.append(id);
        _cards.insert(id, v.toObject());
        const QJsonValue d = readJson(snap + QStringLiteral("apps/%1.json").arg(id));
        // An app without a detail file is still served; detail() then answers with its card alone.
        if (d.isObject()) _details.insert(id, d.toObject());
    }
    _home = readJson(snap + "home.json").toObject();
    _categories = readJson(snap + "categories.json").toObject();
    _specials = readJson(snap + "collections.json").toObject();
    for (const QJsonValue& s : _specials.value("items").toArray()) {
        const qint64 id = idOf(s);
        _specialDetails.insert(id, readJson(snap + QStringLiteral("collection-%1.json").arg(id)).toObject());
    }
}

QJsonArray Catalog::index() const {
    QJsonArray out;
    for (qint64 id : _order) out.append(_cards.value(id));
    return out;
}

// An unknown id gives nullopt, so callers can tell it from a card without keys.
std::optional<QJsonObject> Catalog::card(qint64 id) const {
    if (!_cards.contains(id)) return std::nullopt;
    return _cards.value(id);
}

// The card's keys replace those of the detail record. If the detail says 10 stars and the card 12,
// the answer says 12, so changeApp shows up here without touching _details.
std::optional<QJsonObject> Catalog::detail(qint64 id) const {
    if (!_cards.contains(id)) return std::nullopt;
    QJsonObject d = _details.value(id);
    const QJsonObject c = _cards.value(id);
    for (auto it = c.begin(); it != c.end(); ++it) d.insert(it.key(), it.value());
    return d;
}

// Merges: keys not mentioned keep their value, so an id with a new "stars" changes just the stars.
// An unknown id starts from an empty card and becomes a new app.
void Catalog::changeApp(const QJsonObject& keys) {
    const qint64 id = idOf(keys);
    QJsonObject c = _cards.value(id);
    for (auto it = keys.begin(); it != keys.end(); ++it) c.insert(it.key(), it.value());
    // Must run before the insert below, after which the id would look known. New apps go to the
    // front of the catalogue order.
    if (!_cards.contains(id)) _order.prepend(id);
    _cards.insert(id, c);
    // An app that comes back must leave the deleted list, or one sync would report it as both
    // changed and deleted.
    _deletedAt.remove(id);
    _changedAt.insert(id, nowSeconds());
}

// The detail record goes too, so an app added again under this id starts with its card alone. The
// change stamp is replaced by a deletion stamp, which sync() reports.
void Catalog::deleteApp(qint64 id) {
    _order.removeAll(id);
    _cards.remove(id);
    _details.remove(id);
    _changedAt.remove(id);
    _deletedAt.insert(id, nowSeconds());
}

void Catalog::markHomeChanged() {
    _homeChangedAt = nowSeconds();
}

void Catalog::requireFullSync() {
    _fullAt = nowSeconds();
}

// Replaces the snapshot's copies of cards by the current ones, in the same order, and drops apps
// that are gone. This keeps home and specials in step with changeApp and deleteApp.
QJsonArray Catalog::current(const QJsonArray& cards) const {
    QJsonArray out;
    for (const QJsonValue& v : cards) {
        const qint64 id = idOf(v);
        if (_cards.contains(id)) out.append(_cards.value(id));
    }
    return out;
}

// Built afresh from the untouched snapshot for each request, so parts cannot pile up on earlier
// results.
QJsonObject Catalog::home() const {
    QJsonObject h = _home;
    for (const char* key : {"latest", "featured", "rising", "top_downloads", "top_stars", "projects"})
        h.insert(QLatin1String(key), current(_home.value(QLatin1String(key)).toArray()));
    // The order decides who wins: each part sees and may replace what earlier ones wrote, and the
    // last parts have the final say.
    for (const HomePart& part : _homeParts) part(h);
    for (const HomePart& part : _lastHomeParts) part(h);
    return h;
}

QJsonObject Catalog::categories() const {
    // Apps carry a category's name in "cats" (applications and projects by their type) and a
    // platform's slug in "os", the way the lists filter them.
    const auto count = [this](const char* type, const char* key, const QString& wanted) {
        int n = 0;
        for (qint64 id : _order) {
            const QJsonObject c = _cards.value(id);
            if ((!type || c.value("type").toString() == QLatin1String(type)) && listHas(c, key, wanted)) ++n;
        }
        return n;
    };
    QJsonObject out = _categories;
    // Each row names the block, the type its cards must have, the card's list to search and the
    // record's field to look for there. A record named "Tools" in "apps" thus counts the cards of
    // type "app" with "tools" in "cats". The cast on nullptr gives all three tuples the same type,
    // without which the list would not compile.
    for (const auto& [block, type, key, match] :
         {std::tuple{"apps", "app", "cats", "name"}, std::tuple{"projects", "game", "cats", "name"},
          std::tuple{"os", (const char*)nullptr, "os", "slug"}}) {
        QJsonArray records;
        for (const QJsonValue& v : _categories.value(QLatin1String(block)).toArray()) {
            QJsonObject r = v.toObject();
            // Replaces the snapshot's own count, which would go stale once apps are changed or
            // deleted.
            r.insert("count", count(type, key, lower(r.value(QLatin1String(match)))));
            records.append(r);
        }
        out.insert(QLatin1String(block), records);
    }
    return out;
}

std::optional<QJsonObject> Catalog::special(const QString& idOrSlug) const {
    // The id is compared as text, so "7" finds special 7 but "07" does not, unless it is a slug.
    for (auto it = _specialDetails.begin(); it != _specialDetails.end(); ++it) {
        if (QString::number(it.key()) != idOrSlug && it->value("slug").toString() != idOrSlug) continue;
        QJsonObject s = *it;
        // A special's screen shows its apps' own icons, which the demo cards leave to the
        // program's shipped set: here they carry the address of the same picture.
        QJsonArray apps;
        // Goes through current(), so deleted apps vanish from the special and changed ones show
        // their new card.
        for (const QJsonValue& v : current(s.value("apps").toArray())) {
            QJsonObject app = v.toObject();
            const QString id = QString::number(idOf(app));
            // An icon the card already names is kept, and an address is added just for pictures
            // that exist. It is written with the demo's usual host, which the route wrapper
            // replaces by the one asked for.
            if (app.value("icon").toString().isEmpty() &&
                QFileInfo::exists(assetsDir() + "/icons/" + id + ".png"))
                app.insert("icon", QStringLiteral("http://127.0.0.1:8787/icons/") + id + ".png");
            apps.append(app);
        }
        s.insert("apps", apps);
        return s;
    }
    return std::nullopt;
}

// Reports what changed since the given server second. The client sends back the "now" of its last
// answer, so both ends use the server's clock.
QJsonObject Catalog::sync(qint64 since) const {
    const qint64 now = nowSeconds();
    // A change in the second of the last sync is sent again rather than missed.
    QJsonArray changed;
    for (auto it = _changedAt.begin(); it != _changedAt.end(); ++it)
        if (it.value() >= since && _cards.contains(it.key())) changed.append(_cards.value(it.key()));
    QJsonArray deleted;
    for (auto it = _deletedAt.begin(); it != _deletedAt.end(); ++it)
        if (it.value() >= since) deleted.append(it.key());
    // Derived from the clock, not from visitors. It changes every ten minutes and stays within 120
    // to 216: at second 1200000, 2000 % 97 = 60 gives 180.
    const int online = 120 + int((now / 600) % 97);
    // A since of 0 or less asks for a full load, and "home" then stays false. The stamps start at
    // -1, so without a call to requireFullSync or markHomeChanged no positive since reaches them.
    return QJsonObject{{"online", QJsonObject{{"today", online}}},
                       {"now", now},
                       {"full", since <= 0 || _fullAt >= since},
                       {"changed", changed},
                       {"deleted", deleted},
                       {"home", _homeChangedAt >= since && since > 0}};
}

// Loads on first use and retries while the snapshot is missing. The lock is recursive, so callers
// that already hold it, as the routes do, can call this. The reference stays valid because the
// state keeps the area; use it under the mutex.
Catalog& catalogOf(DemoState& state) {
    auto c = state.area<Catalog>(QStringLiteral("catalog"));
    std::lock_guard g(state.mutex());
    c->ensureLoaded();
    return *c;
}

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// Must match the host written in the snapshot records and in special(), as the route wrapper
// searches for exactly this text.
constexpr const char* kSnapshotHost = "127.0.0.1:8787";

// All given filters must hold at once, and an empty one is ignored. Texts are lowered here because
// listHas and the title search compare lower case.
Response appList(Catalog& cat, const Request& r) {
    const QString q = r.queryValue("q").trimmed().toLower();
    const QString tax = r.queryValue("tax");
    const QString term = r.queryValue("term").toLower();
    const QString type = r.queryValue("type");
    const QString os = r.queryValue("os").toLower();
    // Category terms are slugs; apps carry the category names.
    QString catName;
    // The slug is looked up in the category records and its name kept, since that is what the
    // cards list.
    if (!term.isEmpty()) {
        const QJsonObject cats = cat.categories();
        for (const char* block : {"apps", "projects", "os"})
            for (const QJsonValue& c : cats.value(QLatin1String(block)).toArray())
                if (c.toObject().value("slug").toString().toLower() == term)
                    catName = c.toObject().value("name").toString().toLower();
    }
    QList<QJsonObject> cards;
    for (const QJsonValue& v : cat.index()) {
        const QJsonObject c = v.toObject();
        // Title and summary are searched as one text, so a match in either is enough.
        if (!q.isEmpty() &&
            !(c.value("title").toString() + " " + c.value("summary").toString()).toLower().contains(q))
            continue;
        if (!type.isEmpty() && c.value("type").toString() != type) continue;
        if (tax == "apps" && c.value("type").toString() != "app") continue;
        if (tax == "games" && c.value("type").toString() != "game") continue;
        if (!term.isEmpty()) {
            // Platforms are the exception: cards list them by slug, so the term is compared
            // directly.
            const bool inOs = tax == "os";
            if (!listHas(c, inOs ? "os" : "cats", inOs ? term : catName)) continue;
        }
        if (!os.isEmpty() && !listHas(c, "os", os)) continue;
        cards.append(c);
    }
    QString sort = r.queryValue("sort");
    // The trend ranking takes precedence over any sort the request also carries.
    if (r.queryValue("rank") == "trend") sort = "trend";
    sortCards(cards, sort);
    return paged(cards, intQuery(r, "page", 1, 1, 100000), intQuery(r, "per_page", 20, 1, 100));
}

// The limit is used as the size of a single first page, so "total" still counts the whole
// catalogue. An unknown ranking falls back to downloads, and "new" passes an empty sort, which
// means by date.
Response rank(Catalog& cat, const Request& r) {
    const QString by = r.queryValue("by", "downloads");
    QList<QJsonObject> cards;
    for (const QJsonValue& v : cat.index()) cards.append(v.toObject());
    sortCards(cards, by == "trend" ? "trend" : by == "stars" ? "stars" : by == "new" ? "" : "downloads");
    return paged(cards, 1, intQuery(r, "limit", 50, 1, 100));
}

// An empty query gives no suggestions, just the popular searches.
Response suggest(Catalog& cat, const Request& r) {
    const QString q = r.queryValue("q").trimmed().toLower();
    QJsonArray words;
    if (!q.isEmpty()) {
        for (const QJsonValue& v : cat.index()) {
            const QString title = v.toObject().value("title").toString();
            if (title.toLower().contains(q)) words.append(title);
            // Stops at eight titles, the first that match in catalogue order.
            if (words.size() >= 8) break;
        }
    }
    // Read from disk on each request, so an edited file shows without a restart.
    const QJsonValue hot = readJson(Catalog::assetsDir() + "/snapshot/hot.json").toObject().value("hot");
    return Response::json(QJsonObject{{"hot", hot}, {"items", words}});
}

// Both callers pass a number as text: digits matched by the route pattern, or a card's id.
Response image(const QString& id) {
    QFile f(Catalog::assetsDir() + "/icons/" + id + ".png");
    if (!f.open(QIODevice::ReadOnly)) return Response::error(404, QStringLiteral("没有这个图片"));
    return Response::text(f.readAll(), 200, "image/png");
}

const DemoArea area("catalog", [](DevServer& server, DemoState& st) {
    DemoState* s = &st;
    // The records name the demo's usual address; answers carry the one asked for.
    auto with = [s](auto fn) {
        return [s, fn](const Request& r) {
            Locked g(s->mutex());
            Response answer = fn(catalogOf(*s), r);
            const QString host = r.header("Host");
            // Rewrites the finished body, so handlers need not know the host. A request to
            // localhost:8787 gets its picture addresses with that host; one to the usual address
            // is left as it is.
            if (!host.isEmpty() && host != QLatin1String(kSnapshotHost))
                answer.body.replace(QByteArray("http://") + kSnapshotHost, "http://" + host.toUtf8());
            return answer;
        };
    };
    server.demoRoute("GET", "/home",
                     with([](Catalog& c, const Request&) { return Response::json(c.home()); }));
    server.demoRoute("GET", "/categories",
                     with([](Catalog& c, const Request&) { return Response::json(c.categories()); }));
    server.demoRoute("GET", "/specials",
                     with([](Catalog& c, const Request&) { return Response::json(c.specials()); }));
    server.demoRoute("GET", "/specials/([^/]+)", with([](Catalog& c, const Request& r) {
                         const auto sp = c.special(r.captures.value(0));
                         return sp ? Response::json(*sp) : Response::error(404, QStringLiteral("专题不存在"));
                     }));
    server.demoRoute("GET", "/apps", with([](Catalog& c, const Request& r) { return appList(c, r); }));
    // Cannot clash with the detail route below, whose pattern accepts digits alone.
    server.demoRoute("GET", "/apps/index", with([](Catalog& c, const Request&) {
                         return Response::json(QJsonObject{{"items", c.index()}});
                     }));
    server.demoRoute("GET", "/apps/([0-9]+)", with([](Catalog& c, const Request& r) {
                         std::optional<QJsonObject> d = c.detail(r.captures.value(0).toLongLong());
                         if (!d) return Response::error(404, QStringLiteral("应用不存在或已下架"));
                         // Runs after the card was laid over the detail, so the other areas' keys
                         // win over both.
                         c.addDetailParts(r, *d);
                         return Response::json(*d);
                     }));
    server.demoRoute("GET", "/rank", with([](Catalog& c, const Request& r) { return rank(c, r); }));
    server.demoRoute("GET", "/search/suggest",
                     with([](Catalog& c, const Request& r) { return suggest(c, r); }));
    // A missing or unreadable since becomes 0, which sync() answers as a full load.
    server.demoRoute("GET", "/sync", with([](Catalog& c, const Request& r) {
                         return Response::json(c.sync(r.queryValue("since").toLongLong()));
                     }));
    // Registered without the wrapper, since it reads a file and needs neither the catalogue nor
    // its lock.
    server.demoRouteRaw("GET", "/icons/([0-9]+)\\.png",
                        [](const Request& r) { return image(r.captures.value(0)); });
    // GitHub's raw files, for the few repositories whose icon the program reads there: the
    // picture of the catalogue's app of that repository.
    server.demoRouteRaw("GET", "/raw/([A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+)/.+\\.png",
                        with([](Catalog& c, const Request& r) {
                            const QString repo = r.captures.value(0);
                            for (const QJsonValue& v : c.index()) {
                                const QJsonObject card = v.toObject();
                                // Repository names are compared without regard to case, and the
                                // first such app in catalogue order supplies the picture.
                                if (card.value("repo").toString().compare(repo, Qt::CaseInsensitive) == 0)
                                    return image(QString::number(idOf(card)));
                            }
                            return Response::error(404, QStringLiteral("没有这个文件"));
                        }));

    // Changing the catalogue while the demo runs: POST a card's keys, or delete by id.
    server.demoRouteRaw("POST", "/dev/catalog/change", with([](Catalog& c, const Request& r) {
                            const QJsonObject keys = r.json().toObject();
                            // Without this check idOf would give 0 and the keys would land on a
                            // card with that id.
                            if (!keys.value("id").isDouble())
                                return Response::error(400, QStringLiteral("缺少 id"));
                            c.changeApp(keys);
                            return Response::json(QJsonObject{{"ok", true}});
                        }));
    server.demoRouteRaw("POST", "/dev/catalog/delete", with([](Catalog& c, const Request& r) {
                            c.deleteApp(r.queryValue("id").toLongLong());
                            return Response::json(QJsonObject{{"ok", true}});
                        }));
    // Changes no content; it makes the next sync tell the program that home is different.
    server.demoRouteRaw("POST", "/dev/catalog/home", with([](Catalog& c, const Request&) {
                            c.markHomeChanged();
                            return Response::json(QJsonObject{{"ok", true}});
                        }));
});

}  // namespace

}  // namespace dev
