/*
 * Tests the trend list at two levels: the functions in trend are called directly on a State or a
 * JSON array, and a TrendPage is tapped like a user would and judged by the widgets it shows. Page
 * tests put their lists into the answers map first, since the route handlers look there only when
 * a request arrives. Requests and card rebuilding finish in later event loop turns, so results are
 * awaited with the QTRY_ macros, while changes to the page's state are compared right after the
 * tap. The routes are registered again before each test, so a test may replace them freely.
 */
#include "catalog/trend.h"
#include "catalog/trend_logic.h"

#include "catalog/cards.h"
#include "catalog/repo_card.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/pull_refresh.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using bvtest::child;
using bvtest::tap;
using bvtest::Toasts;
using dev::Request;
using dev::Response;

namespace {

QJsonObject repoItem(const QString& name, const QString& language) {
    // A null language leaves the key out entirely; an empty but non-null one is stored as an empty
    // string.
    QJsonObject o{{"repo", "o/" + name}, {"name", name}, {"owner", "o"}, {"stars", 100}};
    if (!language.isNull()) o.insert("language", language);
    return o;
}

// Items named after their languages: "Go1", "Go2", "Rust1", … in the given order.
QJsonArray items(const QStringList& languages) {
    QJsonArray out;
    // A missing key starts at zero and is incremented before use, so the first suffix is 1: Go,
    // Rust, Go becomes Go1, Rust1, Go2.
    QHash<QString, int> n;
    for (const QString& l : languages) out.append(repoItem(l + QString::number(++n[l]), l));
    return out;
}

// The cards on screen (rebuilt ones go at the next turn, new ones show then).
QList<RepoCard*> cards(TrendPage* page) {
    // The order is that of the child widgets, not of their positions on screen. isVisibleTo
    // ignores whether the page's own ancestors are shown, so the pane's visibility does not
    // matter.
    QList<RepoCard*> out;
    for (auto* card : page->findChildren<RepoCard*>())
        if (card->isVisibleTo(page)) out << card;
    return out;
}

QStringList cardNames(TrendPage* page) {
    QStringList names;
    for (auto* card : cards(page)) names << json::str(*card->repo(), "name");
    return names;
}

QStringList chipTexts(TrendPage* page) {
    QStringList out;
    // Matched by prefix, since the chips' object names differ after it. The chip for all languages
    // is included, so an empty result means there is no language row at all.
    for (auto* pill : page->findChildren<TagPill*>())
        if (pill->objectName().startsWith("trendLang")) out << pill->text();
    return out;
}

// Gives null while no such chip exists, so callers wait for the list to arrive before they tap the
// result.
TagPill* langChip(TrendPage* page, const QString& text) {
    for (auto* pill : page->findChildren<TagPill*>())
        if (pill->objectName().startsWith("trendLang") && pill->text() == text) return pill;
    return nullptr;
}

PickChip* chip(TrendPage* page, const QString& label) {
    // These chips share one object name, so the label is what tells them apart.
    for (auto* c : page->findChildren<PickChip*>("trendChip"))
        if (c->labelWidget()->text() == label) return c;
    return nullptr;
}

}  // namespace

class TestTrend : public QObject {
    Q_OBJECT
    bvtest::ScreenBackend backend;
    // The GitHub list answered per period.
    std::shared_ptr<QHash<QString, QJsonObject>> answers = std::make_shared<QHash<QString, QJsonObject>>();
    dev::DevServer& server() { return backend.server(); }

    void serveLists() {
        // The handler holds its own reference to the map, so it sees lists that a test inserts
        // later. A period without an entry yields an empty object, which is a reply without items.
        auto a = answers;
        server().route("GET", "/github/trending",
                       [a](const Request& r) { return Response::json(a->value(r.queryValue("since"))); });
        // Always three rows whatever the limit, titled after the requested ranking: by=stars gives
        // stars0, stars1 and stars2.
        server().route("GET", "/rank", [](const Request& r) {
            QJsonArray apps;
            for (int i = 0; i < 3; ++i)
                apps.append(QJsonObject{{"id", 100 + i}, {"title", r.queryValue("by") + QString::number(i)}});
            return Response::json(QJsonObject{{"items", apps}});
        });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(backend.start()); }
    // QtTest runs this before every test function and every data row, so lists and replaced routes
    // do not carry over from one to the next.
    void init() {
        QVERIFY(backend.fresh());
        answers->clear();
        serveLists();
    }
    void cleanup() { backend.settle(); }
    void cleanupTestCase() { backend.stop(); }

