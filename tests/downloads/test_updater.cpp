/*
 * Drives the updater's version comparison, version filter and whole check flow against a test
 * backend that answers GET /config. A check reports through the three hooks of a Screen, which
 * records toasts and sheets, so the tests read the outcome from those lists. The updater and the
 * preferences keep their state between checks, so init() puts both back before each test and gives
 * the updater a pretend version of 1.4.2+15. Tests that need a second automatic offer reset the
 * updater again halfway through.
 */
#include "downloads/updater.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Holds a shown sheet open until released.
class SheetGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// A QCoro task runs as soon as it is called, so this one is already finished when the check awaits
// it: the sheet counts as closed at once.
QCoro::Task<> closedAtOnce() {
    co_return;
}

// Waits for the next released() signal. A release before the wait begins is not remembered, and
// the gate has to outlive the task.
QCoro::Task<> closedBy(SheetGate* gate) {
    co_await qCoro(gate, &SheetGate::released);
}

// What the check does to its screen.
struct Screen {
    bool visible = true;
    SheetGate* gate = nullptr;  // set: the sheet stays until released
    QStringList toasts;
    QList<UpdateOffer> sheets;

    // The hooks point back at this Screen, so it must outlive any check that was given them. They
    // read visible and gate when called, not when built, so a test may change either field between
    // checks.
    UpdateScreen hooks() {
        return {.shown = [this] { return visible; },
                .toast = [this](QString text) { toasts << text; },
                .showSheet =
                    [this](UpdateOffer offer) {
                        // Recorded before the closing task is handed back, so a test can see that
                        // the sheet is open while the gate still holds it.
                        sheets << offer;
                        return gate ? closedBy(gate) : closedAtOnce();
                    }};
    }
};

