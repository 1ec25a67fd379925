/*
 * Tests the settings console in three layers: pure conversion helpers, the state object that loads
 * and saves, and the page built on that state. Two records are involved, the settings and the ops;
 * both are read on load, and a save posts the settings first and the ops second, the latter only
 * if they had been loaded. Most tests serve canned records and echo the posts back, so the bodies
 * sent can be read from the backend's log. The last two run on the demo store, to check who may
 * read the settings and that saved values come out of the public endpoints.
 */
#include "admin/admin_settings.h"
#include "admin/admin_settings_logic.h"
#include "admin/admin_settings_state.h"
#include "core/json.h"
#include "demo/admin_settings.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/small_controls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace apitest;
using bvtest::child;
using bvtest::obj;
using bvtest::tap;

namespace {

// A settings answer with every text setting, in the shapes a site sends them.
QJsonObject settingsAnswer() {
    // Each text key first gets its own name as value, so a field wired to the wrong key would
    // show. The lines after that replace some values with other shapes: a whole double, a
    // fraction, a null, a missing key, and switches given as 1 and as true.
    QJsonObject s;
    for (const QString& key : admin::settings::textKeys()) s.insert(key, key + "-value");
    s.insert("home_latest_count", 20.0);
    s.insert("price_month", 9.9);
    s.insert("notice", QJsonValue::Null);
    // Absent, as opposed to the null above; both have to end up as an empty field.
    s.remove("featured_ids");
    s.insert("register_open", 1);
    s.insert("mirror_auto", true);
    s.insert("mirror_total", 21.0);
    s.insert("mirror_auto_count", 18);
    s.insert("github_next_sync", 0);
    return s;
}

// The spaces and the blank line in the notices are deliberate: ops texts have to come through
// loading and saving exactly as they are.
QJsonObject opsAnswer() {
    return QJsonObject{{"mode", "donate"}, {"donate_items", "☕|咖啡|9.9"}, {"notices", " 第一条 \n\n第二条"}};
}

}  // namespace

class TestAdminSettings : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // Serves both records; answers of the posts are the bodies sent.
    void serve(QJsonObject settings = settingsAnswer(), QJsonObject ops = opsAnswer()) {
        // The records are captured by value, so the routes do not depend on the arguments. Calling
        // serve() again replaces a route that a test has put over one of these paths, which is how
        // a failing backend recovers.
        backend().route("GET", "/admin/settings",
                        [settings](const dev::Request&) { return dev::Response::json(settings); });
        backend().route("GET", "/admin/ops", [ops](const dev::Request&) { return dev::Response::json(ops); });
        backend().route("POST", "/admin/(settings|ops)",
                        [](const dev::Request& r) { return dev::Response::json(r.json()); });
    }

    // Waits until both reads are settled. A failed ops read counts as settled because the settings
    // work without it, but a failed settings read does not, so tests of that case wait for
    // loadError().
    static bool loaded(AdminSettingsState& s) {
        return bvtest::waitFor([&s] { return s.loaded() && (s.opsLoaded() || s.opsFailed()); });
    }

    // Signs in as a second administrator, who is not the store's owner.
    bool signInOtherAdmin() {
        // The account is written straight into the demo's state, so the gateway must have been
        // started with the demo before. The result of addUser() replaces the local record, since
        // the token is issued for its id.
        dev::DemoState* st = backend().demo();
        dev::User editor;
        editor.name = "editor";
        editor.displayName = QStringLiteral("小编");
        editor.admin = true;
        editor = st->addUser(editor, "editor-password");
        try {
            // A failed sign-in arrives as an exception and is turned into false, so that the
            // caller's QVERIFY reports it instead of letting it leave the test slot.
            bvtest::await(Api::I().setAuth(
                QJsonObject{{"token", st->issueToken(editor.id)}, {"user", st->userRecord(editor)}}));
        } catch (const std::exception&) {
            return false;
        }
        return Api::I().loggedIn();
    }

