#include "core/json.h"

#include <QJsonDocument>
#include <QTest>

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textOfLooseValues_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole double") << R"({"v":5.0})" << "5";
        QTest::newRow("fraction") << R"({"v":2.5})" << "2.5";
        QTest::newRow("null") << R"({"v":null})" << "";
        QTest::newRow("absent") << R"({})" << "";
        QTest::newRow("string") << R"({"v":"abc"})" << "abc";
        QTest::newRow("negative") << R"({"v":-12})" << "-12";
    }
    void textOfLooseValues() {
        QFETCH(QString, doc);
        QFETCH(QString, expected);
        const auto o = QJsonDocument::fromJson(doc.toUtf8()).object();
        QCOMPARE(json::str(o, "v"), expected);
    }
    void numbersAndBools() {
        const auto o = QJsonDocument::fromJson(R"({"a":"12","b":"x","c":true,"d":"0","e":3.9})").object();
        QCOMPARE(json::integer(o, "a"), 12);
        QCOMPARE(json::integer(o, "b", 7), 7);
        QCOMPARE(json::integer(o, "e"), 3);
        QVERIFY(json::boolean(o, "c"));
        QVERIFY(!json::boolean(o, "d", true));
        QCOMPARE(json::num(o, "missing", 1.5), 1.5);
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
