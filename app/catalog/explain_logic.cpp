/*
 * Stateless rules behind the explanation bubble and the README sheet: request paths, retry delays,
 * reading answers and choosing text. An answer goes through fromAnswer, then writeBack stores it
 * in the repository's map, and bubbleText picks what to show. readmeLines separately turns README
 * text into headings and plain lines.
 */
#include "catalog/explain_logic.h"

#include "catalog/repo_record.h"
#include "core/api.h"
#include "core/json.h"

namespace explain {

int retryDelayMs(int attempt) {
    return (attempt + 1) * 4000;
}

QString explainPath(const QJsonObject& repo) {
    return QStringLiteral("/github/zh?repo=") + Api::seg(repo::fullName(repo));
}

QString readmePath(const QJsonObject& repo) {
    return QStringLiteral("/github/readme_zh?repo=") + Api::seg(repo::fullName(repo));
}

// Gives one entry per input line, blank ones included; an empty text gives a single empty line.
QList<ReadmeLine> readmeLines(const QString& text) {
    QList<ReadmeLine> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int level = 0;
        while (level < line.size() && line.at(level) == QLatin1Char('#')) ++level;
        // "#tag" and a run of seven marks are text; "## " with nothing after is an empty heading.
        const bool heading = level >= 1 && level <= 6 && (level == line.size() || line.at(level).isSpace());
        if (!heading) {
            out.append({0, line});
            continue;
        }
        QString title = line.mid(level).trimmed();
        // A closing run of marks ("## Title ##") is not part of the title.
        int end = title.size();
        while (end > 0 && title.at(end - 1) == QLatin1Char('#')) --end;
        // Marks go only when a space precedes them or nothing else is left: "# C#" keeps the title
        // "C#", while "## ##" becomes an empty heading.
        if (end < title.size() && (end == 0 || title.at(end - 1).isSpace()))
            title = title.left(end).trimmed();
        out.append({level, title});
    }
    return out;
}

Explained fromAnswer(const QJsonObject& answer) {
    Explained e{json::str(answer, QStringLiteral("talk")), json::str(answer, QStringLiteral("cat"))};
    if (e.talk.isEmpty()) e.talk = json::str(answer, QStringLiteral("zh"));
    return e;
}

// An empty talk is stored as well; a later overlay then finds it empty and asks again.
void writeBack(QJsonObject& repo, const Explained& explained, const QJsonObject& answer) {
    repo.insert(QStringLiteral("talk"), explained.talk);
    repo.insert(QStringLiteral("cat"), explained.cat);
    if (json::str(repo, QStringLiteral("zh")).isEmpty())
        repo.insert(QStringLiteral("zh"), json::str(answer, QStringLiteral("zh")));
}

QString ownLine(const QJsonObject& repo) {
    const QString zh = json::str(repo, QStringLiteral("zh"));
    return zh.isEmpty() ? json::str(repo, QStringLiteral("description")) : zh;
}

QString bubbleText(Phase phase, const QString& talk, const QString& error, const QJsonObject& repo) {
    // The talk wins over the phase, so a remembered one shows even while the phase is Waiting.
    if (!talk.isEmpty()) return talk;
    switch (phase) {
        case Phase::Waiting:
            return kWaiting;
        case Phase::Answered:
            return ownLine(repo);
        case Phase::Failed:
            break;
    }
    return ownLine(repo) + QStringLiteral("\n（") + error + QStringLiteral("）");
}

}  // namespace explain
