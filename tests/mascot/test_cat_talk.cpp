/*
 * Drives the process-wide CatTalk with a fake clock and a scripted random source, and reads the
 * results from its observables. init installs both before each test and cleanup takes them out
 * again. The tests cover which requests get through (cool-down and chance), how often observers
 * are told, how hide requests are counted, and which greeting belongs to which time of day.
 */
#include "mascot/cat_talk.h"

#include <QtTest>

#include <QSignalSpy>

class TestCatTalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void acceptedRequest();
    void coolDownIsAppWide();
    void chance();
    void sameLineNotifiesTwice();
    void hiddenCountsHolders();
    void greeting_data();
    void greeting();

private:
    // The fake time. It stands still unless a test moves it, so requests made in a row share the
    // same instant.
    QDateTime _now;
    // Values handed out from the front, one per draw. Once it is empty the source gives 0.0, which
    // passes a request with a positive chance.
    QList<double> _draws;
    int _drawn = 0;
    // Never reset: it grows with every init, data rows included, and so gives each run its own
    // hour.
    int _run = 0;
    void advance(int secs) { _now = _now.addSecs(secs); }
};

void TestCatTalk::init() {
    // Each test starts an hour after the last one's requests: the cool-down is process-wide.
    _now = QDateTime(QDate(2031, 3, 4), QTime(1, 0)).addSecs(3600 * ++_run);
    _drawn = 0;
    _draws.clear();
    // The function reads _now at each call, so advance() takes effect without installing the clock
    // again.
    CatTalk::setClock([this] { return _now; });
    CatTalk::setRandom([this] {
        ++_drawn;
        return _draws.isEmpty() ? 0.0 : _draws.takeFirst();
    });
}

void TestCatTalk::cleanup() {
    // Both installed functions capture this test object, so they must not stay behind in the
    // process-wide state.
    CatTalk::setClock({});
    CatTalk::setRandom({});
}

void TestCatTalk::acceptedRequest() {
    CatTalk::talk(QStringLiteral("喵"), {.zap = true});
    const auto said = CatTalk::say().value();
    QVERIFY(said.has_value());
    QCOMPARE(said->text, QStringLiteral("喵"));
    QCOMPARE(said->mood, CatMood::happy);
    QVERIFY(said->zap);
    // Milliseconds times 1000, so the stamp is in microseconds.
    QCOMPARE(said->stamp, _now.toMSecsSinceEpoch() * 1000);
    QCOMPARE(catMoodText(CatMood::dizzy), QStringLiteral("CatMood.dizzy"));
    QCOMPARE(int(CatMood::sleep), 2);
}

void TestCatTalk::coolDownIsAppWide() {
    QSignalSpy spy(&CatTalk::say(), &ObservableBase::changed);
    CatTalk::talk(QStringLiteral("a"), {.cool = 20});
    // On a timeline starting at "a": "b" at 5 s is dropped, "c" at 20 s passes, "d" at 39 s is
    // only 19 s after "c" and is dropped, and "e" at 40 s passes because exactly 20 s are enough.
    advance(5);
    CatTalk::talk(QStringLiteral("b"), {.cool = 20});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(CatTalk::say().value()->text, QStringLiteral("a"));
    // Without a cool-down the request goes through and moves the reference time.
    advance(15);
    CatTalk::talk(QStringLiteral("c"));
    advance(19);
    CatTalk::talk(QStringLiteral("d"), {.cool = 20});
    QCOMPARE(CatTalk::say().value()->text, QStringLiteral("c"));
    advance(1);
    CatTalk::talk(QStringLiteral("e"), {.cool = 20});
    QCOMPARE(CatTalk::say().value()->text, QStringLiteral("e"));
    // 39.9 s truncate to 39 whole seconds: still cooling.
    _now = _now.addMSecs(39900);
    CatTalk::talk(QStringLiteral("f"), {.cool = 40});
    QCOMPARE(CatTalk::say().value()->text, QStringLiteral("e"));
    // One change each for "a", "c" and "e"; dropped requests notify nobody.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(_drawn, 0);  // the default chance never draws
}