    // What each control does to the language filter and whether the list loads again.
    void languageResetMatrix_data() {
        // Each row starts with the language Go. The filter is dropped on arriving at GitHub from
        // the rankings or on picking another period; it survives going to the rankings and moving
        // between them. Choosing what is already chosen changes nothing and loads nothing.
        QTest::addColumn<bool>("github");
        QTest::addColumn<QString>("control");  // "source:<github|rank>", "key:<key>", "lang:<lang>"
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("path");
        QTest::newRow("GitHub half again") << true << "source:github" << false << "Go"
                                           << "/github/trending?since=daily";
        QTest::newRow("to the rankings") << true << "source:rank" << true << "Go"
                                         << "/rank?by=downloads&limit=50";
        QTest::newRow("back to GitHub") << false << "source:github" << true << ""
                                        << "/github/trending?since=daily";
        QTest::newRow("another period") << true << "key:weekly" << true << ""
                                        << "/github/trending?since=weekly";
        QTest::newRow("the same period") << true << "key:daily" << false << "Go"
                                         << "/github/trending?since=daily";
        QTest::newRow("another ranking") << false << "key:stars" << true << "Go"
                                         << "/rank?by=stars&limit=50";
        QTest::newRow("the same ranking") << false << "key:downloads" << false << "Go"
                                          << "/rank?by=downloads&limit=50";
        QTest::newRow("a language") << true << "lang:Rust" << false << "Rust"
                                    << "/github/trending?since=daily";
    }
    void languageResetMatrix() {
        QFETCH(bool, github);
        QFETCH(QString, control);
        QFETCH(bool, loads);
        QFETCH(QString, lang);
        QFETCH(QString, path);
        // The fields left alone matter: the expected paths rely on a new State having the daily
        // period and the downloads ranking. The source is set directly so that no reset runs
        // before the control under test.
        trend::State s;
        s.github = github;
        s.lang = "Go";
        // Splits at the first colon: "source:rank" gives kind "source" and value "rank", so
        // chooseSource receives false.
        const QString kind = control.section(':', 0, 0), value = control.section(':', 1);
        bool loaded = false;
        if (kind == "source") loaded = trend::chooseSource(s, value == "github");
        if (kind == "key") loaded = trend::chooseKey(s, value);
        // Choosing a language reports no load, so loaded stays false as its row expects.
        if (kind == "lang") trend::chooseLanguage(s, value);
        QCOMPARE(loaded, loads);
        QCOMPARE(s.lang, lang);
        QCOMPARE(trend::path(s), path);
    }

    // Counted over every item, most first, first appearance breaking ties, at most 10.
    void languageChips() {
        // Rust counts three, Go two and C one.
        QCOMPARE(trend::languages(items({"Go", "Rust", "Rust", "Go", "C", "Rust"})),
                 QStringList({"Rust", "Go", "C"}));
        // Both count two, so C leads because it appears first.
        QCOMPARE(trend::languages(items({"C", "Go", "Go", "C"})), QStringList({"C", "Go"}));
        // A missing language and an empty one are both left out of the count.
        QJsonArray none{QJsonObject{{"name", "a"}}, QJsonObject{{"name", "b"}, {"language", ""}}};
        QVERIFY(trend::languages(none).isEmpty());
        // L0 to L11 occur once each and L11 twice more, so L11 leads with three. The other nine
        // places go to L0 through L8 by first appearance, which leaves out L9 and L10.
        QStringList many;
        for (int i = 0; i < 12; ++i) many << QStringLiteral("L%1").arg(i);
        many << "L11"
             << "L11";
        const QStringList top = trend::languages(items(many));
        QCOMPARE(top.size(), 10);
        QCOMPARE(top.first(), QStringLiteral("L11"));
        QVERIFY(!top.contains("L10"));
        // The result holds indexes into the unfiltered array, here 0 and 2 for Go; an empty
        // language selects every item.
        QCOMPARE(trend::shown(items({"Go", "C", "Go"}), "Go"), QList<int>({0, 2}));
        QCOMPARE(trend::shown(items({"Go", "C"}), ""), QList<int>({0, 1}));
    }

