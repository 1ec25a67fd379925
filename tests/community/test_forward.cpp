/*
 * Checks how a shared item is posted to the community, from the fixed texts and the request body
 * to the sheet the user types in. share() supplies one sample per kind, which goes both straight
 * into the forward:: functions and into a ForwardSheet opened over a Pane. The sheet's post lands
 * on a local server, where the tests read back what was sent or script a refusal. The backend is
 * started once for the class; each test then begins with fresh() and a signed-in account and ends
 * with settle().
 */
#include "community/forward.h"
#include "community/forward_logic.h"

#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QJsonDocument>
#include <QtTest>

using bvtest::obj;
using bvtest::tap;
using bvtest::Toasts;
using dev::Request;
using dev::Response;

namespace {

// Repo leaves the switch and gets the last return, so every path yields a value. It alone sets
// refUrl and refMeta and has id 0: its post must point at refUrl, while the other kinds post their
// url.
ShareData share(ShareKind kind) {
    switch (kind) {
        case ShareKind::App:
            return {.title = "VLC",
                    .text = "播放器",
                    .url = "http://s/app/1101",
                    .kind = kind,
                    .id = 1101,
                    .label = "应用"};
        case ShareKind::Topic:
            return {.title = "求推荐",
                    .text = "有什么好用的",
                    .url = "http://s/t/7",
                    .kind = kind,
                    .id = 7,
                    .label = "帖子"};
        case ShareKind::Article:
            return {.title = "入门",
                    .text = "教程",
                    .url = "http://s/a/3",
                    .kind = kind,
                    .id = 3,
                    .label = "文章"};
        case ShareKind::Repo:
            break;
    }
    return {.title = "btop",
            .text = "资源监视器",
            .url = "http://s/gh/aristocratos/btop",
            .kind = kind,
            .id = 0,
            .refUrl = "https://github.com/aristocratos/btop",
            .refMeta = QJsonObject{{"name", "btop"}, {"stars", 26700}},
            .label = "项目"};
}

}  // namespace

class TestForward : public QObject {
    Q_OBJECT
    bvtest::ScreenBackend backend;
    dev::DevServer& server() { return backend.server(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(backend.start()); }
    // The sign-in is waited for, because forwarding while signed out asks for sign-in instead of
    // opening the ForwardSheet these tests look for.
    void init() {
        QVERIFY(backend.fresh());
        QCoro::waitFor(Api::I().setAuth(QJsonObject{{"token", "t-1"}, {"user", QJsonObject{{"id", 1}}}}));
    }
    void cleanup() { backend.settle(); }
    void cleanupTestCase() { backend.stop(); }

    // The kind travels as int, so the enum needs no meta-type registration. A topic goes to the
    // chat board with its own title prefix; the other kinds go to the project board.
    void bodies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::newRow("app") << int(ShareKind::App)
                             << "{'kind':'post','board':'project','title':'推荐：VLC','content':'好用','ref_"
                                "type':'app','ref_id':1101,'ref_url':'http://s/app/1101'}";
        QTest::newRow("topic") << int(ShareKind::Topic)
                               << "{'kind':'post','board':'chat','title':'转发：求推荐','content':'好用','"
                                  "ref_type':'topic','ref_id':7,'ref_url':'http://s/t/7'}";
        QTest::newRow("article") << int(ShareKind::Article)
                                 << "{'kind':'post','board':'project','title':'推荐：入门','content':'好用','"
                                    "ref_type':'article','ref_id':3,'ref_url':'http://s/a/3'}";
        QTest::newRow("repo") << int(ShareKind::Repo)
                              << "{'kind':'post','board':'project','title':'推荐：btop','content':'好用','"
                                 "ref_type':'repo','ref_id':0,'ref_url':'https://github.com/aristocratos/"
                                 "btop','ref_meta':{'name':'btop','stars':26700}}";
    }
    // What goes out for each kind, from the sheet to the backend.
    void bodies() {
        QFETCH(int, kind);
        QFETCH(QString, body);
        server().route("POST", "/topics", [](const Request&) {
            return Response::json(QJsonObject{{"id", 1}});
        });
        const ShareData data = share(ShareKind(kind));
        // The body is checked without the sheet first, so a failure here points at forward::body
        // and one further down at the sheet. The spaces around the sentence must be gone in both.
        QCOMPARE(forward::body(data, " 好用 "), obj(body.toUtf8()));
        bvtest::Pane pane;
        forwardToCommunity(pane.root, data);
        QTRY_VERIFY(bvtest::topSheet<ForwardSheet>(pane.nav));
        bvtest::topSheet<ForwardSheet>(pane.nav)->field()->setText(" 好用 ");
        tap(bvtest::topSheet<ForwardSheet>(pane.nav)->button());
        QVERIFY(server().waitForRequests("POST", "/topics"));
        QCOMPARE(server().last("POST", "/topics")->json().toObject(), obj(body.toUtf8()));
        // A successful post closes the sheet, which leaves the opening screen on top again.
        QTRY_COMPARE(pane.nav->top(), pane.root);
    }