// Builds a /config answer. The version is a QJsonValue so that a row can send a number instead of
// text. The minimum decides force: against 1.4.2, a minimum of 1.4.2 leaves the offer optional,
// while 1.4.3 forces it.
QJsonObject offer(QJsonValue latest, QString url = "https://dl.example.org/Brivane-2.0.zip",
                  QString minimum = "") {
    return QJsonObject{{"latest_windows_version", latest},
                       {"windows_download_url", url},
                       {"windows_min_version", minimum},
                       {"windows_notes", "- 新功能"},
                       {"windows_sha256", "ab12"}};
}

}  // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    std::unique_ptr<bvtest::TestBackend> backend;

    // Earlier routes are dropped first, so the new answer replaces the old one. The request log
    // stays, so configRequests() keeps counting across several calls within one test.
    void serveConfig(const QJsonValue& answer, int delayMs = 0) {
        (*backend)->clearRoutes();
        (*backend)->route("GET", "/config", [answer, delayMs](const dev::Request&) {
            return dev::Response::json(answer).withDelay(delayMs);
        });
    }
    int configRequests() const { return backend->server().count("GET", "^/config$"); }
    // Blocks until the whole check is over, including the closing of its sheet. With a gate set it
    // would wait for a release that nobody sends, so gated checks call Updater::check directly and
    // keep the task.
    void check(Screen& screen, bool manual) { apitest::await(Updater::check(screen.hooks(), manual)); }
    Prefs& prefs() { return Api::I().prefs(); }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        backend = std::make_unique<bvtest::TestBackend>();
        QVERIFY(backend->ok());
        apitest::freshApi();
        QVERIFY(apitest::initApi());
    }
    void init() {
        // Clears what the updater remembers of earlier checks; a sheet shown in one test would
        // otherwise silence the automatic checks of the next.
        Updater::resetForTests([] { return QStringLiteral("1.4.2+15"); });
        // Two tests write these preferences, and a leftover value would suppress offers in the
        // tests that run after them.
        prefs().remove(QString(prefkeys::skipVersion));
        prefs().remove(QString(prefkeys::notifyUpdate));
        (*backend)->clearRoutes();
        (*backend)->clearLog();
    }
    void cleanupTestCase() {
        Updater::resetForTests();
        Api::resetForTests();
        backend.reset();
    }

    // sign is the expected sign of cmp(a, b). Parts compare as numbers, so 10 beats 9 where plain
    // text order would say the opposite. Four parts count, and missing or non-numeric ones weigh
    // 0: "v1.2.3" loses to "1.0" because its first part is 0 against 1.
    void cmp_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("minor tens") << "1.2.10"
                                    << "1.2.9" << 1;
        QTest::newRow("missing part is 0") << "1.2.3"
                                           << "1.2.3.0" << 0;
        QTest::newRow("fifth part ignored") << "1.2.3.4.5"
                                            << "1.2.3.4" << 0;
        QTest::newRow("words count 0") << "1.2.3-beta"
                                       << "1.2.3" << 0;
        QTest::newRow("leading letter") << "v1.2.3"
                                        << "1.0" << -1;
        // The build number after the plus acts as the fourth part: 15 against 3.
        QTest::newRow("build after plus") << "1.4.2+15"
                                          << "1.4.2+3" << 1;
        QTest::newRow("empty") << ""
                               << "0.0" << 0;
        QTest::newRow("major") << "2"
                               << "10" << -1;
        // A part too large for an integer must still rank below 1 instead of wrapping to some
        // arbitrary value.
        QTest::newRow("huge part") << "99999999999999999999"
                                   << "1" << -1;
    }
    void cmp() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int r = Updater::cmp(a, b);
        // Reduces the result to -1, 0 or 1, since the size of the number carries no meaning.
        QCOMPARE((r > 0) - (r < 0), sign);
        const int back = Updater::cmp(b, a);
        // Swapping the arguments must flip the sign, otherwise the order would depend on which
        // version came first.
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    // A version passes when it has 1 to 64 characters and starts with an ASCII letter or digit.
    // The newline row matters because a pattern ending in a plain $ would also match just before a
    // final line break.
    void acceptableVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "1.4.2" << true;
        QTest::newRow("words and marks") << "2.3.0-beta_1" << true;
        QTest::newRow("leading letter") << "v2" << true;
        QTest::newRow("64 long") << QString(64, '1') << true;
        QTest::newRow("65 long") << QString(65, '1') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading dot") << ".2" << false;
        QTest::newRow("leading dash") << "-2" << false;
        QTest::newRow("slash") << "1/../../x" << false;
        QTest::newRow("backslash") << "1\\x" << false;
        QTest::newRow("space") << "1 2" << false;
        QTest::newRow("trailing newline") << "1.2\n" << false;
        QTest::newRow("wide letters") << "版本2" << false;
    }
    void acceptableVersion() {
        QFETCH(QString, version);
        QFETCH(bool, ok);
        QCOMPARE(Updater::acceptableVersion(version), ok);
    }

    // An empty answer is not kept, so the second call asks again and gets "2.0.1+7", stored
    // without its build part. The third call uses the stored value, so "9.9" is never fetched and
    // asked stops at 2.
    void versionIsKeptOnceRead() {
        int asked = 0;
        QStringList answers = {"", "2.0.1+7", "9.9"};
        Updater::resetForTests([&] { return answers.value(asked++); });
        QCOMPARE(apitest::await(Updater::version()), QString());
        QCOMPARE(apitest::await(Updater::version()), QString("2.0.1"));
        QCOMPARE(apitest::await(Updater::version()), QString("2.0.1"));
        QCOMPARE(asked, 2);
    }

    void automaticOffersOnceManualAgain() {
        serveConfig(offer("1.5.0"));
        Screen screen;
        check(screen, false);
        QCOMPARE(screen.sheets.size(), 1);
        const UpdateOffer shown = screen.sheets.first();
        QCOMPARE(shown.current, QString("1.4.2"));
        QCOMPARE(shown.latest, QString("1.5.0"));
        QCOMPARE(shown.url, QString("https://dl.example.org/Brivane-2.0.zip"));
        QCOMPARE(shown.notes, QString("- 新功能"));
        QCOMPARE(shown.sha256, QString("ab12"));
        QVERIFY(!shown.force);
        QVERIFY(Updater::shown());

        // Automatic checks stop for the rest of the run, without asking the backend.
        check(screen, false);
        QCOMPARE(screen.sheets.size(), 1);
        QCOMPARE(configRequests(), 1);
        // A manual check passes over the shown flag that stopped the automatic one just before.
        check(screen, true);
        QCOMPARE(screen.sheets.size(), 2);
        QVERIFY(screen.toasts.isEmpty());
        QVERIFY(!Updater::busy());
    }

    void secondCheckWhileBusyReturnsAtOnce() {
        // The delay keeps the request in flight while the second check is tried.
        serveConfig(offer("1.5.0"), 300);
        Screen automatic;
        Screen manual;
        // The task runs up to its first wait inside this call, so busy() already holds on the next
        // line.
        QCoro::Task<> first = Updater::check(automatic.hooks(), false);
        QVERIFY(Updater::busy());
        check(manual, true);
        QVERIFY(manual.sheets.isEmpty());
        QVERIFY(manual.toasts.isEmpty());
        apitest::await(std::move(first));
        QCOMPARE(automatic.sheets.size(), 1);
        QCOMPARE(configRequests(), 1);

        // The open sheet keeps the check busy until it closes.
        SheetGate gate;
        Screen holding;
        holding.gate = &gate;
        serveConfig(offer("1.5.0"));
        // Has to be a manual check: the sheet above has already ended automatic offers for this
        // run.
        QCoro::Task<> open = Updater::check(holding.hooks(), true);
        // The answer arrives through the event loop, so the sheet is polled for. The task itself
        // cannot be awaited yet, as it ends only with the release.
        QTRY_COMPARE(holding.sheets.size(), 1);
        QVERIFY(Updater::busy());
        check(manual, true);
        QVERIFY(manual.sheets.isEmpty());
        gate.release();
        apitest::await(std::move(open));
        QVERIFY(!Updater::busy());
    }

    void declinedVersionSilencesOnlyAutomaticOffersOfIt() {
        prefs().setString(QString(prefkeys::skipVersion), "1.5.0");
        serveConfig(offer("1.5.0"));
        Screen screen;
        check(screen, false);
        QVERIFY(screen.sheets.isEmpty());
        check(screen, true);
        QCOMPARE(screen.sheets.size(), 1);

        // Starts the run over, so that a sheet shown above cannot be what decides the automatic
        // check below. The declined version stays in the preferences.
        Updater::resetForTests([] { return QStringLiteral("1.4.2"); });
        serveConfig(offer("1.5.1"));
        check(screen, false);
        QCOMPARE(screen.sheets.size(), 2);

        // A forced offer ignores the declined version.
        Updater::resetForTests([] { return QStringLiteral("1.4.2"); });
        // The minimum 1.5 lies above the running 1.4.2, which makes the offer forced.
        serveConfig(offer("1.5.0", "https://dl.example.org/p.zip", "1.5"));
        check(screen, false);
        QCOMPARE(screen.sheets.size(), 3);
        QVERIFY(screen.sheets.last().force);
    }

    void switchedOffOffersOnlyForcedUpdates() {
        prefs().setBool(QString(prefkeys::notifyUpdate), false);
        // Minimum and running version are equal here, so the update is not forced and the switch
        // holds it back.
        serveConfig(offer("1.5.0", "https://dl.example.org/p.zip", "1.4.2"));
        Screen screen;
        check(screen, false);
        QVERIFY(screen.sheets.isEmpty());
        // The switch does not hold for a manual check.
        check(screen, true);
        QCOMPARE(screen.sheets.size(), 1);
        QVERIFY(!screen.sheets.first().force);

        Updater::resetForTests([] { return QStringLiteral("1.4.2"); });
        serveConfig(offer("1.5.0", "https://dl.example.org/p.zip", "1.4.3"));
        check(screen, false);
        QCOMPARE(screen.sheets.size(), 2);
        QVERIFY(screen.sheets.last().force);
    }

