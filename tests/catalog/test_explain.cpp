/*
 * Drives the repo explanation bubble and the translated README sheet from outside: a test scripts
 * a local HTTP server, calls explainRepo on a pane and reads the overlay that openExplanation
 * returns. Answers and dismissals arrive through the event loop, so the polling QTRY macros wait
 * for them, while a plain QCOMPARE right after a call demands that the effect is immediate. The
 * retry delays go through an injected wait that records them and ends at once, which lets the
 * schedule be checked without real seconds passing. The overlay also keeps the cat hidden through
 * CatTalk, a state that outlives a single test and must be released before the next one begins.
 * The text rules are checked directly as functions, without server or widgets.
 */
#include "catalog/explain.h"
#include "catalog/explain_logic.h"

#include "core/json.h"
#include "core/time_scale.h"
#include "mascot/cat_talk.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <atomic>

using bvtest::child;
using bvtest::obj;
using bvtest::pill;
using bvtest::tap;
using dev::Request;
using dev::Response;

namespace {

// Looks the overlay up again at each call, so a polling macro follows a replaced bubble. An empty
// string stands for a label that was not found.
QString bubbleText() {
    auto* label = child<ElidedLabel>(openExplanation(), "explainText");
    return label ? label->text() : QString();
}

// A press and release on the dim layer, away from the cat and the bubble.
void tapDim(QWidget* overlay) {
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 20));
}

}  // namespace