    // Skeletons first, then the cards; a language chip filters and ranks restart at 1.
    void loadsAndFilters() {
        answers->insert("daily", QJsonObject{{"items", items({"Go", "Rust", "Go", "C"})}});
        bvtest::Pane pane({1000, 760});
        auto* page = new TrendPage(pane.root);
        page->resize(pane.root->size());
        page->show();
        // Checked before control returns to the event loop, so the first answer cannot have been
        // handled yet.
        QVERIFY(!page->items());
        QCOMPARE(page->findChildren<Skel*>().size(), 6);
        QTRY_COMPARE(cardNames(page), QStringList({"Go1", "Rust1", "Go2", "C1"}));
        // Go counts two; Rust and C tie at one and keep their order of appearance, behind the chip
        // for all languages.
        QCOMPARE(chipTexts(page), QStringList({"全部语言", "Go", "Rust", "C"}));
        tap(langChip(page, "Go"));
        QCOMPARE(page->state().lang, QStringLiteral("Go"));
        QTRY_COMPARE(cardNames(page), QStringList({"Go1", "Go2"}));
        // Go2 is third in the full list but ranks second among the filtered cards.
        QList<QString> ranks;
        for (auto* card : cards(page)) ranks << card->rankLabel()->text();
        QCOMPARE(ranks, QList<QString>({"1", "2"}));
        QCOMPARE(server().count("GET", "/github/trending"), 1);  // filtering loads nothing
        tap(langChip(page, "全部语言"));
        QTRY_COMPARE(cardNames(page).size(), 4);
    }

    // The same map is used by a card before and after a filter, so what an explanation
    // wrote into it stays.
    void filterKeepsSharedMaps() {
        answers->insert("daily", QJsonObject{{"items", items({"Go", "C"})}});
        bvtest::Pane pane;
        auto* page = new TrendPage(pane.root);
        page->show();
        QTRY_COMPARE(page->repos().size(), 2);
        page->repos().first()->insert("talk", "已经讲过");
        tap(langChip(page, "Go"));
        QTRY_COMPARE(cards(page).size(), 1);
        // This compares pointers, not contents: a rebuilt card that held a copy of the map would
        // lose text written through the page's list.
        QCOMPARE(cards(page).first()->repo(), page->repos().first());
        QCOMPARE(json::str(*cards(page).first()->repo(), "talk"), QStringLiteral("已经讲过"));
    }

    void switchingClearsFilter() {
        answers->insert("daily", QJsonObject{{"items", items({"Go", "C"})}});
        answers->insert("weekly", QJsonObject{{"items", items({"Go", "Dart"})}});
        bvtest::Pane pane;
        auto* page = new TrendPage(pane.root);
        page->show();
        QTRY_VERIFY(langChip(page, "Go"));
        tap(langChip(page, "Go"));
        tap(chip(page, "本周热门"));
        // Null and empty strings compare equal, so this only requires that no language is
        // selected.
        QCOMPARE(page->state().lang, QString());
        QTRY_COMPARE(cardNames(page), QStringList({"Go1", "Dart1"}));

        tap(langChip(page, "Dart"));
        QTRY_COMPARE(cardNames(page), QStringList({"Dart1"}));
        // Segment 0 is GitHub and segment 1 the rankings.
        tap(page->findChildren<QWidget*>("trendSeg").at(1));
        QTRY_COMPARE(page->findChildren<AppRow*>().size(), 3);
        QVERIFY(chipTexts(page).isEmpty());
        QVERIFY(chip(page, "下载榜")->isSelected());
        tap(chip(page, "Star 榜"));
        // The rows above came from a ranking request, so there is a last one to dereference; the
        // wait is for the newer one to replace downloads.
        QTRY_VERIFY(server().last("GET", "/rank")->queryValue("by") == "stars");
        QCOMPARE(server().last("GET", "/rank")->queryValue("limit"), QStringLiteral("50"));
        tap(page->findChildren<QWidget*>("trendSeg").at(0));
        // Dart was still chosen when the page left GitHub; returning clears it but keeps the
        // weekly period.
        QCOMPARE(page->state().lang, QString());
        QCOMPARE(page->state().since, QStringLiteral("weekly"));
        QTRY_COMPARE(cardNames(page), QStringList({"Go1", "Dart1"}));
    }

    // A quiet reload keeps the list and the filter; with nothing of that language left the
    // GitHub empty text shows, and the language row still offers every language.
    void silentReloadKeepsFilter() {
        answers->insert("daily", QJsonObject{{"items", items({"Go", "C"})}});
        bvtest::Pane pane;
        auto* page = new TrendPage(pane.root);
        page->show();
        QTRY_VERIFY(langChip(page, "Go"));
        tap(langChip(page, "Go"));
        answers->insert("daily", QJsonObject{{"items", items({"C", "Rust"})}});
        // A stale cached row, so the watch asks the network again.
        QCoro::waitFor(Api::I()._markStale(CacheWhere::AllButIndex));
        // Bumped only after the rows are marked stale; in the other order the watch could still
        // find a fresh row and skip the network.
        Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
        QVERIFY(page->items());  // nothing blanked meanwhile
        QTRY_COMPARE(page->items()->size(), 2);
        // Old and new list both have two items, so the size cannot tell them apart. Rust in second
        // place, where C used to be, proves the new list has arrived.
        QTRY_COMPARE(json::str(page->items()->at(1).toObject(), "language"), QStringLiteral("Rust"));
        QCOMPARE(page->state().lang, QStringLiteral("Go"));
        QVERIFY(cardNames(page).isEmpty());
        QCOMPARE(child<ElidedLabel>(page, "emptyText")->text(),
                 QStringLiteral("GitHub 热榜还在同步，过一会儿再来看看"));
        QCOMPARE(chipTexts(page).value(0), QStringLiteral("全部语言"));
    }

