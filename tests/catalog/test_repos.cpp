/*
 * Qt Test cases for repository records and the widgets built from them. The functions in repo::
 * are compared with literal JSON, cards and rows are laid out in a test pane and measured, and the
 * detail and recommendation sheets are driven by taps while a test server answers their requests.
 * One backend is shared by the whole run, and each case registers the routes it needs before it
 * opens a sheet. Sheets finish their work in the event loop, so a case first polls with a QTRY_
 * macro and then reads the settled state with plain checks. The cases that sign in sign out again
 * as their last step.
 */
#include "catalog/repo_card.h"
#include "catalog/repo_record.h"
#include "catalog/repo_sheet.h"

#include "catalog/explain.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/sheet.h"

#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QtTest>

using bvtest::child;
using bvtest::obj;
using bvtest::pill;
using bvtest::tap;
using bvtest::Toasts;
using dev::Request;
using dev::Response;

namespace {

// Puts a widget into the pane at a fixed width, so a case can measure it without a surrounding
// layout. The pane's root becomes the parent and so the owner, which is why callers pass a bare
// new and never delete it.
template <class W>
W* place(bvtest::Pane& pane, W* w, int width = 440) {
    w->setParent(pane.root);
    // A widget that has no height-for-width reports -1, and then its size hint gives the height.
    w->setGeometry(0, 0, width,
                   w->heightForWidth(width) > 0 ? w->heightForWidth(width) : w->sizeHint().height());
    // setParent hides a widget, so it must be shown after the move or every visibility check on it
    // would fail.
    w->show();
    return w;
}

// Collects the full texts of the labels a user could see under one widget. isVisibleTo ignores
// whether the ancestors above that widget are shown, so only hiding inside it drops a label.
QStringList labels(QWidget* in) {
    QStringList out;
    for (auto* l : in->findChildren<ElidedLabel*>())
        if (l->isVisibleTo(in)) out << l->text();
    return out;
}

}  // namespace

class TestRepos : public QObject {
    Q_OBJECT
    bvtest::ScreenBackend backend;
    dev::DevServer& server() { return backend.server(); }

private Q_SLOTS:
    // A failure here makes Qt Test skip every case, so none runs against a server that did not
    // start.
    void initTestCase() { QVERIFY(backend.start()); }
    // init and cleanup run around each data row too, not just once per test function.
    void init() { QVERIFY(backend.fresh()); }
    void cleanup() { backend.settle(); }
    void cleanupTestCase() { backend.stop(); }

    // What "post_id" allows, on the record and on the card.
    void postIdRules_data() {
        // The two flags are not opposites: a positive id means in the catalog, a zero, null or
        // absent one means it may be recommended, and -1 means neither.
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("inCatalog");
        QTest::addColumn<bool>("canRecommend");
        QTest::newRow("5") << "{'name':'a','post_id':5}" << true << false;
        QTest::newRow("37 as text") << "{'name':'a','post_id':'37'}" << true << false;
        QTest::newRow("0") << "{'name':'a','post_id':0}" << false << true;
        QTest::newRow("absent") << "{'name':'a'}" << false << true;
        QTest::newRow("null") << "{'name':'a','post_id':null}" << false << true;
        QTest::newRow("-1") << "{'name':'a','post_id':-1}" << false << false;
    }
    void postIdRules() {
        QFETCH(QString, record);
        QFETCH(bool, inCatalog);
        QFETCH(bool, canRecommend);
        // The records use single quotes, which obj accepts in place of JSON's double ones, to
        // spare the escapes.
        const QJsonObject r = obj(record.toUtf8());
        QCOMPARE(repo::inCatalog(r), inCatalog);
        QCOMPARE(repo::canRecommend(r), canRecommend);
        bvtest::Pane pane;
        auto* card = place(pane, new RepoCard(r));
        // The card must follow the same rules as the record functions: a button that is not
        // allowed is a null pointer, not a hidden widget. For -1 both are null, while the two
        // pills below are there in every row.
        QCOMPARE(card->downloadButton() != nullptr, inCatalog);
        QCOMPARE(card->recommendButton() != nullptr, canRecommend);
        QVERIFY(pill(card, "GitHub"));
        QVERIFY(pill(card, "分享给基友"));
    }

