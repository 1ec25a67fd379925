/*
 * Checks the readers that turn loosely typed JSON values into text, integers, doubles and
 * booleans. The table-driven tests parse one small document per row and read its key v, while the
 * others call the readers on fixed input. Where a fallback is passed, it differs from the value a
 * successful read would give, so the two cannot be confused.
 */
#include "core/json.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textOfLooseValues_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole double") << R"({"v":5.0})"
                                      << "5";
        QTest::newRow("fraction") << R"({"v":2.5})"
                                  << "2.5";
        // Neither 9.9 nor 0.1 has an exact double. The text must be the shortest one that reads
        // back to the same double, not 17 digits such as 9.9000000000000004.
        QTest::newRow("fraction without an exact double") << R"({"v":9.9})"
                                                          << "9.9";
        QTest::newRow("a tenth") << R"({"v":0.1})"
                                 << "0.1";
        QTest::newRow("null") << R"({"v":null})"
                              << "";
        QTest::newRow("absent") << R"({})"
                                << "";
        QTest::newRow("string") << R"({"v":"abc"})"
                                << "abc";
        QTest::newRow("negative") << R"({"v":-12})"
                                  << "-12";
    }
    void textOfLooseValues() {
        QFETCH(QString, doc);
        QFETCH(QString, expected);
        const auto o = QJsonDocument::fromJson(doc.toUtf8()).object();
        QCOMPARE(json::str(o, "v"), expected);
    }
    void numbersAndBools() {
        // Quoted numbers count as numbers, so "12" reads as 12, while "x" yields the fallback 7.
        // The text "0" is false even though the fallback is true, and 3.9 loses its fraction.
        const auto o = QJsonDocument::fromJson(R"({"a":"12","b":"x","c":true,"d":"0","e":3.9})").object();
        QCOMPARE(json::integer(o, "a"), 12);
        QCOMPARE(json::integer(o, "b", 7), 7);
        QCOMPARE(json::integer(o, "e"), 3);
        QVERIFY(json::boolean(o, "c"));
        QVERIFY(!json::boolean(o, "d", true));
        QCOMPARE(json::num(o, "missing", 1.5), 1.5);
    }

    // Numbers from outside may lie beyond what a 64-bit integer holds.
    void integersClampAtTheRange_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<qint64>("expected");
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << R"({"v":1e300})" << kMax;
        QTest::newRow("-1e300") << R"({"v":-1e300})" << kMin;
        // 2^63 is one more than the largest qint64. Converting such a double directly is undefined
        // in C++, so the range has to be checked before the conversion.
        QTest::newRow("2^63") << R"({"v":9223372036854775808})" << kMax;
        QTest::newRow("text 9.3e18") << R"({"v":"9.3e18"})" << kMax;
        QTest::newRow("text -9.3e18") << R"({"v":" -9.3e18 "})" << kMin;
        QTest::newRow("-2^63 fits") << R"({"v":-9223372036854775808})" << kMin;
        // Doubles just below 2^63 lie 1024 apart, so this is 2^63 - 1024. It must come through
        // exactly, which a clamp that starts too early would spoil.
        QTest::newRow("largest double below 2^63")
            << R"({"v":9223372036854774784})" << qint64(9223372036854774784LL);
        // The text inf gives the fallback -5, whereas an infinite double clamps, as
        // truncationOfDoubles() shows.
        QTest::newRow("text inf is no number") << R"({"v":"inf"})" << qint64(-5);
        QTest::newRow("fraction truncates") << R"({"v":-7.9})" << qint64(-7);
    }
    void integersClampAtTheRange() {
        QFETCH(QString, doc);
        QFETCH(qint64, expected);
        const auto o = QJsonDocument::fromJson(doc.toUtf8()).object();
        QCOMPARE(json::integer(o, "v", -5), expected);
    }

    void truncationOfDoubles() {
        QCOMPARE(json::truncToInt(std::numeric_limits<double>::infinity()),
                 std::numeric_limits<qint64>::max());
        QCOMPARE(json::truncToInt(-std::numeric_limits<double>::infinity()),
                 std::numeric_limits<qint64>::min());
        // NaN lies at neither end of the range, so there is nothing to clamp to and the fallback
        // is returned.
        QCOMPARE(json::truncToInt(std::nan(""), 3), qint64(3));
        QCOMPARE(json::truncToInt(1e19), std::numeric_limits<qint64>::max());
        QCOMPARE(json::truncToInt(-0.5), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