#ifndef Q_OS_WIN
    // The installer form cannot be installed here: even a forced offer of it shows no sheet
    // that could only fail, and a manual check says why.
    void installerOfferIsNotShownHere() {
        // The query after .exe must not hide that this is an installer.
        serveConfig(offer("1.5.0", "https://dl.example.org/Brivane-Setup.exe?x=1", "1.5.0"));
        Screen screen;
        check(screen, false);
        QVERIFY(screen.sheets.isEmpty());
        QVERIFY(screen.toasts.isEmpty());
        check(screen, true);
        QVERIFY(screen.sheets.isEmpty());
        QCOMPARE(screen.toasts, QStringList{"新版本 v1.5.0 只提供 Windows 安装版，无法在本机安装"});
        QVERIFY(!Updater::busy());
        QVERIFY(!Updater::shown());
    }
#endif

    void manualOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no version") << 200 << QJsonValue(offer("")) << "后台尚未配置 Windows 更新包";
        QTest::newRow("no address") << 200 << QJsonValue(offer("1.5.0", "")) << "后台尚未配置 Windows 更新包";
        QTest::newRow("same version") << 200 << QJsonValue(offer("1.4.2.0")) << "已经是最新版本 v1.4.2";
        // The number 1 is read as version "1", which is below 1.4.2, so it counts as up to date
        // and not as a bad format.
        QTest::newRow("older, as a number") << 200 << QJsonValue(offer(1)) << "已经是最新版本 v1.4.2";
        QTest::newRow("server error")
            << 500 << QJsonValue(QJsonObject{{"message", "配置读取失败"}}) << "检查更新失败：配置读取失败";
        QTest::newRow("not a map") << 200 << QJsonValue(QJsonArray{1, 2})
                                   << "检查更新失败：更新信息格式不正确";
        QTest::newRow("version with a path")
            << 200 << QJsonValue(offer("2.0/../../x")) << "检查更新失败：版本号格式不正确";
        QTest::newRow("address not http")
            << 200 << QJsonValue(offer("2.0", "file:///tmp/Brivane.zip")) << "检查更新失败：更新包地址无效";
    }
    void manualOutcomes() {
        QFETCH(int, status);
        QFETCH(QJsonValue, answer);
        QFETCH(QString, toast);
        (*backend)->route("GET", "/config", [status, answer](const dev::Request&) {
            return dev::Response::json(answer, status);
        });
        Screen screen;
        check(screen, true);
        QCOMPARE(screen.toasts, QStringList{toast});
        QVERIFY(screen.sheets.isEmpty());
        QVERIFY(!Updater::busy());

        // Automatic checks say nothing; a screen no longer shown hears nothing either.
        check(screen, false);
        screen.visible = false;
        check(screen, true);
        // Still the single toast of the first manual check.
        QCOMPARE(screen.toasts.size(), 1);
        QVERIFY(screen.sheets.isEmpty());
    }

    void connectionFailureToast() {
        (*backend)->route("GET", "/config", [](const dev::Request&) { return dev::Response::dropped(); });
        Screen screen;
        check(screen, true);
        QCOMPARE(screen.toasts, QStringList{"检查更新失败：网络不太好，检查一下网络再试"});
    }

    // The own version is read before the backend is asked, so no request goes out. Of the two
    // checks, the manual one alone reports the failure.
    void withoutOwnVersionNothingIsOffered() {
        Updater::resetForTests([] { return QString(); });
        serveConfig(offer("9.0"));
        Screen screen;
        check(screen, false);
        check(screen, true);
        QVERIFY(screen.sheets.isEmpty());
        QCOMPARE(screen.toasts, QStringList{"检查更新失败：无法读取当前版本"});
        QCOMPARE(configRequests(), 0);
    }

    void hiddenScreenGetsNoSheet() {
        serveConfig(offer("1.5.0"));
        Screen screen;
        screen.visible = false;
        check(screen, false);
        QVERIFY(screen.sheets.isEmpty());
        // An offer nobody saw does not count as shown, so a later automatic check may still make
        // it.
        QVERIFY(!Updater::shown());
    }
};

QTEST_MAIN(TestUpdater)
#include "test_updater.moc"