    void emptyStates_data() {
        QTest::addColumn<bool>("github");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("GitHub without items") << true << 200 << "GitHub 热榜还在同步，过一会儿再来看看";
        QTest::newRow("ranking without items") << false << 200 << "这个榜单暂时还没有数据";
        QTest::newRow("first load fails") << true << 500 << "榜单出错了";
    }
    void emptyStates() {
        QFETCH(bool, github);
        QFETCH(int, status);
        QFETCH(QString, text);
        // A successful reply without an items key must count as an empty list, while a failed
        // first load shows the server's own message in the same label.
        const auto answer = [status](const Request&) {
            return status == 200 ? Response::json(QJsonObject{{"other", 1}})
                                 : Response::error(status, QStringLiteral("榜单出错了"));
        };
        server().route("GET", "/github/trending", answer);
        server().route("GET", "/rank", answer);
        bvtest::Pane pane;
        auto* page = new TrendPage(pane.root);
        page->show();
        // The page opens on GitHub, so ranking rows have to switch first.
        if (!github) tap(page->findChildren<QWidget*>("trendSeg").at(1));
        QTRY_VERIFY(child<ElidedLabel>(page, "emptyText"));
        QCOMPARE(child<ElidedLabel>(page, "emptyText")->text(), text);
        QVERIFY(chipTexts(page).isEmpty());
    }

    // A failed pull shows the failure and keeps the list; a superseded pull is dropped.
    void pullToRefresh() {
        answers->insert("daily", QJsonObject{{"items", items({"Go"})}});
        answers->insert("monthly", QJsonObject{{"items", items({"C", "C"})}});
        bvtest::Pane pane;
        Toasts toasts;
        auto* page = new TrendPage(pane.root);
        page->show();
        QTRY_COMPARE(cardNames(page), QStringList({"Go1"}));
        // The scripted error serves the first pull only; the next one reaches the route again and
        // gets Rust.
        server().script("GET", "/github/trending", Response::error(500, QStringLiteral("刷新失败了")));
        QCoro::waitFor(page->scroll()->refresh());
        QCOMPARE(toasts.texts, QStringList({"刷新失败了"}));
        QTRY_COMPARE(cardNames(page), QStringList({"Go1"}));

        answers->insert("daily", QJsonObject{{"items", items({"Rust"})}});
        QCoro::waitFor(page->scroll()->refresh());
        QTRY_COMPARE(cardNames(page), QStringList({"Rust1"}));

        // Only the day's list answers late: the month's request can reach the server first.
        auto a = answers;
        // The daily answer is now Go, which differs from the Rust on screen and from the monthly
        // list, so a late answer wrongly applied would show up as Go1.
        server().route("GET", "/github/trending", [a](const Request& r) {
            const QString since = r.queryValue("since");
            if (since != QLatin1String("daily")) return Response::json(a->value(since));
            return Response::json(QJsonObject{{"items", items({"Go"})}}).withDelay(300);
        });
        // The pull must still be pending when the month is chosen. Waiting for it afterwards lets
        // the late answer arrive before the list is compared, and the task is moved because it
        // cannot be copied.
        auto late = page->refreshFromNetwork();
        tap(chip(page, "本月热门"));
        QCoro::waitFor(std::move(late));
        QTRY_COMPARE(cardNames(page), QStringList({"C1", "C2"}));
    }

    void wideShowsTwoColumns() {
        answers->insert("daily", QJsonObject{{"items", items({"Go", "C", "Rust"})}});
        bvtest::Pane pane({1200, 760});
        auto* page = new TrendPage(pane.root);
        page->resize(1000, 760);
        page->show();
        // All three cards must exist before they are indexed below.
        QTRY_COMPARE(cardNames(page).size(), 3);
        // At a width of 1000 the second card sits to the right of the first; at 800 both share the
        // same left edge, so the layout has to follow a resize without a new load.
        QTRY_VERIFY(cards(page).at(1)->x() > cards(page).at(0)->x());
        page->resize(800, 760);
        QTRY_COMPARE(cards(page).at(1)->x(), cards(page).at(0)->x());
    }
};

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTrend)
#include "test_trend.moc"