    void metaAndPage() {
        const QJsonObject full =
            obj("{'repo':'microsoft/"
                "vscode','name':'vscode','owner':'microsoft','stars':176000.9,'language':'TypeScript','zh':'"
                "编辑器','talk':'好用','post_id':1113}");
        // The meta has a fixed set of keys: "repo" and "post_id" are left out, absent texts become
        // "" and the absent forks become 0. Stars are cut to a whole number, not rounded, so
        // 176000.9 gives 176000.
        const QJsonObject meta = repo::repoMeta(full);
        const QJsonObject expected =
            obj("{'name':'vscode','owner':'microsoft','description':'','language':'TypeScript','avatar':'','"
                "version':'','zh':'编辑器','cat':'','talk':'好用','stars':176000,'forks':0}");
        QCOMPARE(meta, expected);
        // The base address ends in a slash here and has none in the next check; neither may yield
        // a double or a missing slash.
        QCOMPARE(repo::repoPage(full, "https://brivane.example/"),
                 QStringLiteral("https://brivane.example/gh/microsoft/vscode"));
        // Without "repo" the page is made of owner and name.
        QCOMPARE(repo::repoPage(obj("{'owner':'a','name':'b'}"), "http://s"),
                 QStringLiteral("http://s/gh/a/b"));
        // The address is built from "repo" only when the record has no "url" of its own; a given
        // one is returned with its letter case unchanged.
        QCOMPARE(repo::githubUrl(obj("{'repo':'a/b'}")), QStringLiteral("https://github.com/a/b"));
        const QJsonObject withUrl{{"repo", "a/b"}, {"url", "https://github.com/A/B"}};
        QCOMPARE(repo::githubUrl(withUrl), QStringLiteral("https://github.com/A/B"));
    }

    void languageTable() {
        // Adding or removing a language means changing this count as well.
        QCOMPARE(repo::languageColors().size(), 16);
        // rgba() packs the colour as 0xAARRGGBB, so the leading FF is full opacity.
        QCOMPARE(repo::languageColor("Dart")->rgba(), 0xFF00B4ABu);
        QCOMPARE(repo::languageColor("C++")->rgba(), 0xFFF34B7Du);
        QVERIFY(!repo::languageColor("c++"));  // the exact text only
        QVERIFY(!repo::languageColor("Lua"));
    }

