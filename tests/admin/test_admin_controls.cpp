/*
 * Exercises the small parts the admin pages are built from: a tab strip, a text prompt, guards
 * against doubled or outdated work, and the reading of record ids. The prompt cases share one
 * path: open() starts runAsk() over a pane and returns the prompt's field, the case then types and
 * confirms or pops, and polls Asked until the coroutine has filled it in. A gateway with nobody
 * signed in is started before each case and stopped after it.
 */
#include "admin/admin_ask.h"
#include "admin/admin_list.h"
#include "admin/admin_tabs.h"

#include "admin_fixture.h"
#include "ui/fields.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

using bvtest::child;
using bvtest::tap;

namespace {

const QList<admin::Tab> kTabs = {{"pending", "待审核"}, {"approved", "已通过"}, {"rejected", "已驳回"}};

// An empty answer alone can't tell a dismissed prompt from one still open, so done carries that
// separately.
struct Asked {
    bool done = false;
    std::optional<QString> answer;
};

// Writes through out after the prompt has closed, so the caller's Asked must live until then.
QCoro::Task<> runAsk(QWidget* context, admin::AskOptions options, Asked* out) {
    // Awaited apart.
    QCoro::Task<std::optional<QString>> asked =
        admin::ask(context, QStringLiteral("驳回原因（会告诉投稿人）"), options);
    out->answer = co_await std::move(asked);
    // Set last: once a case sees done, the answer is already in place.
    out->done = true;
}

}  // namespace

class TestAdminControls : public QObject {
    Q_OBJECT

    admintest::AdminGateway _g;

    // Opens the prompt over the pane and waits for its field.
    Field* open(bvtest::Pane& pane, admin::AskOptions options, Asked& out) {
        // A QCoro task starts running at the call and goes on when its handle is dropped, so the
        // prompt opens here without an await.
        runAsk(pane.root, std::move(options), &out);
        // Null on a timeout, which is why callers verify the field before they use it.
        if (!bvtest::waitFor([&] { return admintest::sheetOn(pane) != nullptr; })) return nullptr;
        return admintest::sheetOn(pane)->findChild<Field*>(QStringLiteral("adminAskField"));
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() { QVERIFY(_g.start(nullptr)); }
    void cleanup() { _g.stop(); }
    void cleanupTestCase() { Api::resetForTests(); }

    void tabsMarkTheCurrentKeyAndReportEveryTap() {
        QStringList tapped;
        admin::Tabs tabs(kTabs, "approved", [&](const QString& key) { tapped << key; });
        tabs.resize(600, admin::Tabs::kHeight);
        tabs.show();
        QCOMPARE(tabs.height(), 48);
        QCOMPARE(tabs.chips().size(), 3);
        QVERIFY(!tabs.chips()[0]->isSelected() && tabs.chips()[1]->isSelected() &&
                !tabs.chips()[2]->isSelected());
        QCOMPARE(tabs.chips()[2]->labelWidget()->text(), QString("已驳回"));
        tap(tabs.chips()[1]);  // the selected one reloads too
        tap(tabs.chips()[2]);
        QCOMPARE(tapped, QStringList({"approved", "rejected"}));
        // The strip keeps no state of its own.
        QVERIFY(tabs.chips()[1]->isSelected());
        tabs.setCurrent("rejected");
        QVERIFY(!tabs.chips()[1]->isSelected() && tabs.chips()[2]->isSelected());

        // A key that matches no tab selects nothing, yet taps are still reported: the first chip
        // gives "pending".
        admin::Tabs none(kTabs, "nothing", [&](const QString& key) { tapped << key; });
        none.show();
        for (PickChip* chip : none.chips()) QVERIFY(!chip->isSelected());
        tap(none.chips()[0]);
        QCOMPARE(tapped.last(), QString("pending"));
    }

    void askAnswersTheTrimmedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::newRow("spaces around") << "  abc  "
                                       << "abc";
        // Confirming blank text gives an answer that is present but empty, unlike a dismissal,
        // which gives none.
        QTest::newRow("only white space") << " \n \n "
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        // Trimming takes the outer line breaks only; the one between the two reasons survives.
        QTest::newRow("inner line breaks stay") << "\n不是开源项目\n已经收录过\n"
                                                << "不是开源项目\n已经收录过";
    }
    void askAnswersTheTrimmedText() {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        bvtest::Pane pane;
        Asked out;
        Field* field = open(pane, {.hint = "比如：不是开源项目 / 已经收录过"}, out);
        QVERIFY(field);
        // Without a type the prompt is a multi-line field, two lines high at first and five at
        // most.
        QCOMPARE(field->shape().minLines, 2);
        QCOMPARE(field->shape().maxLines, 5);
        QVERIFY(field->textEdit());
        field->setText(typed);
        tap(bvtest::pill(admintest::sheetOn(pane), "确定"));
        QTRY_VERIFY(out.done);
        QVERIFY(out.answer.has_value());
        QCOMPARE(*out.answer, answer);
    }

