#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The rules of the project explanation, apart from its overlay.
namespace explain {

// The explanation is asked for three times in all.
inline constexpr int kAttempts = 3;
// The wait after a failed attempt (0-based): 4 s, then 8 s.
int retryDelayMs(int attempt);

QString explainPath(const QJsonObject& repo);
QString readmePath(const QJsonObject& repo);

// What an answer of the explanation gives: "talk" (else "zh") and "cat".
struct Explained {
    QString talk;
    QString cat;
};
Explained fromAnswer(const QJsonObject& answer);

// Remembers the explanation in the repository's map, so a later overlay shows it at once;
// "zh" is only filled in when the map has none.
void writeBack(QJsonObject& repo, const Explained& explained, const QJsonObject& answer);

// The repository's own one-liner: "zh", else "description", else "".
QString ownLine(const QJsonObject& repo);

enum class Phase { Waiting, Answered, Failed };

// The bubble's text: the explanation when there is one; else waiting, the one-liner (an
// answer without any text), or the one-liner with the failure in brackets.
inline const QString kWaiting = QStringLiteral("让我看看这是个啥…");
QString bubbleText(Phase phase, const QString& talk, const QString& error, const QJsonObject& repo);

// One line of the translated README: a heading (level 1 to 6, written "# " to "###### ")
// or, at level 0, a line of text as it came.
struct ReadmeLine {
    int level = 0;
    QString text;
    bool operator==(const ReadmeLine& o) const { return level == o.level && text == o.text; }
};
QList<ReadmeLine> readmeLines(const QString& text);

}  // namespace explain