    void texts() {
        QCOMPARE(forward::hint(share(ShareKind::Topic)), QStringLiteral("说说你的看法…"));
        QCOMPARE(forward::hint(share(ShareKind::App)), QStringLiteral("比如：这个软件特别好用，推荐给大家"));
        QCOMPARE(forward::lead(share(ShareKind::Repo)),
                 QStringLiteral("写一句你的看法，项目卡片会自动附在帖子里"));
        // The length counts after trimming: one character is refused here, while the two on the
        // next line are enough.
        QVERIFY(!forward::sentence(" 好 \n"));
        QCOMPARE(forward::sentence(" 好用 ").value(), QStringLiteral("好用"));
    }

    // Too short: refused on the sheet, nothing sent.
    void tooShort() {
        bvtest::Pane pane;
        Toasts toasts;
        forwardToCommunity(pane.root, share(ShareKind::App));
        QTRY_VERIFY(bvtest::topSheet<ForwardSheet>(pane.nav));
        // Three characters as typed but one once trimmed, so the sheet must not count the spaces.
        bvtest::topSheet<ForwardSheet>(pane.nav)->field()->setText(QStringLiteral("好  "));
        tap(bvtest::topSheet<ForwardSheet>(pane.nav)->button());
        QTRY_COMPARE(toasts.texts, QStringList({"写一句你的看法吧"}));
        QCOMPARE(server().count("POST", "/topics"), 0);
        QVERIFY(bvtest::topSheet<ForwardSheet>(pane.nav));
    }

    // A refusal keeps the sentence for another try and leaves Api.pulse alone; a success
    // closes the sheet, tells the opening screen and raises Api.pulse by one.
    void pulseOnlyOnSuccess() {
        // The scripted refusal answers the first post only; the retry at the end of the test
        // reaches the route below and succeeds.
        server().script("POST", "/topics", Response::error(429, QStringLiteral("发帖太快了，歇一会儿")));
        server().route("POST", "/topics", [](const Request&) {
            return Response::json(QJsonObject{{"id", 2}});
        });
        bvtest::Pane pane;
        Toasts toasts;
        // Api outlives a single test, so the pulse is compared with its value at the start and not
        // with a fixed number.
        const int pulse = Api::I().pulse.value();
        forwardToCommunity(pane.root, share(ShareKind::Repo));
        QTRY_VERIFY(bvtest::topSheet<ForwardSheet>(pane.nav));
        ForwardSheet* sheet = bvtest::topSheet<ForwardSheet>(pane.nav);
        sheet->field()->setText(QStringLiteral("真不错"));
        tap(sheet->button());
        // Checked without waiting: the sheet must be marked as posting by the time the tap
        // returns, or a quick second tap could send twice.
        QVERIFY(sheet->posting());
        QCOMPARE(sheet->button()->label(), QStringLiteral("发布中…"));
        tap(sheet->button());  // ignored while posting
        QTRY_COMPARE(toasts.texts, QStringList({"发帖太快了，歇一会儿"}));
        QCOMPARE(server().count("POST", "/topics"), 1);
        QCOMPARE(Api::I().pulse.value(), pulse);
        // The same pointer shows that the first sheet stayed open and was not replaced by a new
        // one.
        QCOMPARE(bvtest::topSheet<ForwardSheet>(pane.nav), sheet);
        QCOMPARE(sheet->button()->label(), QStringLiteral("转发"));
        QCOMPARE(sheet->field()->text(), QStringLiteral("真不错"));

        tap(sheet->button());
        QTRY_COMPARE(Api::I().pulse.value(), pulse + 1);
        QTRY_COMPARE(pane.nav->top(), pane.root);
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("已转发到社区")));
    }
};

// The moc include has to follow, since the Q_OBJECT class is declared in a .cpp and not in a
// header.
QTEST_MAIN(TestForward)
#include "test_forward.moc"
