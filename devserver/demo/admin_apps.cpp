// The apps of the console in the demo backend: GET "/admin/apps" lists the catalogue by
// publication status (published apps are the catalogue's, drafts and apps awaiting review
// are kept here), with a search and pages of 20; POST "/admin/apps/<id>" changes one thing
// of an app; GET and POST "/admin/apps/<id>/edit" read and write the whole entry. Changes
// to published apps reach the catalogue, so the store shows them after its next sync.
#include "demo/admin.h"
#include "demo/catalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <cmath>

namespace dev {

namespace {

// Serves the app list and the editor out of two stores: the catalogue for published apps and
// AdminDemo::drafts for the rest. cardOf() finds an app in either and returns a copy, so writes go
// through changeCard(), which edits the app where it lies, or moveTo(), which carries it across.
// Featured and pinned flags and extra editor fields sit apart in AppsDemo, keyed by app id, so a
// change of status leaves them alone. The helpers take no lock of their own: the mount callback
// and the route handlers hold the state's mutex while they call them.
constexpr int kPerPage = 20;
constexpr qint64 kAiSpecial = 1;

// Console data that has no place on an app's card. The two flag sets are independent: pinning an
// app neither features it nor needs it featured.
struct AppsDemo {
    QSet<qint64> featured = {1101, 1106, 1113};
    QSet<qint64> pinned = {1113};
    // What the editor holds beyond the catalogue card, by app id.
    QMap<qint64, QJsonObject> extras;
};

AppsDemo& appsOf(DemoState& st) {
    return *st.area<AppsDemo>(QStringLiteral("admin_apps"));
}

// Missing keys, null, values of another type and blank strings all come back as an empty string,
// so callers need a single isEmpty() test for "nothing usable here".
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// Apps awaiting review, besides the drafts that approved submissions leave.
void seed(AdminDemo& d) {
    // One stamp, a day back, serves as both creation and modification date of the seeded apps.
    const QString now = adminStamp(QDateTime::currentDateTimeUtc().addDays(-1));
    // The braces form an initializer list, so each tuple must have the same types: an int id and
    // three C strings. A row with a qint64 id would not compile beside these.
    for (const auto& [id, title, repo, summary] :
         {std::tuple{90501, "Hoppscotch", "hoppscotch/hoppscotch", "开源的接口调试工具，浏览器里就能用。"},
          std::tuple{90502, "Excalidraw", "excalidraw/excalidraw",
                     "手绘风格的在线白板，画流程图和草图很方便。"}})
        d.drafts.append(QJsonObject{{"id", id},
                                    {"title", QString::fromUtf8(title)},
                                    {"summary", QString::fromUtf8(summary)},
                                    {"icon", ""},
                                    {"repo", QString::fromLatin1(repo)},
                                    {"date", now},
                                    {"modified", now},
                                    {"downloads", 0},
                                    {"os", QJsonArray{"web"}},
                                    {"cats", QJsonArray{QStringLiteral("开发")}},
                                    {"type", "app"},
                                    {"status", "pending"}});
}

// Returns a position instead of a copy so that callers can replace or remove the entry in place.
// The position holds only until drafts is next prepended to or shortened; -1 means the app is not
// among the drafts.
qsizetype draftIndex(const AdminDemo& d, qint64 id) {
    for (qsizetype i = 0; i < d.drafts.size(); ++i)
        if (d.drafts[i].value("id").toInteger() == id) return i;
    return -1;
}

// The card of an app and its status, wherever it is kept.
std::optional<QJsonObject> cardOf(DemoState& st, qint64 id) {
    // The catalogue is asked first, so an id present in both stores would count as published.
    if (std::optional<QJsonObject> card = catalogOf(st).card(id)) {
        // The status is added to the copy here because moveTo() strips it before a card enters the
        // catalogue; for a draft it is part of the stored object.
        card->insert("status", "publish");
        return card;
    }
    const AdminDemo& d = adminOf(st);
    const qsizetype at = draftIndex(d, id);
    if (at < 0) return std::nullopt;
    return d.drafts[at];
}

// Builds on the host the client itself used, so that edit links lead back to the same server; a
// request without a Host header falls back to the loopback host.
QString siteOf(const Request& r) {
    const QString host = r.header("Host");
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
}

// Expects the card to carry its "status" already: list() inserts it, and cardOf() supplies it for
// change(). The two flags come from the sets in AppsDemo, not from the card.
QJsonObject rowOf(DemoState& st, const Request& r, const QJsonObject& card) {
    const qint64 id = card.value("id").toInteger();
    const AppsDemo& a = appsOf(st);
    return QJsonObject{
        {"id", id},
        {"title", card.value("title")},
        {"icon", card.value("icon")},
        {"repo", card.value("repo")},
        {"featured", a.featured.contains(id)},
        {"pinned", a.pinned.contains(id)},
        {"status", card.value("status")},
        {"summary", card.value("summary")},
        {"downloads", card.value("downloads")},
        {"modified", card.value("modified")},
        {"edit_url", QStringLiteral("%1/wp-admin/post.php?post=%2&action=edit").arg(siteOf(r)).arg(id)}};
}

Response list(DemoState& st, const Request& r) {
    const QString status = r.queryValue("status", "publish");
    if (status != u"publish" && status != u"draft" && status != u"pending")
        return Response::error(400, QStringLiteral("不认识的上架状态"));
    const QString q = r.queryValue("q").trimmed();
    // Text that is no number parses to 0 and, like 0 or a negative page, is raised to page 1. A
    // page past the end is no error; it gives an empty list with the true totals.
    const int page = std::max(1, r.queryValue("page", "1").toInt());
    QList<QJsonObject> cards;
    if (status == u"publish") {
        for (const QJsonValue& v : catalogOf(st).index()) cards.append(v.toObject());
    } else {
        for (const QJsonObject& d : adminOf(st).drafts)
            if (d.value("status").toString() == status) cards.append(d);
    }
    QJsonArray items;
    int matched = 0;
    // Taken by value because the status is written into the card below.
    for (QJsonObject card : cards) {
        if (!q.isEmpty() && !card.value("title").toString().contains(q, Qt::CaseInsensitive)) continue;
        // The counter advances for matches outside the page too, which makes it the total
        // afterwards. With 20 to a page, matches 0 to 19 divide to 0 and belong to page 1, and
        // match 20 divides to 1 and opens page 2.
        if (matched++ / kPerPage != page - 1) continue;
        card.insert("status", status);
        items.append(rowOf(st, r, card));
    }
    // Rounds up: 41 matches give (41 + 19) / 20 = 3 pages. No match gives 0, raised to 1 so that
    // there is still a first page to show.
    const int pages = std::max(1, (matched + kPerPage - 1) / kPerPage);
    return Response::json(QJsonObject{{"items", items}, {"pages", pages}, {"total", matched}}).withDelay(200);
}

// Moves an app between the public catalogue and the drafts.
void moveTo(DemoState& st, QJsonObject card, const QString& status) {
    AdminDemo& d = adminOf(st);
    const qint64 id = card.value("id").toInteger();
    // Looked up before anything is moved: it tells whether the app comes from the drafts or from
    // the catalogue.
    const qsizetype at = draftIndex(d, id);
    card.insert("modified", adminStamp(QDateTime::currentDateTimeUtc()));
    if (status == u"publish") {
        // Leaving the draft in place would keep the app in both stores, listed as published and as
        // a draft at once.
        if (at >= 0) d.drafts.removeAt(at);
        card.remove("status");
        catalogOf(st).changeApp(card);
        return;
    }
    // Runs before the card is stored as a draft, because cardOf() prefers the catalogue and would
    // go on reporting the app as published.
    catalogOf(st).deleteApp(id);
    card.insert("status", status);
    // A draft that only changes status, such as "pending" to "draft", keeps its position; an app
    // coming from the catalogue goes to the front.
    if (at >= 0)
        d.drafts[at] = card;
    else
        d.drafts.prepend(card);
}

// Keys of a card kept wherever the app is.
void changeCard(DemoState& st, qint64 id, const QJsonObject& keys) {
    AdminDemo& d = adminOf(st);
    const qsizetype at = draftIndex(d, id);
    // The id is set after the caller's keys are copied, so it wins over an "id" among them, and it
    // tells the catalogue which app is meant. Every change also renews the modification date.
    QJsonObject withId = keys;
    withId.insert("id", id);
    withId.insert("modified", adminStamp(QDateTime::currentDateTimeUtc()));
    if (at >= 0) {
        // Merges key by key, so whatever the caller did not name, including the draft's status,
        // stays as it was.
        for (auto it = withId.begin(); it != withId.end(); ++it) d.drafts[at].insert(it.key(), it.value());
        return;
    }
    catalogOf(st).changeApp(withId);
}

// Handles the switches and the inline fields of a list row. The body is an object with a single
// key naming what to change, and the answer is the row as it stands afterwards, so the client can
// replace it without reloading the list.
Response change(DemoState& st, const Request& r, qint64 id) {
    std::optional<QJsonObject> card = cardOf(st, id);
    if (!card) return Response::error(404, QStringLiteral("应用不存在或已删除"));
    const QJsonObject body = r.json().toObject();
    // A body that is not a JSON object is read as an empty one and is refused here as well, which
    // lets the code below take the first entry unconditionally.
    if (body.size() != 1) return Response::error(400, QStringLiteral("一次只能改一项"));
    AppsDemo& a = appsOf(st);
    const QString key = body.begin().key();
    const QJsonValue value = body.begin().value();
    if (key == u"status") {
        // "pending" can be listed but not set: an app leaves that state for "publish" or "draft"
        // and cannot be put back through this route.
        const QString status = value.toString();
        if (status != u"publish" && status != u"draft")
            return Response::error(400, QStringLiteral("不认识的上架状态"));
        if (text(*card, "title").isEmpty())
            return Response::error(422, QStringLiteral("没有标题的应用不能上架"));
        // Asking for the status the app already has succeeds without touching it, so its
        // modification date does not change.
        if (card->value("status").toString() != status) moveTo(st, *card, status);
    } else if (key == u"featured" || key == u"pinned") {
        // Only JSON numbers pass; true and false are refused although they look like a switch.
        if (!value.isDouble() || (value.toInt() != 0 && value.toInt() != 1))
            return Response::error(400, QStringLiteral("开关只能是 1 或 0"));
        QSet<qint64>& set = key == u"featured" ? a.featured : a.pinned;
        if (value.toInt() == 1)
            set.insert(id);
        else
            set.remove(id);
    } else if (key == u"summary") {
        const QString summary = value.toString().trimmed();
        if (summary.isEmpty()) return Response::error(400, QStringLiteral("简介不能为空"));
        changeCard(st, id, QJsonObject{{"summary", summary}});
    } else {
        return Response::error(400, QStringLiteral("不能这样修改"));
    }
    // The card is read again because the copy taken at the top predates the change and the app may
    // by now be in the other store.
    return Response::json(rowOf(st, r, *cardOf(st, id))).withDelay(250);
}

// Categories and systems by number, as the site's back office numbers its terms.
QJsonArray termOptions(DemoState& st, const char* block, int base) {
    // Numbers the entries by position: with base 201 the third category gets 203. The ids hold
    // only while the catalogue keeps its order, so they are worked out afresh for each request and
    // are not stored on a card.
    QJsonArray out;
    int i = 0;
    for (const QJsonValue& v : catalogOf(st).categories().value(QLatin1String(block)).toArray())
        out.append(QJsonObject{
            {"id", base + i++}, {"name", v.toObject().value("name")}, {"slug", v.toObject().value("slug")}});
    return out;
}

// Turns the names or slugs stored on a card into the ids the editor works with. The result follows
// the order of the options, and a value without a matching option is dropped.
QJsonArray idsOf(const QJsonArray& options, const QJsonArray& wanted, const char* key) {
    QJsonArray out;
    for (const QJsonValue& o : options)
        if (wanted.contains(o.toObject().value(QLatin1String(key)))) out.append(o.toObject().value("id"));
    return out;
}

// The inverse of idsOf(), for saving: ids that are not among the options vanish silently instead
// of failing the request.
QJsonArray valuesOf(const QJsonArray& options, const QJsonArray& ids, const char* key) {
    QJsonArray out;
    for (const QJsonValue& o : options)
        if (ids.contains(o.toObject().value("id"))) out.append(o.toObject().value(QLatin1String(key)));
    return out;
}

QJsonArray specialOptions(DemoState& st) {
    QJsonArray out;
    for (const QJsonValue& v : catalogOf(st).specials().value("items").toArray())
        out.append(QJsonObject{{"id", v.toObject().value("id")}, {"name", v.toObject().value("title")}});
    return out;
}

// Finds membership from the other side: it opens every special by its id and looks for the app in
// its list, because the app's card is not consulted for it.
QJsonArray specialsOf(DemoState& st, qint64 id) {
    QJsonArray out;
    for (const QJsonValue& o : specialOptions(st)) {
        const std::optional<QJsonObject> special =
            catalogOf(st).special(QString::number(o["id"].toInteger()));
        if (!special) continue;
        for (const QJsonValue& app : special->value("apps").toArray())
            if (app.toObject().value("id").toInteger() == id) out.append(o["id"]);
    }
    return out;
}

// Builds the whole form from the card, the catalogue's detail and the options to choose from.
// saveEdit() calls it too, to get the same numbered options the editor was shown.
QJsonObject editRecord(DemoState& st, qint64 id, const QJsonObject& card) {
    const std::optional<QJsonObject> detail = catalogOf(st).detail(id);
    const QJsonObject extra = appsOf(st).extras.value(id);
    const QString type = text(card, "type").isEmpty() ? QStringLiteral("app") : text(card, "type");
    // Games draw their categories from the "projects" block, numbered from 301, other types from
    // "apps", numbered from 201. A card without a type counts as an app.
    const QJsonArray categories =
        termOptions(st, type == u"game" ? "projects" : "apps", type == u"game" ? 301 : 201);
    const QJsonArray os = termOptions(st, "os", 401);
    QJsonArray sources;
    for (const QJsonValue& l : detail ? detail->value("links").toArray() : QJsonArray()) {
        const QJsonObject link = l.toObject();
        sources.append(QJsonObject{{"provider", link.value("provider")},
                                   {"label", link.value("label")},
                                   {"url", link.value("url")},
                                   {"code", link.value("code")}});
    }
    const QString repo = text(card, "repo");
    // The default slug is the repository name in lower case, "qier222/YesPlayMusic" giving
    // "yesplaymusic"; without a repository it is the app's id.
    QJsonObject r{{"id", id},
                  {"title", card.value("title")},
                  {"slug", repo.isEmpty() ? QString::number(id) : repo.section('/', 1).toLower()},
                  {"summary", card.value("summary")},
                  {"content", detail ? detail->value("content") : QJsonValue("")},
                  {"usage_notice", ""},
                  {"usage_notice_url", ""},
                  {"usage_notice_button", ""},
                  {"pinned", appsOf(st).pinned.contains(id)},
                  {"icon", card.value("icon")},
                  {"screenshots", card.value("screenshots").toArray()},
                  {"repo", repo},
                  {"project_urls", repo.isEmpty() ? QJsonArray() : QJsonArray{"https://github.com/" + repo}},
                  {"download_sources", sources},
                  {"special_ids", specialsOf(st, id)},
                  {"special_options", specialOptions(st)},
                  {"ai_special_id", kAiSpecial},
                  {"ai_topics", card.value("ai_topics").isArray() ? card.value("ai_topics") : QJsonArray()},
                  {"type", type},
                  {"categories", categories},
                  {"category_ids", idsOf(categories, card.value("cats").toArray(), "name")},
                  {"os_options", os},
                  {"os_ids", idsOf(os, card.value("os").toArray(), "slug")},
                  {"status", card.value("status")}};
    // Comes last so that what the editor saved earlier replaces the defaults above, for instance a
    // slug typed by hand.
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
}

// Splits the submitted form three ways: card fields go to the app's store, the pin to its set, the
// remaining keys to extras. Status and type in the body are ignored; publishing goes through
// change().
Response saveEdit(DemoState& st, const Request& r, qint64 id) {
    const std::optional<QJsonObject> card = cardOf(st, id);
    if (!card) return Response::error(404, QStringLiteral("应用不存在或已删除"));
    const QJsonObject body = r.json().toObject();
    if (text(body, "title").isEmpty()) return Response::error(400, QStringLiteral("标题不能为空"));
    // The form sends category and system ids, but cards hold names and slugs. The option lists of
    // this record translate them back.
    const QJsonObject before = editRecord(st, id, *card);
    const QJsonArray categories = before.value("categories").toArray();
    const QJsonArray os = before.value("os_options").toArray();
    QJsonObject keys{{"title", text(body, "title")},
                     {"summary", text(body, "summary")},
                     {"content", body.value("content").toString()},
                     {"icon", text(body, "icon")},
                     {"repo", text(body, "repo")},
                     {"screenshots", body.value("screenshots").toArray()},
                     {"cats", valuesOf(categories, body.value("category_ids").toArray(), "name")},
                     {"os", valuesOf(os, body.value("os_ids").toArray(), "slug")}};
    // Without an array in the body the key is left out, and the merge in changeCard() then keeps
    // the topics already stored.
    if (body.value("ai_topics").isArray()) keys.insert("ai_topics", body.value("ai_topics"));
    changeCard(st, id, keys);
    AppsDemo& a = appsOf(st);
    if (body.value("pinned").toBool())
        a.pinned.insert(id);
    else
        a.pinned.remove(id);
    // Collects only the keys the body has, so an absent one is not stored as null and cannot blank
    // out its default in editRecord().
    QJsonObject extra;
    for (const char* key : {"slug", "usage_notice", "usage_notice_url", "usage_notice_button", "project_urls",
                            "download_sources", "special_ids"})
        if (body.contains(QLatin1String(key)))
            extra.insert(QLatin1String(key), body.value(QLatin1String(key)));
    // Replaces the earlier record as a whole: a key saved before but missing from this body goes
    // back to its default.
    a.extras.insert(id, extra);
    return Response::json(QJsonObject{{"ok", true}}).withDelay(400);
}

const DemoArea area("admin_apps", [](DevServer& server, DemoState& st) {
    // The handlers outlive this callback, so they keep a pointer to the state and take the lock
    // anew for each request.
    DemoState* s = &st;
    {
        std::lock_guard g(st.mutex());
        seed(adminOf(st));
    }
    server.demoRoute("GET", "/admin/apps", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        return list(*s, r);
    });
    server.demoRoute("POST", "/admin/apps/([0-9]+)", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        return change(*s, r, r.captures.value(0).toLongLong());
    });
    server.demoRoute("GET", "/admin/apps/([0-9]+)/edit", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        const qint64 id = r.captures.value(0).toLongLong();
        const std::optional<QJsonObject> card = cardOf(*s, id);
        if (!card) return Response::error(404, QStringLiteral("应用不存在或已删除"));
        return Response::json(editRecord(*s, id, *card)).withDelay(300);
    });
    server.demoRoute("POST", "/admin/apps/([0-9]+)/edit", [s](const Request& r) {
        std::lock_guard g(s->mutex());
        return saveEdit(*s, r, r.captures.value(0).toLongLong());
    });
});

}  // namespace

}  // namespace dev
