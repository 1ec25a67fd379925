/*
 * Checks the specials screens from their plain rules up to whole pages. Colour, topic, column and
 * tile rules are compared directly; cards and pages are then built as widgets and read back
 * through their accessors. A page test sets its canned reply, or starts the demo data, on the
 * shared gateway before it pushes the page, so the reply is in place whenever the page asks.
 * Replies come asynchronously: what they bring is awaited with the QTRY macros, and what shows at
 * once is checked with plain ones.
 */
#include "catalog/collections.h"

#include "catalog/cards.h"
#include "catalog/collections_logic.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "ui/cell_grid.h"
#include "ui/ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace apitest;

namespace {

QJsonObject obj(const char* json) {
    // Malformed text raises no error here: fromJson gives a null document and object() an empty
    // object, so a typo in a literal surfaces as missing fields in the test that uses it.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

template <class W>
W* child(QWidget* in, const char* name) {
    // Searches all descendants and returns null when none of that type has the name. The tests
    // rely on the null, both to wait for a label and to show that it is absent.
    return in->findChild<W*>(QLatin1String(name));
}

void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QStringList chipLabels(const SpecialPage* page) {
    QStringList out;
    for (PickChip* c : page->topicChips()) out << c->labelWidget()->text();
    return out;
}

// Returns an empty string when no chip is selected, which is distinct from "全部", the chip that is
// selected when no topic applies.
QString selectedChip(const SpecialPage* page) {
    for (PickChip* c : page->topicChips())
        if (c->isSelected()) return c->labelWidget()->text();
    return {};
}

QStringList rowTitles(const SpecialPage* page) {
    QStringList out;
    // Every row has to contain a ResourceName, as the result of findChild is used without a null
    // check.
    for (AppRow* r : page->rows()) out << r->findChild<ResourceName*>()->titleLabel()->text();
    return out;
}

// An AI special whose apps carry the topics A and B.
QJsonObject aiSpecial(qint64 id, bool withA = true) {
    // Without withA, apps 1 and 3 are left out. Apps 2 and 4 remain, so topic A disappears from
    // the special while B stays.
    QJsonArray apps;
    if (withA) apps.append(obj(R"({"id":1,"title":"一号","ai_topics":["A"]})"));
    // The 7 is not a string and must be skipped: topics() is expected to give A and B alone.
    apps.append(obj(R"({"id":2,"title":"二号","ai_topics":["B",7]})"));
    if (withA) apps.append(obj(R"({"id":3,"title":"三号","ai_topics":["A","B"]})"));
    // An app without topics appears only in the unfiltered list: four apps in all, two under A.
    apps.append(obj(R"({"id":4,"title":"四号"})"));
    return QJsonObject{
        {"id", id}, {"title", "AI 工具"}, {"slug", "brivane-ai"}, {"is_ai", true}, {"apps", apps}};
}

}  // namespace

class TestSpecials : public bvtest::GatewayTest {
    Q_OBJECT

private Q_SLOTS:
    // Exactly six hex digits are accepted, after one optional leading #, and the result is opaque:
    // "ff8800" becomes 0xFFFF8800. Any other input in the table yields the default colour.
    void spColor_data() {
        QTest::addColumn<QJsonValue>("color");
        QTest::addColumn<QRgb>("rgb");
        QTest::newRow("#ff8800") << QJsonValue("#ff8800") << 0xFFFF8800u;
        QTest::newRow("without #") << QJsonValue("ff8800") << 0xFFFF8800u;
        QTest::newRow("upper case") << QJsonValue("#7B5CFF") << 0xFF7B5CFFu;
        QTest::newRow("three digits") << QJsonValue("#f80") << specials::kDefaultColor;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << specials::kDefaultColor;
        QTest::newRow("null") << QJsonValue() << specials::kDefaultColor;
        QTest::newRow("empty") << QJsonValue("") << specials::kDefaultColor;
        // Dropping one # leaves "#ff8800", which is seven characters and still not plain hex.
        QTest::newRow("only the first # goes") << QJsonValue("##ff8800") << specials::kDefaultColor;
        QTest::newRow("not hex") << QJsonValue("#ff88zz") << specials::kDefaultColor;
        // Six characters long, and a number parser that allows a sign would take it, so checking
        // the length and parsing is not enough.
        QTest::newRow("signed") << QJsonValue("+ff880") << specials::kDefaultColor;
        QTest::newRow("eight digits") << QJsonValue("#80ff8800") << specials::kDefaultColor;
        QTest::newRow("a number reads as its text") << QJsonValue(123456) << 0xFF123456u;
    }
    void spColor() {
        QFETCH(QJsonValue, color);
        QFETCH(QRgb, rgb);
        QJsonObject special;
        // The undefined row leaves the key out, while the null row stores an explicit null, which
        // keeps the two cases apart.
        if (!color.isUndefined()) special.insert("color", color);
        QCOMPARE(specials::spColor(special).rgba(), rgb);
    }

