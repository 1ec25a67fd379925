/*
 * Holds the choices and rules of the trend page as plain functions, with no widgets and no
 * network. A State goes through the choose functions, and path() turns the result into the
 * request; where a choose function answers true, that request has changed and the list must be
 * loaded again. languages() and shown() then work on the items that came back, so the language
 * filter needs no new request. Nothing is kept between calls except the constant choice lists.
 */
#include "catalog/trend_logic.h"

#include "core/json.h"

#include <QHash>

#include <algorithm>

namespace trend {
namespace {

constexpr int kMaxLanguages = 10;

QString languageOf(const QJsonValue& item) {
    return json::str(item.toObject(), QStringLiteral("language"));
}

}  // namespace

const QList<Choice>& periods() {
    static const QList<Choice> list = {
        {QStringLiteral("daily"), QStringLiteral("今日热门")},
        {QStringLiteral("weekly"), QStringLiteral("本周热门")},
        {QStringLiteral("monthly"), QStringLiteral("本月热门")},
        {QStringLiteral("top"), QStringLiteral("经典总榜")},
    };
    return list;
}

const QList<Choice>& rankings() {
    static const QList<Choice> list = {
        {QStringLiteral("downloads"), QStringLiteral("下载榜")},
        {QStringLiteral("favorites"), QStringLiteral("收藏榜")},
        {QStringLiteral("trend"), QStringLiteral("涨星榜")},
        {QStringLiteral("month"), QStringLiteral("月度飙升")},
        {QStringLiteral("stars"), QStringLiteral("Star 榜")},
        {QStringLiteral("releases"), QStringLiteral("Release 下载")},
    };
    return list;
}

QString path(const State& s) {
    if (s.github) return QStringLiteral("/github/trending?since=") + s.since;
    return QStringLiteral("/rank?by=") + s.by + QStringLiteral("&limit=50");
}

bool chooseSource(State& s, bool github) {
    if (s.github == github) return false;
    s.github = github;
    // Switching to the rankings leaves lang alone; clearing it on the way back makes the GitHub
    // list open unfiltered.
    if (github) s.lang.clear();
    return true;
}

bool chooseKey(State& s, const QString& key) {
    if (s.github) {
        if (key == s.since) return false;
        s.since = key;
        // The new period may hold no item in the chosen language, which would leave the page
        // empty.
        s.lang.clear();
        return true;
    }
    if (key == s.by) return false;
    s.by = key;
    return true;
}

void chooseLanguage(State& s, QString lang) {
    s.lang = std::move(lang);
}

QStringList languages(const QJsonArray& items) {
    QStringList order;
    QHash<QString, int> counts;
    for (const QJsonValue& item : items) {
        const QString lang = languageOf(item);
        if (lang.isEmpty()) continue;
        if (!counts.contains(lang)) order << lang;
        ++counts[lang];
    }
    // The sort must be stable to keep first appearance for ties: Go, Rust, Rust, C becomes Rust,
    // Go, C.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    if (order.size() > kMaxLanguages) order.resize(kMaxLanguages);
    return order;
}

// Gives positions rather than copies, so they also fit a list kept parallel to items.
QList<int> shown(const QJsonArray& items, const QString& lang) {
    QList<int> out;
    for (int i = 0; i < items.size(); ++i)
        if (lang.isEmpty() || languageOf(items.at(i)) == lang) out << i;
    return out;
}

QString emptyText(const State& s, const QString& error) {
    if (!error.isEmpty()) return error;
    return s.github ? QStringLiteral("GitHub 热榜还在同步，过一会儿再来看看")
                    : QStringLiteral("这个榜单暂时还没有数据");
}

}  // namespace trend