    void shareOfARepository() {
        const QString talk =
            QStringLiteral("它能在自己电脑上跑大模型。装好以后一条命令就能聊天。数据不出电脑，没网也能用。");
        QJsonObject r = obj(
            "{'repo':'ollama/ollama','name':'ollama','stars':158000,'cat':'AI "
            "工具','avatar':'http://x/a.png','url':'https://github.com/ollama/ollama','zh':'本地跑大模型'}");
        // Three copies make the text just too long. One copy is three sentences of 13 characters,
        // 39 in all, so three copies are 117, and "zh" with its "。" adds 7 to reach 124. Dropping
        // the last whole sentence leaves 111, which is within 120.
        r.insert("talk", talk + talk + talk);
        const ShareData d = repo::shareData(r, "http://site");
        QCOMPARE(d.title, QStringLiteral("ollama"));
        // "zh" and "talk" joined with "。", cut to whole sentences within 120.
        QVERIFY(d.text.startsWith(QStringLiteral("本地跑大模型。它能在自己电脑上跑大模型。")));
        QVERIFY(d.text.size() <= 120);
        QVERIFY(d.text.endsWith(QStringLiteral("。")));
        // The share counts in units of 万 (10000), so 158000 becomes 15.8万, while miniLine writes
        // 1500 as 1.5k.
        QCOMPARE(d.subtitle, QStringLiteral("★ 15.8万 · AI 工具 · GitHub"));
        QCOMPARE(d.url, QStringLiteral("http://site/gh/ollama/ollama"));
        QCOMPARE(d.icon, QStringLiteral("http://x/a.png"));
        QCOMPARE(d.kind, ShareKind::Repo);
        // This record has no "post_id", so the id is 0 and the receiver has to identify the
        // repository by refUrl and refMeta.
        QCOMPARE(d.id, 0);
        QCOMPARE(d.refUrl, QStringLiteral("https://github.com/ollama/ollama"));
        QCOMPARE(d.refMeta->value("stars").toInteger(), 158000);
        QCOMPARE(d.label, QStringLiteral("项目"));
        // Without "zh" the description is the text; without a category the subtitle skips it.
        const ShareData plain =
            repo::shareData(obj("{'name':'x','description':'A tool.','stars':3}"), "http://s");
        QCOMPARE(plain.text, QStringLiteral("A tool."));
        QCOMPARE(plain.subtitle, QStringLiteral("★ 3 · GitHub"));
        // With a single part there is nothing to join, so no "。" is added.
        QCOMPARE(repo::shareSummary(obj("{'zh':'甲'}")), QStringLiteral("甲"));
    }