    void topics() {
        // A and B each occur in two apps but are listed once.
        QCOMPARE(specials::topics(aiSpecial(1)), (QStringList{"A", "B"}));
        QJsonObject plain = aiSpecial(1);
        plain.insert("is_ai", false);
        QVERIFY(specials::topics(plain).isEmpty());
        // The text "true" does not count as the boolean.
        plain.insert("is_ai", "true");
        QVERIFY(specials::topics(plain).isEmpty());
        QCOMPARE(specials::effectiveTopic({"A", "B"}, "A"), QString("A"));
        // A topic that is not on offer resolves to the empty string, the same value that means no
        // filter and shows all four apps below.
        QCOMPARE(specials::effectiveTopic({"B"}, "A"), QString());
        QCOMPARE(specials::shownApps(aiSpecial(1), "A").size(), 2);
        QCOMPARE(specials::shownApps(aiSpecial(1), "").size(), 4);
    }

    // Both sides of each breakpoint: the second column starts at 480 and the third at 700.
    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("479") << 479 << 1;
        QTest::newRow("480") << 480 << 2;
        QTest::newRow("699") << 699 << 2;
        QTest::newRow("700") << 700 << 3;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(specials::gridColumns(width), columns);
    }

    void cardIconsAndCount() {
        const QJsonObject five = obj(R"({"id":1,"title":"装机必备","icons":["a","b","c","d","e"]})");
        SpecialCard card(five, 268);
        // Only the first three of the five icons are kept, in their order.
        QCOMPARE(card.icons(), (QStringList{"a", "b", "c"}));
        QCOMPARE(card.countText(), QString("0 款"));
        QCOMPARE(card.width(), 268);
        // Without a subtitle the label is not created at all, so callers must expect null.
        QVERIFY(!card.subtitleLabel());
        SpecialCard bare(obj(R"({"id":2,"title":"空","count":12,"subtitle":"一句话"})"));
        QVERIFY(bare.icons().isEmpty());
        QCOMPARE(bare.countText(), QString("12 款"));
        QCOMPARE(bare.subtitleLabel()->text(), QString("一句话"));
        // The card counts 0 while the special's page counts its apps.
        QCOMPARE(specials::pageCount(aiSpecial(1)), QString("专题 · 4 款"));
        // With no apps to draw on, the special's own icons are used.
        QCOMPARE(specials::heroIcons(obj(R"({"icons":["x","y"]})")), (QStringList{"x", "y"}));
        // Icons of the apps win over the special's own "x", and an app with an empty icon is
        // passed over, leaving i1 and i2.
        QCOMPARE(
            specials::heroIcons(obj(R"({"icons":["x"],"apps":[{"icon":""},{"icon":"i1"},{"icon":"i2"}]})")),
            (QStringList{"i1", "i2"}));
    }

    void tilePlaces() {
        const specials::TilePlace first = specials::cardTile(0);
        QCOMPARE(first.top, 22.0);
        QCOMPARE(first.right, 14.0);
        QCOMPARE(first.angle, -0.16);
        QCOMPARE(specials::cardTile(2).top, 38.0);
        QCOMPARE(specials::cardTile(2).right, 74.0);
        const specials::TilePlace fourth = specials::heroTile(3);
        // Index 3 lies 58 + 50 + 10 = 118 from the top and 18 + 44 + 8 = 70 from the right.
        // QCOMPARE tolerates rounding in doubles, so such sums can be compared directly.
        QCOMPARE(fourth.top, 58.0 + 50 + 10);
        QCOMPARE(fourth.right, 18.0 + 44 + 8);
        QCOMPARE(fourth.angle, 0.14);
        QCOMPARE(specials::heroTile(2).angle, -0.14);
    }