    void aOneLinePromptStartsWithItsTextAndConfirmsWithEnter() {
        bvtest::Pane pane;
        Asked out;
        Field* field = open(
            pane, {.hint = "比如 30；减少填负数，比如 -30", .init = "30", .type = admin::AskKind::Number},
            out);
        QVERIFY(field);
        QVERIFY(field->lineEdit());
        QCOMPARE(field->text(), QString("30"));
        field->lineEdit()->setText(" -30 ");
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(out.done);
        // The fallback "none" makes a dismissed prompt fail the comparison instead of reading an
        // empty optional.
        QCOMPARE(out.answer.value_or("none"), QString("-30"));
    }

    void dismissingThePromptAnswersNothing() {
        bvtest::Pane pane;
        Asked out;
        Field* field = open(pane, {}, out);
        QVERIFY(field);
        // Typed first, to show that a half-written text is dropped when the prompt is popped.
        field->setText("打了一半");
        QVERIFY(pane.nav->pop());
        QTRY_VERIFY(out.done);
        QVERIFY(!out.answer.has_value());
    }

    // begin() refuses a row that is already busy: 7 is refused until end(7), while 8 is free to
    // start meanwhile.
    void rowFlightsLetOneActionPerRowRun() {
        admin::RowFlights flights;
        QVERIFY(flights.begin(7));
        QVERIFY(!flights.begin(7));
        QVERIFY(flights.begin(8));
        flights.end(7);
        QVERIFY(flights.begin(7));

        // Each next() outdates the number given before it, so a load can tell after its await
        // whether a newer one has begun.
        admin::LoadCounter loads;
        const int first = loads.next();
        const int second = loads.next();
        QVERIFY(!loads.isCurrent(first));
        QVERIFY(loads.isCurrent(second));
    }

    void recordIds_data() {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<qint64>("expected");
        // Zero stands for "no usable id": a positive whole number passes, as a number or as text,
        // and the other rows give 0.
        QTest::newRow("number") << QJsonValue(12) << qint64(12);
        QTest::newRow("text") << QJsonValue("12") << qint64(12);
        QTest::newRow("zero") << QJsonValue(0) << qint64(0);
        QTest::newRow("negative") << QJsonValue(-3) << qint64(0);
        QTest::newRow("fraction") << QJsonValue(2.5) << qint64(0);
        // The text has to be a number as a whole; the leading 3 is not picked out.
        QTest::newRow("path in a text") << QJsonValue("3/../../users") << qint64(0);
        // QJsonValue() is null, so here the key exists with a null value.
        QTest::newRow("absent") << QJsonValue() << qint64(0);
    }
    void recordIds() {
        QFETCH(QJsonValue, id);
        QFETCH(qint64, expected);
        QCOMPARE(admin::recordId(QJsonObject{{"id", id}}), expected);
    }
};

QTEST_MAIN(TestAdminControls)
#include "test_admin_controls.moc"
