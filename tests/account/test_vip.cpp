/*
 * Drives Vip::refresh() against a fake backend and checks what it leaves in the three observables
 * enabled, mode and status. These outlive a single test, so init() rebuilds the API and resets
 * them before each test function and data row. A test creates the backend, calls initApi(), sets
 * an answer for GET /vip and then awaits the refresh, whose result is set when a usable status
 * came back. Listeners are watched with signal spies.
 */
#include "support/api_support.h"

#include "account/vip.h"
#include "core/json.h"
#include "demo/vip.h"

#include <QSignalSpy>

using namespace apitest;

namespace {

void resetVip() {
    Vip::enabled().set(false);
    // everyRefreshTellsStatusListeners() depends on this start value: its first answer turns "off"
    // into "vip", which is the one mode change it counts.
    Vip::mode().set("off");
    Vip::status().set(std::nullopt);
}

}  // namespace

class TestVip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() {
        freshApi();
        resetVip();
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void answersAreParsed_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("statusSet");
        QTest::addColumn<bool>("active");
        // Only a JSON false disables: a missing key, null, 0 and the text "false" all leave
        // enabled true. Without a mode key the mode follows enabled, "vip" when true and "off"
        // when false, while a given mode is kept even if it is an unusual one such as "gold".
        QTest::newRow("no enabled key")
            << QByteArray(R"({"status":{"vip":true}})") << true << "vip" << true << true;
        QTest::newRow("enabled null")
            << QByteArray(R"({"enabled":null,"status":{}})") << true << "vip" << true << false;
        QTest::newRow("enabled zero")
            << QByteArray(R"({"enabled":0,"status":{}})") << true << "vip" << true << false;
        QTest::newRow("enabled text false")
            << QByteArray(R"({"enabled":"false","status":{}})") << true << "vip" << true << false;
        QTest::newRow("disabled") << QByteArray(R"({"enabled":false,"status":{}})") << false << "off" << true
                                  << false;
        QTest::newRow("donate") << QByteArray(R"({"enabled":false,"mode":"donate","status":{}})") << false
                                << "donate" << true << false;
        QTest::newRow("odd mode kept")
            << QByteArray(R"({"mode":"gold","status":{}})") << true << "gold" << true << false;
        // Membership is strict the other way round: status.vip must be the boolean true, so "true"
        // and 1 leave active() false.
        QTest::newRow("vip as text") << QByteArray(R"({"status":{"vip":"true"}})") << true << "vip" << true
                                     << false;
        QTest::newRow("vip as number")
            << QByteArray(R"({"status":{"vip":1}})") << true << "vip" << true << false;
        // Without a status object the refresh yields no result, yet enabled and mode from the same
        // answer are still taken over.
        QTest::newRow("status missing")
            << QByteArray(R"({"mode":"donate"})") << true << "donate" << false << false;
        QTest::newRow("status a list") << QByteArray(R"({"status":[]})") << true << "vip" << false << false;
    }
    void answersAreParsed() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, enabled);
        QFETCH(QString, mode);
        QFETCH(bool, statusSet);
        QFETCH(bool, active);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->script("GET", "/vip", dev::Response::text(answer, 200, "application/json"));
        const auto result = await(Vip::refresh());
        QCOMPARE(result.has_value(), statusSet);
        QCOMPARE(Vip::enabled().value(), enabled);
        QCOMPARE(Vip::mode().value(), mode);
        QCOMPARE(Vip::status().value().has_value(), statusSet);
        QCOMPARE(Vip::active(), active);
    }

    void failureKeepsValues_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("server error") << 0;
        QTest::newRow("answer not a map") << 1;
        QTest::newRow("no network") << 2;
    }
    void failureKeepsValues() {
        QFETCH(int, kind);
        // Held in an optional so that the "no network" row can destroy the backend halfway through
        // the test.
        std::optional<bvtest::TestBackend> backend(std::in_place);
        QVERIFY(initApi());
        (*backend)->route("GET", "/vip", [](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"enabled", true}, {"mode", "vip"}, {"status", QJsonObject{{"vip", true}}}});
        });
        // A good answer comes first, so that there are values for the failed refresh to keep.
        QVERIFY(await(Vip::refresh()));
        if (kind == 0) (*backend)->script("GET", "/vip", dev::Response::error(500, "坏了"));
        if (kind == 1) (*backend)->script("GET", "/vip", dev::Response::json(QJsonArray{}));
        if (kind == 2) backend.reset();
        // Created after the good refresh, so it counts only signals of the failing one.
        QSignalSpy spy(&Vip::status(), &ObservableBase::changed);
        QVERIFY(!await(Vip::refresh()));
        QCOMPARE(spy.count(), 0);
        QVERIFY(Vip::enabled().value());
        QCOMPARE(Vip::mode().value(), QString("vip"));
        QVERIFY(Vip::active());
    }

    void everyRefreshTellsStatusListeners() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->route("GET", "/vip", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"status", QJsonObject{{"vip", false}}}});
        });
        QSignalSpy status(&Vip::status(), &ObservableBase::changed);
        QSignalSpy mode(&Vip::mode(), &ObservableBase::changed);
        await(Vip::refresh());
        await(Vip::refresh());
        // Both answers are equal, yet status signals each time, while mode signals only when its
        // value changes.
        QCOMPARE(status.count(), 2);
        QCOMPARE(mode.count(), 1);
        QCOMPARE(backend->count("GET", "/vip"), 2);
        // The answer leaves neither a preference nor a row for /vip behind.
        QVERIFY(!Api::I().prefs().contains("bv_vip"));
        QVERIFY(!await(Api::I()._row("/vip")));
    }

    void answerForAnotherAccountIsDropped() {
        bvtest::TestBackend backend;
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 0}});
        });
        QVERIFY(initApi());
        await(Api::I().setAuth(QJsonObject{{"token", "old"}, {"user", QJsonObject{{"id", 1}}}}));
        backend->script(
            "GET", "/vip",
            dev::Response::json(QJsonObject{{"status", QJsonObject{{"vip", true}}}}).withDelay(300));
        // The order matters: the request starts under account 1, and the 300 ms delay keeps its
        // answer pending while the next line clears the account. The late answer must then yield
        // nothing and leave status empty.
        auto late = Vip::refresh();
        await(Api::I().setAuth(QJsonValue()));
        QVERIFY(!await(std::move(late)));
        QVERIFY(!Vip::status().value());
    }

    void demoBackendReportsMembership() {
        bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
        QVERIFY(initApi());
        const auto signedOut = await(Vip::refresh());
        // Signed out, the demo still answers with its three plans, but no membership is active.
        QVERIFY(signedOut);
        QVERIFY(!Vip::active());
        QCOMPARE(signedOut->value("plans").toArray().size(), 3);

        const QJsonValue auth = await(Api::I().post(
            "/auth/login", QJsonObject{{"username", dev::kDemoUser}, {"password", dev::demoPassword()}}));
        await(Api::I().setAuth(auth));
        {
            // The block ends the lock before the refresh below, which the same demo data has to
            // answer.
            std::lock_guard g(backend->demo()->mutex());
            dev::vipOf(*backend->demo())
                .until.insert(json::integer(*Api::I().user(), "id"), QDate::currentDate().addDays(9));
        }
        await(Vip::refresh());
        QVERIFY(Vip::active());
        // The last day counts as well: an end nine days from today gives 10 days left.
        QCOMPARE(json::integer(*Vip::status().value(), "days_left"), 10);
    }
};

QTEST_GUILESS_MAIN(TestVip)
#include "test_vip.moc"
