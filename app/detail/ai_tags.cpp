/*
 * Works out an app's AI topics. A list in the app's own record wins, even an empty one; without
 * it, the numeric id is looked up in a built-in table. That table is written by topic, which is
 * easier to edit, and turned round into a map from id to topics on first use.
 */
#include "detail/ai_tags.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>

namespace ai {

namespace {

struct TopicIds {
    const char* topic;
    std::initializer_list<int> ids;
};

// By topic; an app with two topics stands on two lines, which give its topics' order.
// clang-format off
const TopicIds kTopics[] = {
    {"模型对话", {3781, 3953, 8135, 8151, 8276, 8299, 8311, 8505, 8590, 8631, 9203, 9393, 9417, 9418, 9489, 9512,
                  9520, 9531, 9580, 9682, 9716}},
    {"提示词工具", {9379, 9380, 9381, 9382, 9411, 9424, 9449, 9472, 9528, 9570, 9572, 9590, 9592, 9620, 9710}},
    {"知识库", {2095, 4169, 8135, 9383, 9408, 9429, 9480, 9485, 9582}},
    {"智能体平台", {6362, 6381, 6594, 8396, 8460, 8710, 9387, 9391, 9394, 9405, 9415, 9419, 9423, 9434, 9481, 9494,
                    9501, 9557, 9563, 9577, 9662, 10679}},
    {"表格处理", {8015, 9445}},
    {"数字人", {2223, 2288, 3861, 8258, 9547}},
    {"智能总结", {8175, 8525, 8644, 8714, 9544, 9574}},
    {"图像创作", {3414, 3565, 3672, 4048, 4063, 5616, 8024, 8531, 8631, 8666, 8680, 9398, 9458, 9468, 9520, 9548,
                  9579}},
    {"视频生成", {2234, 5199, 6427, 6429, 8059, 8609, 8614, 9466, 9482, 9534, 9550, 9553, 9566, 9578}},
    {"代码编程", {6490, 7984, 8018, 8048, 8768, 9377, 9389, 9396, 9404, 9422, 9425, 9441, 9443, 9444, 9453, 9461,
                  9463, 9475, 9515, 9537, 9585}},
    {"智能搜索", {4147, 9397, 9450}},
    {"公文写作", {2439, 8015, 9595}},
    {"PPT生成", {9395}},
    {"语音克隆", {1702, 2242, 5525}},
    {"3D创作", {9433, 10681}},
};

// Apps known to have no topic.
constexpr int kNoTopic[] = {2187, 2367, 3926, 4150, 4224, 5206, 5491, 5606, 8065, 8334, 8340, 8402, 8649, 9432,
                            9471, 9473, 9476, 9478, 9498, 9513, 9519, 9522, 9527, 9539, 9571, 9576, 9584, 9596};
// clang-format on

}  // namespace

// Built once, on the first call, and shared afterwards. The lines are read from top to bottom, so
// 8135 gets 模型对话 first and 知识库 second.
const QMap<int, QStringList>& aiTopicTable() {
    static const QMap<int, QStringList> table = [] {
        QMap<int, QStringList> t;
        for (const TopicIds& line : kTopics)
            for (int id : line.ids) t[id].append(QString::fromUtf8(line.topic));
        // insert() replaces the value, so an id listed here ends up without topics even if a line
        // above names it.
        for (int id : kNoTopic) t.insert(id, {});
        return t;
    }();
    return table;
}

QStringList aiTags(const QJsonObject& app) {
    const QJsonValue topics = app.value(QLatin1String("ai_topics"));
    if (topics.isArray()) {
        QStringList out;
        // Entries that are not text are skipped.
        for (const QJsonValue& v : topics.toArray())
            if (v.isString()) out.append(v.toString());
        return out;
    }
    // Only a number is an id here: a text "1702" finds nothing.
    const QJsonValue id = app.value(QLatin1String("id"));
    if (!id.isDouble()) return {};
    const double d = id.toDouble();
    // Fractions and numbers beyond the range of int are refused first, because converting a double
    // that does not fit is undefined.
    if (d != std::trunc(d) || std::fabs(d) > 2147483647.0) return {};
    // An unknown id gives an empty list too, so callers cannot tell it from an app known to have
    // no topic; only the table can.
    return aiTopicTable().value(int(d));
}

}  // namespace ai
