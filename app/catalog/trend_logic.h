#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// The trend page's choices and what each control does to them, apart from the screen.
namespace trend {

struct Choice {
    QString key;
    QString label;
};
// The GitHub hot lists by period, and the store's rankings, in chip order.
const QList<Choice>& periods();
const QList<Choice>& rankings();

struct State {
    bool github = true;  // GitHub hot lists, else the store's rankings
    QString by = QStringLiteral("downloads");
    QString since = QStringLiteral("daily");
    QString lang = {};  // "" = every language
};

// The path the current list is watched at.
QString path(const State& s);

// The controls. Each answers whether the list must load again.
bool chooseSource(State& s, bool github);
bool chooseKey(State& s, const QString& key);
// Only filters what is shown; nothing loads.
void chooseLanguage(State& s, QString lang);

// The languages of `items` by count, most first (first appearance breaks ties), at most 10.
QStringList languages(const QJsonArray& items);
// The positions in `items` that the language filter lets through, in order.
QList<int> shown(const QJsonArray& items, const QString& lang);

// The empty state's text when nothing is shown.
QString emptyText(const State& s, const QString& error);

}  // namespace trend