    void aiTopicChips() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/specials/91",
                       [](const dev::Request&) { return dev::Response::json(aiSpecial(91)); });
        bvtest::Pane pane;
        // Built from an id and a title only, so the chips and rows checked below can come only
        // from the answer.
        auto* page = new SpecialPage(QJsonObject{{"id", 91}, {"title", "AI 工具"}});
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->loaded());
        // The page puts "全部" in front of the topics, so index 0 clears the filter and index 1 is
        // A.
        QCOMPARE(chipLabels(page), (QStringList{"全部", "A", "B"}));
        QCOMPARE(selectedChip(page), QString("全部"));
        QCOMPARE(page->rows().size(), 4);

        tap(page->topicChips().at(1));
        QCOMPARE(selectedChip(page), QString("A"));
        QCOMPARE(rowTitles(page), (QStringList{"一号", "三号"}));
        QCOMPARE(page->rows().at(0)->rankLabel()->text(), QString("1"));
        // Ranks are counted within the filtered list: "三号" is third of all the apps but second
        // under A.
        QCOMPARE(page->rows().at(1)->rankLabel()->text(), QString("2"));

        // Tapping the chosen chip changes nothing.
        tap(page->topicChips().at(1));
        QCOMPARE(page->rows().size(), 2);
        tap(page->topicChips().at(0));
        QCOMPARE(page->rows().size(), 4);
    }

    void selectedTopicSurvivesAnswers() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/specials/92", [](const dev::Request&) {
            // The answer lacks topic A, and its delay leaves time to choose A while the page still
            // shows the card's apps.
            return dev::Response::json(aiSpecial(92, false)).withDelay(200);
        });
        bvtest::Pane pane;
        // The card carried the apps: they show at once, and the chips with them.
        auto* page = new SpecialPage(aiSpecial(92));
        pane.nav->push(page, noTransition());
        // loaded() speaks of the answer, not of visible rows: four rows are already there while it
        // is false.
        QVERIFY(!page->loaded());
        QCOMPARE(page->rows().size(), 4);
        page->chooseTopic("A");
        QCOMPARE(page->rows().size(), 2);
        QTRY_VERIFY(page->loaded());
        // The choice is remembered even though the new apps no longer offer it; only the effective
        // topic falls back to empty.
        QCOMPARE(page->selectedTopic(), QString("A"));
        QCOMPARE(page->effectiveTopic(), QString());
        // The count is 2 before and after, but for different reasons: first apps 1 and 3 under A,
        // now apps 2 and 4 with no filter. The chip check below tells the two apart.
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(selectedChip(page), QString("全部"));
    }

    void notAiShowsNoChips() {
        bvtest::TestBackend& backend = *_gateway.backend;
        QJsonObject plain = aiSpecial(93);
        // The apps keep their topics, so it is the flag alone that removes the chips.
        plain.insert("is_ai", false);
        plain.insert("slug", "plain");
        plain.insert("desc", "一段说明");
        // The handler holds its own copy of the object and does not depend on the local variable.
        backend->route("GET", "/specials/93",
                       [plain](const dev::Request&) { return dev::Response::json(plain); });
        bvtest::Pane pane;
        auto* page = new SpecialPage(QJsonObject{{"id", 93}});
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->loaded());
        QVERIFY(page->topicChips().isEmpty());
        QCOMPARE(page->rows().size(), 4);
        QCOMPARE(child<ElidedLabel>(page, "specialDesc")->text(), QString("一段说明"));
    }

    void failedSpecial() {
        bvtest::TestBackend& backend = *_gateway.backend;
        backend->route("GET", "/specials/94",
                       [](const dev::Request&) { return dev::Response::error(404, "专题不存在"); });
        bvtest::Pane pane;
        auto* bare = new SpecialPage(QJsonObject{{"id", 94}, {"title", "没了"}});
        pane.nav->push(bare, noTransition());
        QTRY_VERIFY(child<ElidedLabel>(bare, "specialFailure"));
        QCOMPARE(child<ElidedLabel>(bare, "specialFailure")->text(), QString("专题不存在"));
        // With nothing else to show, the four Skel widgets stay on the page beside the message.
        QCOMPARE(bare->findChildren<Skel*>().size(), 4);
        // A card that carried apps keeps them.
        auto* carried = new SpecialPage(aiSpecial(94));
        pane.nav->push(carried, noTransition());
        // The first request came from the bare page, so the second belongs to this one.
        QVERIFY(backend->waitForRequests("GET", "/specials/94", 2));
        // A request that has arrived is not yet an answer that was handled. Another one to the
        // same path is taken to its failure before the page is examined, since the checks below
        // would also hold if nothing had come back.
        QVERIFY(failureOf(Api::I().get("/specials/94", false)));
        QCOMPARE(carried->rows().size(), 4);
        QVERIFY(!child<ElidedLabel>(carried, "specialFailure"));
    }

    void specialsPage() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        bvtest::TestBackend& backend = *_gateway.backend;
        // 699 is the widest size with two columns, so one more pixel crosses the breakpoint.
        bvtest::Pane pane({699, 800});
        auto* page = new SpecialsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(!page->cards().isEmpty());
        QCOMPARE(page->columns(), 2);
        QTRY_COMPARE(page->cards().first()->height(), 176);
        pane.window.resize(700, 800);
        // The page sits inside the nav, so the nav is given the new size along with the window.
        pane.nav->setGeometry(0, 0, 700, 800);
        QTRY_COMPARE(page->columns(), 3);
        // A card's own y is relative to its cell, so the cells are compared instead. Three equal
        // values mean that the first three cards share one row.
        QTRY_COMPARE(page->cards().at(1)->parentWidget()->y(), page->cards().at(0)->parentWidget()->y());
        QTRY_COMPARE(page->cards().at(2)->parentWidget()->y(), page->cards().at(0)->parentWidget()->y());

        // A card opens its special.
        SpecialCard* first = page->cards().first();
        // Read before the tap, so the later comparison needs nothing from the list page.
        const qint64 id = json::integer(first->special(), "id");
        tap(first);
        QTRY_VERIFY(qobject_cast<SpecialPage*>(pane.nav->top()));
        auto* special = static_cast<SpecialPage*>(pane.nav->top());
        QCOMPARE(json::integer(special->special(), "id"), id);
        QTRY_VERIFY(special->loaded());
        QVERIFY(!special->rows().isEmpty());
    }

    void specialsPageStates() {
        bvtest::TestBackend& backend = *_gateway.backend;
        bvtest::NoSnapshots none;
        backend->route("GET", "/specials", [](const dev::Request&) {
            // The delay keeps the waiting state in place long enough to count its three Skel
            // widgets.
            return dev::Response::error(500, "专题加载失败").withDelay(150);
        });
        bvtest::Pane pane;
        auto* page = new SpecialsPage;
        pane.nav->push(page, noTransition());
        QCOMPARE(page->findChildren<Skel*>().size(), 3);
        QTRY_VERIFY(child<ElidedLabel>(page, "specialsFailure"));
        QCOMPARE(child<ElidedLabel>(page, "specialsFailure")->text(), QString("专题加载失败"));
        // Unlike the page of a single special, the list drops its Skel widgets once it has failed.
        QTRY_COMPARE(page->findChildren<Skel*>().size(), 0);

        // The same method and path again: this answer takes over from the failing one for the next
        // page.
        backend->route("GET", "/specials", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray()}});
        });
        auto* empty = new SpecialsPage;
        pane.nav->push(empty, noTransition());
        // An empty list is a successful answer with a label of its own, not a failure.
        QTRY_VERIFY(child<ElidedLabel>(empty, "specialsEmpty"));
        QCOMPARE(child<ElidedLabel>(empty, "specialsEmpty")->text(), QString("专题正在整理中，敬请期待"));
    }
};

QTEST_MAIN(TestSpecials)
#include "test_collections.moc"
