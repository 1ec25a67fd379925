/*
 * Checks which topic tags ai::aiTags gives an app object, and the id table behind it from
 * ai::aiTopicTable. Qt Test calls aiTags once for each row its _data partner adds, while
 * tableIntegrity walks the whole table in one go. Rows without a backend list expect what the
 * table holds for their id, so an edit to the table may have to be carried into both tests.
 */
#include "detail/ai_tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QTest>

namespace {

// Malformed JSON gives an empty object without an error, so a typo in a row acts like an app with
// no fields.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

}  // namespace

class TestAiTags : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aiTags_data() {
        QTest::addColumn<QJsonObject>("app");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("backend list, texts only")
            << obj(R"({"id":1702,"ai_topics":["知识库",3,null,"代码编程"]})")
            << QStringList{"知识库", "代码编程"};
        // A list that is present decides even when empty: id 1702 has a topic in the table, yet no
        // tag comes back.
        QTest::newRow("empty backend list wins") << obj(R"({"id":1702,"ai_topics":[]})") << QStringList{};
        QTest::newRow("not a list: the table")
            << obj(R"({"id":1702,"ai_topics":"知识库"})") << QStringList{"语音克隆"};
        QTest::newRow("two topics in order") << obj(R"({"id":8015})") << QStringList{"表格处理", "公文写作"};
        QTest::newRow("8135") << obj(R"({"id":8135})") << QStringList{"模型对话", "知识库"};
        QTest::newRow("8631") << obj(R"({"id":8631})") << QStringList{"模型对话", "图像创作"};
        QTest::newRow("9520") << obj(R"({"id":9520})") << QStringList{"模型对话", "图像创作"};
        QTest::newRow("known without topic") << obj(R"({"id":2187})") << QStringList{};
        QTest::newRow("last key") << obj(R"({"id":10681})") << QStringList{"3D创作"};
        // Only a whole JSON number selects a table entry, so "1702" and 1702.5 give no tags.
        QTest::newRow("id as text") << obj(R"({"id":"1702"})") << QStringList{};
        QTest::newRow("fractional id") << obj(R"({"id":1702.5})") << QStringList{};
        QTest::newRow("unknown id") << obj(R"({"id":1101})") << QStringList{};
        QTest::newRow("no id") << obj(R"({"title":"x"})") << QStringList{};
    }
    void aiTags() {
        QFETCH(QJsonObject, app);
        QFETCH(QStringList, tags);
        QCOMPARE(ai::aiTags(app), tags);
    }

    void tableIntegrity() {
        const QMap<int, QStringList>& t = ai::aiTopicTable();
        QCOMPARE(t.size(), 168);
        QCOMPARE(t.firstKey(), 1702);
        QCOMPARE(t.lastKey(), 10681);
        int empty = 0, one = 0;
        QList<int> two;
        QMap<QString, int> perTopic;
        for (auto it = t.cbegin(); it != t.cend(); ++it) {
            const QStringList& topics = it.value();
            // The set drops repeats, so equal sizes mean no app names a topic twice.
            QCOMPARE(QSet<QString>(topics.begin(), topics.end()).size(), topics.size());
            if (topics.isEmpty()) ++empty;
            if (topics.size() == 1) ++one;
            if (topics.size() == 2) two << it.key();
            QVERIFY(topics.size() <= 2);
            for (const QString& name : topics) ++perTopic[name];
        }
        // The figures depend on each other: 28 + 136 + 4 ids make the 168 keys, and 136 + 2 × 4 =
        // 144 is the sum of the topic counts below.
        QCOMPARE(empty, 28);
        QCOMPARE(one, 136);
        QCOMPARE(two, (QList<int>{8015, 8135, 8631, 9520}));
        const QMap<QString, int> expected{
            {"模型对话", 21}, {"提示词工具", 15}, {"知识库", 9},    {"智能体平台", 22}, {"表格处理", 2},
            {"数字人", 5},    {"智能总结", 6},    {"图像创作", 17}, {"视频生成", 14},   {"代码编程", 21},
            {"智能搜索", 3},  {"公文写作", 3},    {"PPT生成", 1},   {"语音克隆", 3},    {"3D创作", 2}};
        QCOMPARE(perTopic, expected);
    }
};

QTEST_MAIN(TestAiTags)
#include "test_ai_tags.moc"