    void miniLine_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << "{'stars':1500,'language':'Go','cat':'工具'}"
                             << "★ 1.5k · Go · 工具";
        // Zero stars count as unknown and are left out along with their separator, whereas a
        // missing category is replaced by "GitHub 项目". The line is therefore not empty even for an
        // empty record.
        QTest::newRow("no stars, no category") << "{'stars':0,'language':'Go'}"
                                               << "Go · GitHub 项目";
        QTest::newRow("nothing") << "{}"
                                 << "GitHub 项目";
    }
    void miniLine() {
        QFETCH(QString, record);
        QFETCH(QString, line);
        QCOMPARE(repo::miniLine(obj(record.toUtf8())), line);
    }

    // An answer never blanks what the sheet already knew.
    void mergeNeverBlanks() {
        const QJsonObject g = obj("{'name':'a','zh':'甲','stars':10,'cat':'工具'}");
        // "", 0 and null in an answer all mean "not known" and leave the old value; the keys the
        // old record lacks are added. It follows that a count, once known, cannot be set back to 0
        // by an answer.
        const QJsonObject answer =
            obj("{'zh':'','stars':0,'cat':null,'forks':5,'version':'v1','talk':'说明'}");
        QCOMPARE(
            repo::merged(g, answer),
            obj("{'name':'a','zh':'甲','stars':10,'cat':'工具','forks':5,'version':'v1','talk':'说明'}"));
    }

    void reasonLength_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("3 CJK") << "推荐理" << false;
        QTest::newRow("4 CJK") << "推荐理由" << true;
        // Length is measured after trimming: this text has seven characters as typed but three
        // that count, one short of the minimum of four. CJK and Latin characters weigh the same.
        QTest::newRow("3 CJK with spaces") << "  推荐理 \n" << false;
        QTest::newRow("4 latin") << "good" << true;
        QTest::newRow("empty") << "" << false;
    }
    void reasonLength() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(repo::reason(typed).has_value(), accepted);
    }

    void cardRank_data() {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hot");
        // The rank counts from 0 and is shown plus one. The first three ranks are coloured, so 2
        // and 3 sit on either side of the limit.
        QTest::newRow("0") << 0 << "1" << true;
        QTest::newRow("2") << 2 << "3" << true;
        QTest::newRow("3") << 3 << "4" << false;
        QTest::newRow("two digits") << 9 << "10" << false;
        QTest::newRow("three digits") << 99 << "100" << false;
    }
    void cardRank() {
        QFETCH(int, rank);
        QFETCH(QString, shown);
        QFETCH(bool, hot);
        bvtest::Pane pane;
        auto* card = place(pane, new RepoCard(obj("{'name':'n','owner':'o'}"), rank));
        QCOMPARE(card->rankLabel()->text(), shown);
        // The label must be wide enough for three digits; "100" may not end in an ellipsis.
        QVERIFY(!card->rankLabel()->isElided());
        // The colour is checked on the painted label, not on a property. One pixel of exactly
        // kCoral is enough, and the scan stops there; blended edge pixels would not match.
        const QImage shot = bvtest::grab(card->rankLabel());
        bool coral = false;
        for (int y = 0; y < shot.height() && !coral; ++y)
            for (int x = 0; x < shot.width() && !coral; ++x) coral = shot.pixel(x, y) == C::kCoral;
        QCOMPARE(coral, hot);
        // The rank argument is optional, and without it the card makes no rank label at all.
        QVERIFY(!place(pane, new RepoCard(obj("{'name':'n'}")))->rankLabel());
    }

    // Without "zh" the description is the main text (3 lines); under a "zh" it is one line.
    void cardDescription() {
        bvtest::Pane pane;
        auto* plain = place(pane, new RepoCard(obj("{'name':'n','description':'d'}")));
        // Without a "zh" the label does not exist, rather than being there and empty.
        QVERIFY(!child(plain, "repoZh"));
        QCOMPARE(child<ElidedLabel>(plain, "repoDescription")->maxLines(), 3);
        auto* both = place(pane, new RepoCard(obj("{'name':'n','description':'d','zh':'中文'}")));
        QCOMPARE(child<ElidedLabel>(both, "repoZh")->maxLines(), 2);
        QCOMPARE(child<ElidedLabel>(both, "repoDescription")->maxLines(), 1);
    }

    // A repository's name, line and description of megabytes are laid out only as far as
    // the card's lines show them, at every width the card passes through.
    void hugeTextsStayBounded() {
        bvtest::Pane pane;
        // About 5.2 million characters without a space, so there is no word break that could end a
        // line early.
        const QString huge(5 * 1024 * 1024, QChar(u'n'));
        for (const char* zh : {"", "中文说明"}) {
            QJsonObject r{{"name", huge}, {"owner", huge}, {"description", huge}, {"zh", zh}};
            auto* card = place(pane, new RepoCard(r));
            // Nine widths, each with its own height. The grab forces layout and painting at that
            // width, which a resize alone may put off.
            for (int w = 300; w <= 700; w += 50) {
                card->resize(w, card->heightForWidth(w));
                card->grab();
            }
            // Only the layout is bounded: the label still holds the whole text. The loop below
            // then allows each label under 20000 characters in one layout, a small fraction of the
            // 5.2 million.
            QCOMPARE(child<ElidedLabel>(card, "repoName")->text().size(), huge.size());
            QVERIFY(child<ElidedLabel>(card, "repoName")->isElided());
            for (ElidedLabel* label : card->findChildren<ElidedLabel*>())
                QVERIFY2(label->longestLaidOut() < 20000, qPrintable(label->objectName()));
        }
    }

    // The buttons keep the right edge; when the tags leave them no room they go below.
    void tagRowWraps() {
        bvtest::Pane pane;
        const QJsonObject r =
            obj("{'name':'n','cat':'远程协助','language':'TypeScript','post_id':5,'url':'https://github.com/"
                "a/n'}");
        auto* wide = place(pane, new RepoCard(r), 600);
        // The buttons are placed in a later turn of the event loop, so their positions mean
        // nothing until this holds.
        QTRY_VERIFY(wide->downloadButton()->isVisible());
        QWidget* lang = child(wide, "repoLanguage");
        const auto top = [wide](QWidget* w) { return w->mapTo(wide, QPoint()).y(); };
        // Compares vertical centres, since the tag and the button may differ in height. A tag at
        // 100 with height 20 and a button at 96 with height 28 both centre on 110; the 2 pixels of
        // slack absorb halves lost in integer division.
        QVERIFY(std::abs(top(lang) + lang->height() / 2 - top(wide->downloadButton()) -
                         wide->downloadButton()->height() / 2) <= 2);
        auto* narrow = place(pane, new RepoCard(r), 330);
        QTRY_VERIFY(narrow->downloadButton()->isVisible());
        const auto topIn = [narrow](QWidget* w) { return w->mapTo(narrow, QPoint()).y(); };
        // At 330 the button has to move to a lower line, and the next check makes sure it was not
        // squeezed beside the tags with a shortened label instead.
        QVERIFY(topIn(narrow->downloadButton()) > topIn(child(narrow, "repoLanguage")));
        QCOMPARE(narrow->downloadButton()->labelWidget()->isElided(), false);
        const QWidget* github = pill(narrow, "GitHub");
        // Both sides map the point at x = width, one past the last pixel, so equal values mean
        // that the right edges meet.
        QCOMPARE(
            github->mapTo(narrow, QPoint(github->width(), 0)).x(),
            child(narrow, "repoTagRow")->mapTo(narrow, QPoint(child(narrow, "repoTagRow")->width(), 0)).x());
    }

    // The sheet completes its copy from "/github/repo" and never loses a known value.
    void sheetCompletes() {
        // The answer mixes blanks ("zh", "stars", "forks") with new values ("version", "talk"), so
        // both sides of the merge rule are tried through the sheet.
        server().route("GET", "/github/repo", [](const Request& r) {
            QJsonObject a{
                {"repo", r.queryValue("repo")}, {"zh", ""}, {"stars", 0}, {"forks", 0}, {"version", "v2.0"},
                {"talk", "它能帮你做笔记。"}};
            return Response::json(a);
        });
        bvtest::Pane pane;
        showRepoSheet(pane.root, obj("{'repo':'a/notes','name':'notes','zh':'记笔记','stars':1200}"));
        QTRY_VERIFY(bvtest::topSheet<RepoSheet>(pane.nav));
        auto* sheet = bvtest::topSheet<RepoSheet>(pane.nav);
        // "version" comes only from the answer, so once it is there the merge has happened and the
        // checks on the kept values are meaningful.
        QTRY_COMPARE(json::str(sheet->data(), "version"), QStringLiteral("v2.0"));
        QCOMPARE(server().last("GET", "/github/repo")->queryValue("repo"), QStringLiteral("a/notes"));
        QCOMPARE(json::str(sheet->data(), "zh"), QStringLiteral("记笔记"));
        QCOMPARE(json::integer(sheet->data(), "stars"), 1200);
        // The rebuilt rows are shown by their layout on the next turn.
        QTRY_VERIFY(child(sheet, "repoSheetTalk") && child(sheet, "repoSheetTalk")->isVisibleTo(sheet));
        QTRY_VERIFY(labels(sheet).contains("Star"));
        const QStringList shown = labels(sheet);
        QVERIFY(shown.contains("1.2k"));
        QVERIFY(!shown.contains("Fork"));  // 0 forks
        QVERIFY(shown.contains("最新版本"));
        // Neither the record nor the answer names a language, so the sheet leaves out that row
        // instead of showing it empty.
        QVERIFY(!shown.contains("语言"));
        QVERIFY(pill(sheet, "翻译说明"));
    }

    void sheetFailureKeepsWhatItHas() {
        server().route("GET", "/github/repo", [](const Request&) { return Response::error(500, "坏了"); });
        bvtest::Pane pane;
        Toasts toasts;
        showRepoSheet(pane.root, obj("{'repo':'a/b','name':'b','forks':3}"));
        // This waits for the request to reach the server; the qWait below then gives the event
        // loop a turn before the data is checked for being unchanged.
        QTRY_VERIFY(server().count("GET", "/github/repo") == 1);
        auto* sheet = bvtest::topSheet<RepoSheet>(pane.nav);
        QVERIFY(sheet);
        QTest::qWait(0);
        QCOMPARE(sheet->data(), obj("{'repo':'a/b','name':'b','forks':3}"));
        QTRY_VERIFY(labels(sheet).contains("Fork"));
        // The failed lookup stays silent: the server's message must not reach the user, as the
        // sheet is still usable with what it has.
        QVERIFY(toasts.texts.isEmpty());
    }

    // The sheet closes before it opens the next screen from the one that opened it.
    void sheetButtons() {
        server().route("GET", "/github/repo", [](const Request&) { return Response::json(QJsonObject()); });
        server().route("GET", "/github/zh", [](const Request&) {
            return Response::json(QJsonObject{{"talk", "t"}});
        });
        bvtest::Pane pane;
        showRepoSheet(pane.root, obj("{'repo':'a/b','name':'b','post_id':0}"));
        QTRY_VERIFY(bvtest::topSheet(pane.nav));
        tap(pill(bvtest::topSheet(pane.nav), "翻译说明"));
        // The root being on top again shows that the sheet is gone; only then is the explanation
        // looked for.
        QTRY_COMPARE(pane.nav->top(), pane.root);
        QVERIFY(openExplanation());
        // Removed by hand, so that the second half starts without it.
        delete openExplanation();

        // A positive "post_id" swaps the buttons: the translation pill goes and the download pill
        // appears, which leads to the detail page.
        showRepoSheet(pane.root, obj("{'repo':'a/b','name':'b','post_id':37}"));
        QTRY_VERIFY(bvtest::topSheet(pane.nav));
        QVERIFY(!pill(bvtest::topSheet(pane.nav), "翻译说明"));
        tap(pill(bvtest::topSheet(pane.nav), "Brivane有 · 去下载"));
        QTRY_COMPARE(pane.nav->top()->objectName(), QStringLiteral("detailPage"));
    }

    // Three characters are refused without a request; four go out in the exact body.
    void recommendSends() {
        // Without a signed-in user recommendRepo stops at another sheet, as recommendNeedsSignIn
        // shows. waitFor runs the event loop until the coroutine is done, so the user is set
        // before the next line.
        QCoro::waitFor(Api::I().setAuth(QJsonObject{{"token", "t-1"}, {"user", QJsonObject{{"id", 1}}}}));
        server().route("POST", "/submissions", [](const Request&) {
            return Response::json(QJsonObject{{"id", 9}});
        });
        bvtest::Pane pane;
        Toasts toasts;
        recommendRepo(pane.root, obj("{'name':'btop','url':'https://github.com/aristocratos/"
                                     "btop','description':'A monitor of resources','stars':26700}"));
        QTRY_VERIFY(bvtest::topSheet<RecommendSheet>(pane.nav));
        auto* sheet = bvtest::topSheet<RecommendSheet>(pane.nav);
        QVERIFY(child(sheet, "repoMini"));
        sheet->reasonField()->setText(QStringLiteral(" 很好用 "));
        tap(sheet->submitButton());
        // The toast proves that the tap was handled, so the zero count after it is a real refusal
        // and not a request still to come.
        QTRY_COMPARE(toasts.texts.value(0), QStringLiteral("写几句推荐理由吧"));
        QCOMPARE(server().count("POST", "/submissions"), 0);

        sheet->reasonField()->setText(QStringLiteral(" 非常好用 "));
        tap(sheet->submitButton());
        QVERIFY(server().waitForRequests("POST", "/submissions"));
        // The whole body is compared, so an extra key fails too. The "url" goes out as "repo_url",
        // "homepage" is sent as "" though the record has none, the stars are left out and the
        // reason is trimmed.
        const QJsonObject sent =
            obj("{'name':'btop','repo_url':'https://github.com/aristocratos/"
                "btop','homepage':'','description':'A monitor of resources','reason':'非常好用'}");
        QCOMPARE(server().last("POST", "/submissions")->json().toObject(), sent);
        QTRY_COMPARE(pane.nav->top(), pane.root);
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("已提交，审核结果会在「消息」里告诉你")));
        // Signs out, because recommendNeedsSignIn relies on there being no user.
        QCoro::waitFor(Api::I().setAuth(QJsonValue()));
    }

    void recommendFailureKeepsSheet() {
        QCoro::waitFor(Api::I().setAuth(QJsonObject{{"token", "t-1"}, {"user", QJsonObject{{"id", 1}}}}));
        server().route("POST", "/submissions", [](const Request&) {
            return Response::error(409, QStringLiteral("你已经推荐过这个项目了"));
        });
        bvtest::Pane pane;
        Toasts toasts;
        recommendRepo(pane.root, obj("{'name':'x','url':'https://github.com/a/x'}"));
        QTRY_VERIFY(bvtest::topSheet<RecommendSheet>(pane.nav));
        auto* sheet = bvtest::topSheet<RecommendSheet>(pane.nav);
        sheet->reasonField()->setText(QStringLiteral("适合普通人用"));
        tap(sheet->submitButton());
        // Checked without polling: the label has to change within the tap itself, or a quick
        // second tap could send the form twice.
        QCOMPARE(sheet->submitButton()->label(), QStringLiteral("提交中…"));
        tap(sheet->submitButton());  // ignored while busy
        // Unlike the failed lookup in the detail sheet, a refused submission shows the server's
        // own message, since the user has to know why nothing was sent.
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("你已经推荐过这个项目了")));
        QCOMPARE(server().count("POST", "/submissions"), 1);
        // After the refusal the same sheet is open, no longer busy and with the reason intact, so
        // the user can try again without retyping.
        QCOMPARE(bvtest::topSheet(pane.nav), sheet);
        QVERIFY(!sheet->busy());
        QCOMPARE(sheet->submitButton()->label(), QStringLiteral("提交"));
        QCOMPARE(sheet->reasonField()->text(), QStringLiteral("适合普通人用"));
        QCoro::waitFor(Api::I().setAuth(QJsonValue()));
    }

    // Signed out and the sign-in abandoned: no recommendation sheet.
    void recommendNeedsSignIn() {
        bvtest::Pane pane;
        recommendRepo(pane.root, obj("{'name':'x'}"));
        // Some sheet does open, but the next check shows it is not the one for recommending.
        QTRY_VERIFY(bvtest::topSheet(pane.nav));
        QVERIFY(!bvtest::topSheet<RecommendSheet>(pane.nav));
        closeSheet(bvtest::topSheet(pane.nav));
        QTRY_COMPARE(pane.nav->top(), pane.root);
        // One more turn of the event loop, to catch a recommendation sheet that would open only
        // after the sign-in had closed.
        QTest::qWait(0);
        QCOMPARE(pane.nav->top(), pane.root);
    }

    void miniRow() {
        bvtest::Pane pane;
        int taps = 0;
        auto* mini = place(pane, new RepoMini(obj("{'repo':'a/b','stars':5,'post_id':3}"), [&] { ++taps; }));
        // The record has no "name", so the title falls back to "repo".
        QCOMPARE(child<ElidedLabel>(mini, "repoMiniTitle")->text(), QStringLiteral("a/b"));
        QVERIFY(child(mini, "githubOutline"));
        QVERIFY(child(mini, "repoMiniBadge"));
        tap(mini);
        QCOMPARE(taps, 1);
        // An avatar address is enough to drop the outline; the check does not wait for a picture
        // to load. Without a "post_id" there is no badge, and the tap callback may be left out.
        auto* plain = place(pane, new RepoMini(obj("{'name':'b','avatar':'http://127.0.0.1:1/a.png'}")));
        QVERIFY(!child(plain, "githubOutline"));
        QVERIFY(!child(plain, "repoMiniBadge"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it, or the link would fail.
QTEST_MAIN(TestRepos)
#include "test_repos.moc"