// One server and one wait hook serve the whole run. QtTest calls init and cleanup around each test
// function and around each data row, so requests and waits are counted per row.
class TestExplain : public QObject {
    Q_OBJECT
    bvtest::ScreenBackend backend;
    // Delays in milliseconds that the retry asked for since the last init, in order.
    QList<int> waits;
    dev::DevServer& server() { return backend.server(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(backend.start());
        // The retry's clock: every wait is noted and ends at once.
        setExplainWaitForTests([this](int ms) -> QCoro::Task<> {
            waits << ms;
            // The outer lambda is a plain function, so the wait is recorded before it returns. The
            // coroutine itself is an inner lambda without captures, whose frame therefore refers
            // to no closure that might be gone when it runs.
            return []() -> QCoro::Task<> { co_return; }();
        });
    }
    void init() {
        QVERIFY(backend.fresh());
        waits.clear();
    }
    void cleanup() {
        // The test's own Pane is a local and is already destroyed here. When no overlay is left
        // the pointer is null, and deleting null does nothing.
        delete openExplanation();
        // The hold on the cat may be released a little later than the overlay goes; waiting here
        // keeps it from leaking into a test that begins by expecting the cat visible.
        QTRY_VERIFY(!CatTalk::hidden().value());
        backend.settle();
    }
    void cleanupTestCase() {
        setExplainWaitForTests({});
        backend.stop();
    }

    void rules() {
        // The argument counts the failures so far from zero: the first failure waits 4000 ms, the
        // second twice that.
        QCOMPARE(explain::retryDelayMs(0), 4000);
        QCOMPARE(explain::retryDelayMs(1), 8000);
        // Without a "repo" field the path is built from owner and name: "a b" and "c" become "a
        // b/c", then the space is encoded as %20 and the slash as %2F.
        QCOMPARE(explain::explainPath(obj("{'owner':'a b','name':'c'}")),
                 QStringLiteral("/github/zh?repo=a%20b%2Fc"));
        QCOMPARE(explain::readmePath(obj("{'repo':'x/y'}")), QStringLiteral("/github/readme_zh?repo=x%2Fy"));
        const QJsonObject repo = obj("{'zh':'中文','description':'desc'}");
        using explain::Phase;
        // While waiting, the known "zh" and description are not used, though this repo has both.
        QCOMPARE(explain::bubbleText(Phase::Waiting, "", "", repo), explain::kWaiting);
        // The talk wins over both "zh" and the description.
        QCOMPARE(explain::bubbleText(Phase::Answered, "讲解", "", repo), QStringLiteral("讲解"));
        QCOMPARE(explain::bubbleText(Phase::Answered, "", "", obj("{'description':'desc'}")),
                 QStringLiteral("desc"));
        // A failure falls back to the repo's own one-liner, "zh" before description, and puts the
        // reason on a second line in full-width brackets.
        QCOMPARE(explain::bubbleText(Phase::Failed, "", "网络不好", repo),
                 QStringLiteral("中文\n（网络不好）"));
    }

    // Three attempts, 4 s and 8 s apart; then the one-liner with the failure.
    void retrySchedule() {
        server().route("GET", "/github/zh", [](const Request&) { return Response::error(503, "服务忙"); });
        bvtest::Pane pane;
        auto repo = repo::share(obj("{'repo':'a/b','name':'b','description':'A thing'}"));
        explainRepo(pane.root, repo);
        // No event loop turn lies between the call and this check, so the waiting text must be set
        // before explainRepo returns.
        QCOMPARE(bubbleText(), explain::kWaiting);
        QTRY_COMPARE(bubbleText(), QStringLiteral("A thing\n（服务忙）"));
        // Three attempts have only two gaps: the third failure is final and asks for no wait.
        QCOMPARE(waits, QList<int>({4000, 8000}));
        QCOMPARE(server().count("GET", "/github/zh"), 3);
        QCOMPARE(server().last("GET", "/github/zh")->queryValue("repo"), QStringLiteral("a/b"));
        // A failure leaves no "talk" in the map; one stored there would pass for a known
        // explanation next time.
        QVERIFY(!repo->contains("talk"));
    }

    // A retry that succeeds writes the explanation into the caller's map.
    void retryRecoversAndRemembers() {
        // The scripted 502 answers the first request, then the route below answers the rest; hence
        // one wait of 4000 ms.
        server().script("GET", "/github/zh", Response::error(502, "x"));
        server().route("GET", "/github/zh", [](const Request&) {
            return Response::json(QJsonObject{{"talk", "讲给你听"}, {"cat", "工具"}, {"zh", "新的一句"}});
        });
        bvtest::Pane pane;
        auto repo = repo::share(obj("{'repo':'a/b','name':'b'}"));
        explainRepo(pane.root, repo);
        QTRY_COMPARE(bubbleText(), QStringLiteral("讲给你听"));
        QCOMPARE(waits, QList<int>({4000}));
        QCOMPARE(child<QWidget>(openExplanation(), "explainCat")->isVisible(), true);
        QCOMPARE(json::str(*repo, "talk"), QStringLiteral("讲给你听"));
        QCOMPARE(json::str(*repo, "cat"), QStringLiteral("工具"));
        // This map had no "zh", so the answer's is taken over.
        QCOMPARE(json::str(*repo, "zh"), QStringLiteral("新的一句"));
        // A map that has its own "zh" keeps it.
        auto own = repo::share(obj("{'repo':'a/c','name':'c','zh':'自己的'}"));
        explainRepo(pane.root, own);
        QTRY_COMPARE(bubbleText(), QStringLiteral("讲给你听"));
        QCOMPARE(json::str(*own, "zh"), QStringLiteral("自己的"));
        // The next explanation of the same map shows at once, without a request.
        const int asked = server().count("GET", "/github/zh");
        explainRepo(pane.root, repo);
        QCOMPARE(bubbleText(), QStringLiteral("讲给你听"));
        // Gives a request made by mistake a turn of the event loop before the counts are compared.
        QTest::qWait(0);
        QCOMPARE(server().count("GET", "/github/zh"), asked);
    }

    void answerWithoutTalk_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zh instead") << "{'talk':'','zh':'中文一句'}"
                                    << "中文一句";
        QTest::newRow("nothing: own description") << "{}"
                                                  << "own words";
    }
    // A successful answer without talk is no failure: its "zh" comes before the repo's
    // description, and an empty answer leaves the description, with no bracketed reason.
    void answerWithoutTalk() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        const QJsonObject a = obj(answer.toUtf8());
        server().route("GET", "/github/zh", [a](const Request&) { return Response::json(a); });
        bvtest::Pane pane;
        explainRepo(pane.root, repo::share(obj("{'repo':'a/b','name':'b','description':'own words'}")));
        QTRY_COMPARE(bubbleText(), shown);
    }

    void knownTalkAndCategory() {
        bvtest::Pane pane;
        explainRepo(pane.root, repo::share(obj("{'repo':'a/b','name':'b','talk':'早就知道','cat':'影音'}")));
        QCOMPARE(bubbleText(), QStringLiteral("早就知道"));
        // The category label is built from the map's "cat"; the second repo below has none, and no
        // such widget exists then.
        QVERIFY(child(openExplanation(), "explainCat"));
        QTest::qWait(0);
        QCOMPARE(server().count("GET", "/github/zh"), 0);
        explainRepo(pane.root, repo::share(obj("{'repo':'a/b','name':'b','talk':'早就知道'}")));
        QVERIFY(!child(openExplanation(), "explainCat"));
    }

    // Two in quick succession leave one; the cat stays hidden until that one has gone.
    void oneAtATime() {
        bvtest::Pane pane;
        QVERIFY(!CatTalk::hidden().value());
        // The map already holds a "talk", so the bubble has its text without asking the server.
        explainRepo(pane.root, repo::share(obj("{'name':'one','talk':'1'}")));
        QWidget* first = openExplanation();
        explainRepo(pane.root, repo::share(obj("{'name':'two','talk':'2'}")));
        QWidget* second = openExplanation();
        // The first pointer is only compared, not followed, since the second call has replaced
        // that overlay.
        QVERIFY(first != second);
        // Checked without waiting: the replaced overlay must already be out of the navigator's
        // children.
        QCOMPARE(pane.nav->findChildren<QWidget*>("explainOverlay").size(), 1);
        QVERIFY(CatTalk::hidden().value());
        tapDim(second);
        QTRY_VERIFY(!openExplanation());
        QTRY_VERIFY(!CatTalk::hidden().value());
    }

    // Taps on the dim layer during the exit close the overlay once: the next one still
    // holds the cat hidden.
    void dismissOnce() {
        bvtest::Pane pane;
        // At scale 1 the exit takes time, so the second tap can land while the overlay is still
        // leaving.
        timescale::set(1);
        explainRepo(pane.root, repo::share(obj("{'name':'one','talk':'1'}")));
        QWidget* overlay = openExplanation();
        tapDim(overlay);
        tapDim(overlay);
        QTRY_VERIFY(!openExplanation());
        QTRY_VERIFY(!CatTalk::hidden().value());
        timescale::set(0);
        explainRepo(pane.root, repo::share(obj("{'name':'two','talk':'2'}")));
        // If the two taps had released the cat twice, the surplus release could cancel this
        // overlay's hold and the cat would show.
        QVERIFY(CatTalk::hidden().value());
    }

    void escapeCloses() {
        bvtest::Pane pane;
        timescale::set(0);
        auto* field = new QLineEdit(pane.root);
        field->show();
        field->setFocus();
        explainRepo(pane.root, repo::share(obj("{'name':'one','talk':'1'}")));
        QVERIFY(openExplanation());
        // The key goes to the line edit, not to the overlay, so the overlay has to catch Escape
        // even when the focus is elsewhere.
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!openExplanation());
        QTRY_VERIFY(!CatTalk::hidden().value());
        // Closed, it no longer takes the key.
        QSignalSpy edits(field, &QLineEdit::textEdited);
        // textEdited is emitted for typing but not for setText, so a count of one shows that the
        // key reached the field.
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(edits.count(), 1);
    }

    void waysOut() {
        QStringList opened;
        routes::setOpenUrl([&opened](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            opened << url;
            return []() -> QCoro::Task<> { co_return; }();
        });
        bvtest::Pane pane;
        explainRepo(pane.root, repo::share(obj("{'name':'b','talk':'t','url':'https://github.com/a/b'}")));
        // The buttons depend on the map: a "url" without "post_id" offers only GitHub, and the
        // second repo, with "post_id" alone, offers only the download.
        QVERIFY(!pill(openExplanation(), "Brivane有 · 去下载"));
        tap(pill(openExplanation(), "去 GitHub"));
        // Compared without waiting, so the tap must call the opener directly, before the overlay
        // has closed.
        QCOMPARE(opened, QStringList({"https://github.com/a/b"}));
        QTRY_VERIFY(!openExplanation());

        explainRepo(pane.root, repo::share(obj("{'name':'b','talk':'t','post_id':37}")));
        QVERIFY(!pill(openExplanation(), "去 GitHub"));
        tap(pill(openExplanation(), "Brivane有 · 去下载"));
        QTRY_COMPARE(pane.nav->top()->objectName(), QStringLiteral("detailPage"));
        QTRY_VERIFY(!openExplanation());
        routes::setOpenUrl({});
    }

    // Lines of the translated README: "#" to "######" and a space make a heading.
    void readmeLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << "# 项目名" << 1 << "项目名";
        QTest::newRow("section") << "## 怎么开始" << 2 << "怎么开始";
        // Closing marks are dropped when a space precedes them; in "## C#" the mark touches the
        // word and stays.
        QTest::newRow("closing marks") << "### 许可证 ###" << 3 << "许可证";
        QTest::newRow("a mark in the title") << "## C#" << 2 << "C#";
        // Marks with nothing after them still count as a heading, with empty text.
        QTest::newRow("empty heading") << "##" << 2 << "";
        QTest::newRow("a tag") << "#开源" << 0 << "#开源";
        // Seven marks exceed the deepest level, so the line stays text at level 0 and keeps its
        // marks.
        QTest::newRow("seven marks") << "####### 太深" << 0 << "####### 太深";
        QTest::newRow("text") << "• 完全开源" << 0 << "• 完全开源";
        QTest::newRow("indented mark") << " # 不是标题" << 0 << " # 不是标题";
    }
    void readmeLines() {
        QFETCH(QString, line);
        QFETCH(int, level);
        QFETCH(QString, text);
        // The plain line in front shows that the text is split at the newline and that a heading
        // does not affect its neighbour.
        const QList<explain::ReadmeLine> lines = explain::readmeLines(QStringLiteral("前言\n") + line);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), (explain::ReadmeLine{0, QStringLiteral("前言")}));
        QCOMPARE(lines.last().level, level);
        QCOMPARE(lines.last().text, text);
    }

    // Headings of the README are drawn larger and heavier than its text, without their marks.
    void readmeHeadings() {
        server().route("GET", "/github/readme_zh", [](const Request&) {
            return Response::json(QJsonObject{{"text", "# bee\n第一段。\n## 怎么开始\n第二段。"}});
        });
        bvtest::Pane pane;
        explainRepo(pane.root, repo::share(obj("{'repo':'a/b','name':'bee','talk':'t'}")));
        tap(pill(openExplanation(), "翻译说明"));
        QTRY_VERIFY(qobject_cast<SheetPage*>(pane.nav->top()));
        QWidget* sheet = qobject_cast<SheetPage*>(pane.nav->top())->content();
        auto* text = child<QTextEdit>(sheet, "readmeText");
        QTRY_VERIFY(text->isVisible());
        // Each README line becomes one text block, so blocks 0 and 2 are the headings and blocks 1
        // and 3 the paragraphs.
        QCOMPARE(text->toPlainText(), QStringLiteral("bee\n第一段。\n怎么开始\n第二段。"));
        const QTextDocument* doc = text->document();
        const auto px = [doc](int block) {
            return doc->findBlockByNumber(block).charFormat().font().pointSizeF();
        };
        QCOMPARE(doc->findBlockByNumber(0).blockFormat().headingLevel(), 1);
        QCOMPARE(doc->findBlockByNumber(2).blockFormat().headingLevel(), 2);
        QCOMPARE(doc->findBlockByNumber(1).blockFormat().headingLevel(), 0);
        // Only the order of sizes is fixed: level 1 above level 2 above text. The actual sizes may
        // change freely.
        QVERIFY(px(0) > px(2) && px(2) > px(1));
        QVERIFY(doc->findBlockByNumber(2).charFormat().font().weight() >
                doc->findBlockByNumber(1).charFormat().font().weight());
    }

    // "翻译说明" closes the overlay and opens the README on the screen that asked.
    void readme_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answer") << false;
        QTest::newRow("failure") << true;
    }
    void readme() {
        QFETCH(bool, fails);
        server().route("GET", "/github/readme_zh", [fails](const Request&) {
            // The delay belongs to the successful answer alone. Its 200 ms keep the sheet waiting
            // long enough for the spinner and waiting text to be checked below.
            return fails ? Response::error(500, QStringLiteral("说明暂时读不到"))
                         : Response::json(QJsonObject{{"text", "第一段。\n第二段。"}}).withDelay(200);
        });
        bvtest::Pane pane;
        explainRepo(pane.root, repo::share(obj("{'repo':'a/b','name':'bee','talk':'t'}")));
        tap(pill(openExplanation(), "翻译说明"));
        QTRY_VERIFY(!openExplanation());
        QTRY_VERIFY(qobject_cast<SheetPage*>(pane.nav->top()));
        QWidget* sheet = qobject_cast<SheetPage*>(pane.nav->top())->content();
        QCOMPARE(child<ElidedLabel>(sheet, "readmeTitle")->text(), QStringLiteral("bee 中文说明"));
        QCOMPARE(server().waitForRequest("GET", "/github/readme_zh")->queryValue("repo"),
                 QStringLiteral("a/b"));
        // The wait shows its spinner above the waiting text; a failure stops it.
        if (fails) {
            // The error message replaces the waiting text in the same label, so the check polls
            // until it changes.
            QTRY_COMPARE(child<ElidedLabel>(sheet, "readmeWaiting")->text(),
                         QStringLiteral("说明暂时读不到"));
            QVERIFY(!child<QWidget>(sheet, "readmeSpinner")->isVisible());
            return;
        }
        QCOMPARE(child<ElidedLabel>(sheet, "readmeWaiting")->text(),
                 QStringLiteral("Brivane子正在读英文说明，稍等十几秒…"));
        QVERIFY(child<QWidget>(sheet, "readmeSpinner")->isVisible());
        QTRY_VERIFY(child<QTextEdit>(sheet, "readmeText")->isVisible());
        QCOMPARE(child<QTextEdit>(sheet, "readmeText")->toPlainText(), QStringLiteral("第一段。\n第二段。"));
    }
};

// QTEST_MAIN supplies main with the application object that widgets need. The class is declared in
// a .cpp with Q_OBJECT, so its moc output has to be included after it.
QTEST_MAIN(TestExplain)
#include "test_explain.moc"