private Q_SLOTS:

    // ---------------------------------------------------------------- reading and sending

    void fieldTexts_data() {
        QTest::addColumn<QString>("value");  // a JSON document {"v": …}
        QTest::addColumn<QString>("text");
        // JSON has only one kind of number, so 20.0 has to appear as "20" in a field and not with
        // a decimal part.
        QTest::newRow("whole double") << R"({"v":20.0})"
                                      << "20";
        QTest::newRow("fraction") << R"({"v":9.9})"
                                  << "9.9";
        QTest::newRow("null") << R"({"v":null})"
                              << "";
        QTest::newRow("absent") << R"({})"
                                << "";
        // Reading keeps the outer spaces; they are cut only when the settings body is built.
        QTest::newRow("text kept as it is") << R"({"v":"  a b "})"
                                            << "  a b ";
        QTest::newRow("truth") << R"({"v":true})"
                               << "true";
        QTest::newRow("list") << R"({"v":[1,"x"]})"
                              << R"([1,"x"])";
    }
    void fieldTexts() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        // The value is wrapped in an object so that one column can also express an absent key:
        // looking up "v" in {} gives an undefined value, which is not the same as null.
        QCOMPARE(admin::settings::fieldText(QJsonDocument::fromJson(value.toUtf8()).object().value("v")),
                 text);
    }

    // Just true, the number 1 and the text "1" count as on. Everything else listed is off,
    // including 2 and the text "true".
    void switches_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << R"({"v":true})" << true;
        QTest::newRow("1") << R"({"v":1})" << true;
        QTest::newRow("1.0") << R"({"v":1.0})" << true;
        QTest::newRow("text 1") << R"({"v":"1"})" << true;
        QTest::newRow("false") << R"({"v":false})" << false;
        QTest::newRow("0") << R"({"v":0})" << false;
        QTest::newRow("2") << R"({"v":2})" << false;
        QTest::newRow("text true") << R"({"v":"true"})" << false;
        QTest::newRow("text 0") << R"({"v":"0"})" << false;
        QTest::newRow("null") << R"({"v":null})" << false;
        QTest::newRow("absent") << R"({})" << false;
    }
    void switches() {
        QFETCH(QString, value);
        QFETCH(bool, on);
        QCOMPARE(admin::settings::switchOn(QJsonDocument::fromJson(value.toUtf8()).object().value("v")), on);
    }

    void bodies() {
        // These 29 keys and the two switches make up the 31 entries of the body checked below.
        QCOMPARE(admin::settings::textKeys().size(), 29);
        // The body is built from the known keys and not from the map passed in: "other" is
        // dropped, and "mirror_lines" is sent as an empty text although nobody supplied it. Values
        // are trimmed, so " 9.9\n" becomes "9.9".
        const QJsonObject body = admin::settings::settingsBody(
            {{"notice", "  "}, {"price_month", " 9.9\n"}, {"other", "x"}}, false, true);
        QCOMPARE(body.size(), 31);
        QCOMPARE(body.value("notice"), QJsonValue(""));
        QCOMPARE(body.value("price_month"), QJsonValue("9.9"));
        QCOMPARE(body.value("mirror_lines"), QJsonValue(""));
        QVERIFY(!body.contains("other"));
        // Switches travel as 0 and 1, not as JSON booleans.
        QCOMPARE(body.value("register_open"), QJsonValue(0));
        QCOMPARE(body.value("mirror_auto"), QJsonValue(1));
        // Unlike the settings, the ops texts are not trimmed, since line breaks and spaces belong
        // to what was typed.
        QCOMPARE(admin::settings::opsBody("vip", " a \n\n", "\n b"),
                 QJsonObject({{"mode", "vip"}, {"donate_items", " a \n\n"}, {"notices", "\n b"}}));
        QCOMPARE(admin::settings::modeNote("off"), QString("不收费，APP 不显示任何付款入口"));
        QCOMPARE(admin::settings::modeNote("vip"), QString("网盘下载每天免费几次，超出需开会员"));
        // A mode that is not known gets the donation text.
        QCOMPARE(admin::settings::modeNote("gold"),
                 QString("网盘下载不限次数，「我的」里显示「支持Brivane」，用户自愿打赏"));
    }

    void syncCard_data() {
        QTest::addColumn<QJsonObject>("log");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<QString>("error");
        // An empty log means that no sync has run. A next time of 0 gives no line for it.
        QTest::newRow("never ran") << QJsonObject() << qint64(0)
                                   << "尚未执行· 新项目发布时立即同步，全量数据每周同步" << false << "";
        // The error list alone does not decide: with a fail count of 0 no error is shown, even
        // though one is listed.
        QTest::newRow("all fine, errors ignored")
            << obj("{'time':'2027-01-04 "
                   "03:00','ok':10,'fail':0,'no_repo':2,'errors':[{'title':'A','reason':'B'}]}")
            << qint64(1799636400) << "上次：2027-01-04 03:00  成功 10  失败 0  未匹配 2" << true << "";
        // The log is not empty, so it counts as a run: the missing time becomes "-" and each
        // missing or null count becomes 0. A negative next time is treated like 0.
        QTest::newRow("counts absent")
            << obj("{'ok':null}") << qint64(-5) << "上次：-  成功 0  失败 0  未匹配 0" << false << "";
        QTest::newRow("failed without errors")
            << obj("{'time':'t','ok':1,'fail':2,'no_repo':0}") << qint64(0)
            << "上次：t  成功 1  失败 2  未匹配 0" << false << "同步失败的项目会继续使用上次成功数据。";
        // Only the first of the listed errors is named, and a fail count sent as 1.0 prints as 1.
        QTest::newRow("first error named")
            << obj("{'time':'t','fail':1.0,'errors':[{'title':'OBS','reason':'限流'},{'title':'x'}]}")
            << qint64(0) << "上次：t  成功 0  失败 1  未匹配 0" << false
            << "最近失败：OBS · 限流\n已继续使用上次成功数据。";
        // The name falls back from the title to the repo, and a missing reason gets a fixed text
        // of its own.
        QTest::newRow("error without title or reason")
            << obj("{'time':'t','fail':3,'errors':[{'repo':'a/b'}]}") << qint64(0)
            << "上次：t  成功 0  失败 3  未匹配 0" << false
            << "最近失败：a/b · 未记录原因\n已继续使用上次成功数据。";
        // An entry that is plain text has neither title nor repo, so the generic "项目" stands in
        // and the card still gets its sentence.
        QTest::newRow("error that is no map") << obj("{'time':'t','fail':3,'errors':['boom']}") << qint64(0)
                                              << "上次：t  成功 0  失败 3  未匹配 0" << false
                                              << "最近失败：项目 · 未记录原因\n已继续使用上次成功数据。";
    }
    void syncCard() {
        QFETCH(QJsonObject, log);
        QFETCH(qint64, next);
        QFETCH(QString, summary);
        QFETCH(bool, hasNext);
        QFETCH(QString, error);
        const admin::settings::SyncCard card = admin::settings::syncCard(log, next);
        QCOMPARE(card.summary, summary);
        QCOMPARE(!card.next.isEmpty(), hasNext);
        // The stamp is formatted in local time, so the expected text is computed with the same
        // helper and does not tie the test to one time zone.
        if (hasNext) QCOMPARE(card.next, "下次全量：" + admin::settings::localStamp(next));
        QCOMPARE(card.error, error);
    }

    void localStampHasMilliseconds() {
        const QString stamp = admin::settings::localStamp(1799636400);
        // The pattern pins the shape independently of Qt's formatting. The input has whole
        // seconds, so the milliseconds must read .000.
        QVERIFY2(
            QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.000$").match(stamp).hasMatch(),
            qPrintable(stamp));
        QCOMPARE(stamp, QDateTime::fromSecsSinceEpoch(1799636400).toString("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    // ---------------------------------------------------------------- load, edit, save

    void loadEditSave() {
        serve();
        AdminSettingsState s;
        s.load();
        QVERIFY(loaded(s));
        QCOMPARE(s.text("home_latest_count"), QString("20"));
        QCOMPARE(s.text("price_month"), QString("9.9"));
        QCOMPARE(s.text("notice"), QString());
        QCOMPARE(s.text("featured_ids"), QString());
        QCOMPARE(s.text("app_url"), QString("app_url-value"));
        // 1 reads as on.
        QVERIFY(s.registerOpen());
        QVERIFY(s.mirrorAuto());
        QCOMPARE(s.mirrorTotal(), 21);
        QCOMPARE(s.mirrorAutoCount(), 18);
        QCOMPARE(s.nextSync(), 0);
        // The canned answer has no last sync, which reads as an empty log and not as a failure.
        QVERIFY(s.lastSync().isEmpty());
        QCOMPARE(s.mode(), QString("donate"));
        QCOMPARE(s.notices(), QString(" 第一条 \n\n第二条"));
        // The cache holds no row for this path after the load, so the settings are not kept on the
        // device.
        QVERIFY(!bvtest::await(Api::I()._row("/admin/settings")));

        // These edits show the two trimming rules side by side: the blank notice is sent as "" and
        // " 88 " as "88", while the ops notices keep their space and line break.
        s.setText("notice", "   ");
        s.setText("price_year", " 88 ");
        s.setMirrorAuto(false);
        s.setMode("vip");
        s.setNotices(" 只一条 \n");
        // The spy is attached after the load, so the single message it records must come from the
        // save.
        QSignalSpy said(&s, &AdminSettingsState::say);
        bvtest::await(s.save());
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), QString("已保存，APP 和网站立即生效"));
        const QJsonObject settings = backend().last("POST", "/admin/settings")->json().toObject();
        // The whole record is sent, not just the edited fields; the untouched count from the load
        // goes out as the text "20".
        QCOMPARE(settings.size(), 31);
        QCOMPARE(settings.value("notice"), QJsonValue(""));
        QCOMPARE(settings.value("price_year"), QJsonValue("88"));
        QCOMPARE(settings.value("home_latest_count"), QJsonValue("20"));
        QCOMPARE(settings.value("register_open"), QJsonValue(1));
        QCOMPARE(settings.value("mirror_auto"), QJsonValue(0));
        QCOMPARE(backend().last("POST", "/admin/ops")->json().toObject(),
                 QJsonObject({{"mode", "vip"}, {"donate_items", "☕|咖啡|9.9"}, {"notices", " 只一条 \n"}}));
        // The settings go first, and the membership and the catalogue follow the save.
        const QList<dev::Request> log = backend().log();
        // The last request per path does not tell which one came first, so the positions are
        // looked up in the log. A post that was never sent leaves its index at -1, which fails the
        // check after the loop as well.
        int settingsAt = -1, opsAt = -1;
        for (int i = 0; i < log.size(); ++i) {
            if (log[i].method == "POST" && log[i].apiPath() == "/admin/settings") settingsAt = i;
            if (log[i].method == "POST" && log[i].apiPath() == "/admin/ops") opsAt = i;
        }
        QVERIFY(settingsAt >= 0 && settingsAt < opsAt);
        // These requests may go out after save() has finished, so they are waited for instead of
        // counted.
        QVERIFY(backend().waitForRequests("GET", "/vip"));
        QVERIFY(backend().waitForRequests("GET", "/sync.*"));
    }

    void registerOpenAnsweredAsOneIsSavedAsOne() {
        QJsonObject settings = settingsAnswer();
        settings.insert("register_open", 1);
        // The text "true" does not count as on, so this switch loads as off and goes back as 0.
        settings.insert("mirror_auto", "true");
        serve(settings);
        AdminSettingsState s;
        s.load();
        QVERIFY(loaded(s));
        bvtest::await(s.save());
        const QJsonObject body = backend().last("POST", "/admin/settings")->json().toObject();
        QCOMPARE(body.value("register_open"), QJsonValue(1));
        QCOMPARE(body.value("mirror_auto"), QJsonValue(0));
    }

    // Ops values the page never loaded are never sent over the store's.
    void opsNotLoadedNoOpsPost() {
        serve();
        // Registered after serve(), so this failing route takes over the ops path while the
        // settings stay readable.
        backend().route("GET", "/admin/ops",
                        [](const dev::Request&) { return dev::Response::error(500, "运营配置读取失败"); });
        AdminSettingsState s;
        QSignalSpy said(&s, &AdminSettingsState::say);
        s.load();
        QVERIFY(loaded(s));
        QVERIFY(s.opsFailed());
        QVERIFY(!s.opsLoaded());
        QCOMPARE(said.size(), 0);  // a failed ops load says nothing
        // Nothing was loaded, so this is the mode the state starts with.
        QCOMPARE(s.mode(), QString("vip"));
        bvtest::await(s.save());
        QCOMPARE(backend().count("POST", "/admin/settings"), 1);
        QCOMPARE(backend().count("POST", "/admin/ops"), 0);
        QCOMPARE(said.last().first().toString(), QString("已保存，APP 和网站立即生效"));

        // The next load brings the ops back, and they are saved again.
        serve();
        s.load();
        // loaded() would not be enough here, because it also accepts a failed ops read.
        QTRY_VERIFY(s.opsLoaded());
        bvtest::await(s.save());
        // The count covers the whole test, so one post means that the earlier save sent none and
        // this one did.
        QCOMPARE(backend().count("POST", "/admin/ops"), 1);
    }

    // A save before the ops answer arrives sends the settings alone.
    void saveBeforeOpsArrive() {
        serve();
        // The 400 ms delay opens a window in which the settings are there and the ops are not.
        backend().route("GET", "/admin/ops",
                        [](const dev::Request&) { return dev::Response::json(opsAnswer()).withDelay(400); });
        AdminSettingsState s;
        s.load();
        QTRY_VERIFY(s.loaded());
        QVERIFY(!s.opsLoaded());
        bvtest::await(s.save());
        QCOMPARE(backend().count("POST", "/admin/ops"), 0);
        // The late answer is still taken in after the save, so a later save could include the ops.
        QTRY_VERIFY(s.opsLoaded());
    }

    void failures() {
        serve();
        AdminSettingsState s;
        QSignalSpy said(&s, &AdminSettingsState::say);
        // Nothing to save before the settings are there.
        bvtest::await(s.save());
        // The pattern covers both posts: a save before loading returns without sending anything.
        QCOMPARE(backend().count("POST", "/admin/.*"), 0);
        s.load();
        QVERIFY(loaded(s));

        backend().script("POST", "/admin/settings",
                         dev::Response::error(400, "「月度价格」要填大于 0 的金额"));
        bvtest::await(s.save());
        QCOMPARE(said.last().first().toString(), QString("「月度价格」要填大于 0 的金额"));
        // The ops are posted only after the settings have been accepted, so a refusal of the
        // settings leaves both records as they were.
        QCOMPARE(backend().count("POST", "/admin/ops"), 0);
        QVERIFY(!s.saving());

        backend().script("POST", "/admin/ops", dev::Response::error(500, "运营配置写入失败"));
        bvtest::await(s.save());
        QCOMPARE(said.last().first().toString(), QString("运营配置写入失败"));
        // One refused and one accepted post. In this second case the settings are already stored
        // when the ops fail; the two posts are not undone together.
        QCOMPARE(backend().count("POST", "/admin/settings"), 2);
        QVERIFY(!s.saving());
        // The membership is fetched again only after a save in which both posts succeeded.
        QCOMPARE(backend().count("GET", "/vip"), 0);
    }

    void aSecondSaveWhileOneRunsIsIgnored() {
        serve();
        // The delay keeps the first save running while the second one is tried.
        backend().route("POST", "/admin/settings",
                        [](const dev::Request& r) { return dev::Response::json(r.json()).withDelay(300); });
        AdminSettingsState s;
        s.load();
        QVERIFY(loaded(s));
        // The task is kept without being awaited. It runs up to its first wait at once, so
        // saving() is already true on the next line.
        auto first = s.save();
        QVERIFY(s.saving());
        bvtest::await(s.save());
        // The first save is finished before counting, so the one post that is expected has surely
        // arrived.
        bvtest::await(std::move(first));
        QCOMPARE(backend().count("POST", "/admin/settings"), 1);
    }

    void failedSettingsLoad() {
        backend().script("GET", "/admin/settings", dev::Response::error(503, "设置服务暂时不可用"));
        backend().route("GET", "/admin/ops",
                        [](const dev::Request&) { return dev::Response::json(opsAnswer()); });
        AdminSettingsState s;
        QSignalSpy said(&s, &AdminSettingsState::say);
        s.load();
        QTRY_VERIFY(s.loadError());
        QCOMPARE(*s.loadError(), QString("设置服务暂时不可用"));
        // A failed settings load is announced once, whereas a failed ops load stays silent.
        QCOMPARE(said.size(), 1);
        QVERIFY(!s.loaded());
        // Not a map: a failure too.
        backend().script("GET", "/admin/settings", dev::Response::json(QJsonArray{}));
        s.load();
        // The previous error may still be set when the reload begins, so the text is part of the
        // condition. An array carries no message from the server, hence the general wording.
        QTRY_VERIFY(s.loadError() && *s.loadError() == "加载失败，请稍后再试");
        serve();
        s.load();
        QTRY_VERIFY(s.loaded());
        QVERIFY(!s.loadError());
    }

    // ---------------------------------------------------------------- the screen

    void screen() {
        serve();
        bvtest::ToastPane pane;
        auto* page = new AdminSettingsPage;
        pane.nav->push(page, noTransition());
        QVERIFY(child(page, "adminRing"));
        auto* save = child<PillBtn>(page, "settingsSave");
        // Saving stays disabled until the settings have arrived, since there is nothing to send
        // before that.
        QVERIFY(!save->isEnabled());
        // The fields do not exist until the load is done, so field() gives null up to this point.
        QTRY_VERIFY(page->field("notice"));
        QVERIFY(save->isEnabled());
        QCOMPARE(page->field("home_latest_count")->text(), QString("20"));
        QCOMPARE(page->field("price_month")->text(), QString("9.9"));
        // The ops come as a separate answer and may reach the page later than the settings, so
        // this field needs a wait of its own.
        QTRY_COMPARE(page->field("notices")->text(), QString(" 第一条 \n\n第二条"));
        QVERIFY(child<SwitchRow>(page, "settingsRegister")->value());
        QCOMPARE(child<ElidedLabel>(page, "syncSummary")->text(),
                 QString("尚未执行· 新项目发布时立即同步，全量数据每周同步"));
        QVERIFY(!child(page, "syncNext"));
        QVERIFY(!child(page, "syncError"));
        // Both numbers come from the canned answer: mirror_total 21.0 and mirror_auto_count 18.
        QCOMPARE(child<ElidedLabel>(page, "settingsLinesNote")->text(),
                 QString("当前共 21 条，其中自动发现 18 条。修改后服务器立即下发，不需要重新打包 APP。"));

        // Donation mode shows the list; leaving it hides the list and keeps its text.
        Field* donate = page->field("donate_items");
        QTRY_VERIFY(donate->isVisibleTo(page));
        QWidget* mode = child(page, "settingsMode");
        // The control is clicked by position: its middle selects "vip", and a spot 5 pixels from
        // the left edge selects "off" further down.
        QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(mode->width() / 2, mode->height() / 2));
        QCOMPARE(page->state()->mode(), QString("vip"));
        QVERIFY(!donate->isVisibleTo(page));
        QVERIFY(!child(page, "settingsOpsNote")->isVisibleTo(page));
        QCOMPARE(child<ElidedLabel>(page, "settingsModeNote")->text(),
                 QString("网盘下载每天免费几次，超出需开会员"));
        QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(5, mode->height() / 2));
        QCOMPARE(page->state()->mode(), QString("off"));

        // Edits go into the bodies; a switch row flips its value.
        page->field("notice")->lineEdit()->setFocus();
        // The notice starts out empty because the answer held a null, so the body later contains
        // just the typed text, trimmed to "v2.4".
        QTest::keyClicks(page->field("notice")->lineEdit(), " v2.4 ");
        // The switch is toggled from the keyboard, so this also checks that its row reacts to the
        // space key.
        QTest::keyClick(child(page, "settingsRegister"), Qt::Key_Space);
        QVERIFY(!child<SwitchRow>(page, "settingsRegister")->value());
        // Holding the answer back for 300 ms keeps the save running long enough to see the busy
        // label and the disabled button.
        backend().route("POST", "/admin/settings",
                        [](const dev::Request& r) { return dev::Response::json(r.json()).withDelay(300); });
        tap(save);
        QTRY_COMPARE(save->label(), QString("保存中…"));
        QVERIFY(!save->isEnabled());
        QTRY_COMPARE(pane.toasts, QStringList({"已保存，APP 和网站立即生效"}));
        QTRY_COMPARE(save->label(), QString("保存"));
        QVERIFY(save->isEnabled());
        const QJsonObject body = backend().last("POST", "/admin/settings")->json().toObject();
        QCOMPARE(body.value("notice"), QJsonValue("v2.4"));
        QCOMPARE(body.value("register_open"), QJsonValue(0));
        const QJsonObject ops = backend().last("POST", "/admin/ops")->json().toObject();
        QCOMPARE(ops.value("mode"), QJsonValue("off"));
        // The list was hidden when the mode changed, but its text is still sent, so switching
        // modes does not erase it in the store.
        QCOMPARE(ops.value("donate_items"), QJsonValue("☕|咖啡|9.9"));
    }

    void screenWithoutOps() {
        serve();
        backend().route("GET", "/admin/ops",
                        [](const dev::Request&) { return dev::Response::error(500, "x"); });
        bvtest::ToastPane pane;
        auto* page = new AdminSettingsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->field("notices"));
        QTRY_VERIFY(child(page, "settingsOpsNote")->isVisibleTo(page));
        // The ops controls are locked as long as there are no ops, because a save would leave out
        // whatever was entered there.
        QVERIFY(!page->field("notices")->isEnabled());
        QVERIFY(!child(page, "settingsMode")->isEnabled());
        QVERIFY(!page->field("donate_items")->isVisibleTo(page));  // mode "vip" as it starts
        QVERIFY(pane.toasts.isEmpty());
    }

    void screenSyncCardAndFailedLoad() {
        QJsonObject settings = settingsAnswer();
        settings.insert("github_last_sync", obj("{'time':'2027-01-04 03:00:12','ok':5,'fail':1,'no_repo':0,"
                                                "'errors':[{'title':'OBS Studio','reason':'限流'}]}"));
        settings.insert("github_next_sync", 1799636400);
        // A scripted answer is used before a route and only once, whichever was set first. The
        // first load therefore fails and the retry gets the record from serve().
        backend().script("GET", "/admin/settings", dev::Response::error(500, "设置服务暂时不可用"));
        serve(settings);
        bvtest::ToastPane pane;
        auto* page = new AdminSettingsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(child(page, "settingsEmpty"));
        QCOMPARE(child<Empty>(page, "settingsEmpty")->textLabel()->text(), QString("设置服务暂时不可用"));
        QTRY_COMPARE(pane.toasts, QStringList({"设置服务暂时不可用"}));
        QVERIFY(!child(page, "settingsSave")->isEnabled());
        tap(child(page, "settingsRetry"));
        QTRY_VERIFY(page->field("notice"));
        QCOMPARE(child<ElidedLabel>(page, "syncSummary")->text(),
                 QString("上次：2027-01-04 03:00:12  成功 5  失败 1  未匹配 0"));
        // Compared through localStamp() because the shown time depends on the local time zone.
        QCOMPARE(child<ElidedLabel>(page, "syncNext")->text(),
                 "下次全量：" + admin::settings::localStamp(1799636400));
        QCOMPARE(child<ElidedLabel>(page, "syncError")->text(),
                 QString("最近失败：OBS Studio · 限流\n已继续使用上次成功数据。"));
    }

    // ---------------------------------------------------------------- the demo backend

    void onlyTheOwnerMayRead() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInOtherAdmin());
        // Reading and writing are refused separately on both paths, so neither direction may rely
        // on the other being blocked.
        for (const char* path : {"/admin/settings", "/admin/ops"}) {
            const auto read = apitest::failureOf(Api::I().get(path, false));
            QVERIFY(read);
            QCOMPARE(read->status, 403);
            QCOMPARE(read->message, QString("运营设置只有站长可以查看和修改"));
            const auto write = apitest::failureOf(Api::I().post(path, QJsonObject{{"notice", "x"}}));
            QVERIFY(write);
            QCOMPARE(write->status, 403);
        }
        // The overview stays open to every administrator tested here; its owner flag is what tells
        // the two kinds apart.
        const QJsonObject overview = json::toObj(bvtest::await(Api::I().get("/admin/overview", false)));
        QCOMPARE(overview.value("owner"), QJsonValue(false));

        bvtest::ToastPane pane;
        auto* page = new AdminSettingsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(child(page, "settingsEmpty"));
        // The page passes on the backend's own words and leaves saving disabled.
        QCOMPARE(child<Empty>(page, "settingsEmpty")->textLabel()->text(),
                 QString("运营设置只有站长可以查看和修改"));
        QVERIFY(!child(page, "settingsSave")->isEnabled());
    }

    // What the owner saves is what the store's other screens read.
    void savedSettingsReachTheStore() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInDemo(*_gateway.backend, dev::kDemoAdmin));
        QCOMPARE(json::toObj(bvtest::await(Api::I().get("/admin/overview", false))).value("owner"),
                 QJsonValue(true));
        AdminSettingsState s;
        s.load();
        QVERIFY(loaded(s));
        // Without loaded ops the save would skip them, and the mode and notices checked below
        // would never reach the store.
        QVERIFY(s.opsLoaded());
        QCOMPARE(s.text("price_month"), QString("12"));
        QVERIFY(s.registerOpen());
        QVERIFY(!s.lastSync().isEmpty());
        QVERIFY(s.nextSync() > 0);
        // The form holds text, so the price is entered as "15" and comes out of the membership
        // plans as the number 15.
        s.setText("price_month", "15");
        s.setText("windows_version", "9.1.0");
        s.setText("windows_installer_url", "https://dl.example/brivane-9.1.0-setup.exe");
        s.setText("windows_installer_sha256", QString(64, 'a'));
        s.setText("home_latest_count", "2");
        s.setText("notice", "春节期间客服休息");
        s.setRegisterOpen(false);
        s.setMode("donate");
        // Three lines go in and two notices come out on the home page: the blank line is dropped
        // and the spaces around the last one are cut. This happens in the backend, since the app
        // sends the text untouched.
        s.setNotices("新年快乐\n\n  下载更快了  ");
        QSignalSpy said(&s, &AdminSettingsState::say);
        bvtest::await(s.save());
        QCOMPARE(said.last().first().toString(), QString("已保存，APP 和网站立即生效"));

        const QJsonObject config = json::toObj(bvtest::await(Api::I().get("/config", false)));
        QCOMPARE(config.value("latest_windows_version"), QJsonValue("9.1.0"));
        QCOMPARE(config.value("windows_download_url"),
                 QJsonValue("https://dl.example/brivane-9.1.0-setup.exe"));
        QCOMPARE(config.value("windows_sha256"), QJsonValue(QString(64, 'a')));
        QCOMPARE(config.value("notice"), QJsonValue("春节期间客服休息"));
        // The switch was sent as 0 and is published as a real boolean.
        QCOMPARE(config.value("register_open"), QJsonValue(false));
        const QJsonObject vip = json::toObj(bvtest::await(Api::I().get("/vip", false)));
        QCOMPARE(vip.value("mode"), QJsonValue("donate"));
        QCOMPARE(json::arr(vip, "plans").first().toObject().value("price"), QJsonValue(15));
        const QJsonObject home = json::toObj(bvtest::await(Api::I().get("/home", false)));
        QCOMPARE(json::arr(home, "latest").size(), 2);
        QCOMPARE(json::arr(home, "notices"), QJsonArray({"新年快乐", "下载更快了"}));
        const QJsonObject sync = json::toObj(bvtest::await(Api::I().get("/sync?since=1", false)));
        QCOMPARE(sync.value("home"), QJsonValue(true));
        // Shows that closing registration is enforced when somebody tries to register, and is not
        // just a flag in the configuration.
        const auto refused = apitest::failureOf(Api::I().post(
            "/auth/register",
            QJsonObject{{"username", "newbie"}, {"email", "n@example.com"}, {"password", "12345678"}}));
        QVERIFY(refused);
        QCOMPARE(refused->status, 403);

        // The backend refuses values it cannot use, and keeps the old ones.
        s.setText("price_year", "abc");
        bvtest::await(s.save());
        QCOMPARE(said.last().first().toString(), QString("「年度价格」要填大于 0 的金额"));
        // The price is made valid again first, so that the address is the only thing left to
        // refuse in the next save.
        s.setText("price_year", "98");
        s.setText("windows_url", "ftp://x/y.zip");
        bvtest::await(s.save());
        QCOMPARE(said.last().first().toString(),
                 QString("「Windows x64 完整 ZIP 地址」要以 http:// 或 https:// 开头"));
        // Plans are read by position: the first is the monthly one checked above, and index 2 is
        // the yearly one.
        QCOMPARE(json::arr(json::toObj(bvtest::await(Api::I().get("/vip", false))), "plans")
                     .at(2)
                     .toObject()
                     .value("price"),
                 QJsonValue(98));
    }
};

QTEST_MAIN(TestAdminSettings)
#include "test_admin_settings.moc"