void TestCatTalk::chance() {
    CatTalk::talk(QStringLiteral("start"));
    // 0.2 and 0.45 let "w" and "x" through; 0.46 and 0.9 drop "y" and "z", so "x" stays.
    _draws = {0.2, 0.45, 0.46, 0.9};
    QStringList accepted;
    for (const QString& line : QStringList{"w", "x", "y", "z"}) {
        CatTalk::talk(line, {.chance = 0.45});
        accepted << CatTalk::say().value()->text;
    }
    // Drawn values above the chance drop the request; equal to it is accepted.
    QCOMPARE(accepted, (QStringList{"w", "x", "x", "x"}));
    QCOMPARE(_drawn, 4);
    // A dropped request leaves the cool-down reference alone.
    advance(10);
    _draws = {0.99};
    CatTalk::talk(QStringLiteral("dropped"), {.chance = 0.5});
    // Exactly 10 s after "x", so it passes. Had the dropped request moved the reference, no time
    // would have gone by and this one would be refused.
    CatTalk::talk(QStringLiteral("kept"), {.cool = 10});
    QCOMPARE(CatTalk::say().value()->text, QStringLiteral("kept"));

    // With the real random source about 45 % get through.
    CatTalk::setRandom({});
    int hits = 0;
    QSignalSpy spy(&CatTalk::say(), &ObservableBase::changed);
    // About 1800 hits are expected, with a standard deviation near 31, so limits 200 away leave
    // chance failures very unlikely. The spy counts every hit although the text never changes.
    for (int i = 0; i < 4000; ++i) CatTalk::talk(QStringLiteral("r"), {.chance = 0.45});
    hits = int(spy.count());
    QVERIFY2(hits > 1600 && hits < 2000, qPrintable(QString::number(hits)));
}

void TestCatTalk::sameLineNotifiesTwice() {
    QSignalSpy spy(&CatTalk::say(), &ObservableBase::changed);
    CatTalk::talk(QStringLiteral("同一句"));
    // Same text at the same fake instant, yet observers must hear of it again.
    CatTalk::talk(QStringLiteral("同一句"));
    QCOMPARE(spy.count(), 2);
}

void TestCatTalk::hiddenCountsHolders() {
    QSignalSpy spy(&CatTalk::hidden(), &ObservableBase::changed);
    QVERIFY(!CatTalk::hidden().value());
    {
        CatHide overlay;
        QVERIFY(CatTalk::hidden().value());
        {
            CatHide assistant;
            QVERIFY(CatTalk::hidden().value());
        }
        // The other holder still keeps it hidden.
        QVERIFY(CatTalk::hidden().value());
    }
    QVERIFY(!CatTalk::hidden().value());
    // One change when the first holder arrives and one when the last leaves; the inner holder
    // causes none.
    QCOMPARE(spy.count(), 2);
    // An unmatched release does not drive the count below zero.
    CatTalk::unhide();
    // With a count of -1 this would only get back to zero, and the cat would stay visible.
    CatTalk::hide();
    QVERIFY(CatTalk::hidden().value());
    CatTalk::unhide();
    QVERIFY(!CatTalk::hidden().value());
}

// Several rows sit on both sides of a limit, such as 04:59 and 05:00 or 21:59 and 22:00, to pin
// the minute at which the line changes.
void TestCatTalk::greeting_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("line");
    QTest::newRow("00:00") << QTime(0, 0) << "这么晚还在逛Brivane？早点睡哦，我也困了 (｡-ω-)zzZ";
    QTest::newRow("04:59") << QTime(4, 59) << "这么晚还在逛Brivane？早点睡哦，我也困了 (｡-ω-)zzZ";
    QTest::newRow("05:00") << QTime(5, 0) << "早上好！今天想找点什么好用的软件？";
    QTest::newRow("09:00") << QTime(9, 0) << "上午好～有需要随时点我帮你找";
    QTest::newRow("12:30") << QTime(12, 30) << "午饭吃了吗？顺便逛逛今天的新上架吧";
    QTest::newRow("14:00") << QTime(14, 0) << "下午好！困了就来看看「本周涨星」提提神";
    QTest::newRow("21:59") << QTime(21, 59) << "晚上好～今天有新的开源宝藏上架哦";
    QTest::newRow("22:00") << QTime(22, 0) << "夜深啦，看完这个就去休息吧～";
}

void TestCatTalk::greeting() {
    QFETCH(QTime, time);
    QFETCH(QString, line);
    // Replaces the hour set by init, as the greeting depends on the time of day.
    _now = QDateTime(QDate(2031, 3, 4), time);
    QCOMPARE(CatTalk::greeting(), line);
}

QTEST_GUILESS_MAIN(TestCatTalk)
#include "test_cat_talk.moc"
