/*
 * Filters the speech requests for the cat and publishes the accepted ones through an observable,
 * and counts the holders that keep the cat hidden. Both work on state shared by the whole process.
 * Clock and random source are read through two helpers, so replacing them affects cool-down,
 * chance and greeting alike.
 */
#include "mascot/cat_talk.h"

#include <QRandomGenerator>

#include <utility>

namespace {

struct TalkState {
    std::function<QDateTime()> clock;
    std::function<double()> random;
    // Far enough in the past that the first request passes any ordinary cool-down.
    QDateTime last = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    int holders = 0;
};

TalkState& state() {
    static TalkState s;
    return s;
}

Observable<bool>& hiddenValue() {
    static Observable<bool> value(false);
    return value;
}

QDateTime now() {
    const auto& clock = state().clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

double draw() {
    const auto& random = state().random;
    return random ? random() : QRandomGenerator::global()->generateDouble();
}

}  // namespace

QString catMoodText(CatMood mood) {
    switch (mood) {
        case CatMood::normal:
            return QStringLiteral("CatMood.normal");
        case CatMood::happy:
            return QStringLiteral("CatMood.happy");
        case CatMood::sleep:
            return QStringLiteral("CatMood.sleep");
        case CatMood::dizzy:
            return QStringLiteral("CatMood.dizzy");
    }
    return QString();
}

Observable<std::optional<CatSay>>& CatTalk::say() {
    static Observable<std::optional<CatSay>> value;
    return value;
}

const Observable<bool>& CatTalk::hidden() {
    return hiddenValue();
}

void CatTalk::hide() {
    ++state().holders;
    hiddenValue().set(true);
}

void CatTalk::unhide() {
    auto& s = state();
    // Stops at 0, so a surplus call cannot cancel a later hide. After two hides, one unhide leaves
    // the cat hidden.
    if (s.holders > 0) --s.holders;
    hiddenValue().set(s.holders > 0);
}

void CatTalk::talk(QString text, CatTalkOptions options) {
    const QDateTime t = now();
    auto& s = state();
    // With cool = 5, a request 4.9 s after the last one counts 4 whole seconds and is dropped.
    if (options.cool >= 1 && s.last.secsTo(t) < options.cool) return;
    // With chance 0.3 a draw of 0.25 passes and 0.7 is dropped. A dropped request leaves last
    // alone, so it does not extend the cool-down.
    if (options.chance < 1.0 && draw() > options.chance) return;
    s.last = t;
    say().setAndNotify(CatSay{std::move(text), CatMood::happy, options.zap, t.toMSecsSinceEpoch() * 1000});
}

QString CatTalk::greeting() {
    return greetingFor(now().time().hour());
}

QString CatTalk::greetingFor(int hour) {
    // The first matching limit wins: 5 falls in the second range, 22 and later reach the last
    // line.
    if (hour < 5) return QStringLiteral("这么晚还在逛Brivane？早点睡哦，我也困了 (｡-ω-)zzZ");
    if (hour < 9) return QStringLiteral("早上好！今天想找点什么好用的软件？");
    if (hour < 12) return QStringLiteral("上午好～有需要随时点我帮你找");
    if (hour < 14) return QStringLiteral("午饭吃了吗？顺便逛逛今天的新上架吧");
    if (hour < 18) return QStringLiteral("下午好！困了就来看看「本周涨星」提提神");
    if (hour < 22) return QStringLiteral("晚上好～今天有新的开源宝藏上架哦");
    return QStringLiteral("夜深啦，看完这个就去休息吧～");
}

void CatTalk::setClock(std::function<QDateTime()> clock) {
    state().clock = std::move(clock);
}

void CatTalk::setRandom(std::function<double()> random) {
    state().random = std::move(random);
}
