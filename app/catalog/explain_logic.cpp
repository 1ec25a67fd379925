/*
 * Builds the two request paths for explaining a repository, reads the texts out of the answer and
 * picks what the bubble says. fromAnswer yields the explanation, writeBack keeps it in the
 * repository's map, and bubbleText falls back on that map through ownLine once waiting is over
 * without an explanation.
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

Explained fromAnswer(const QJsonObject& answer) {
    Explained e{json::str(answer, QStringLiteral("talk")), json::str(answer, QStringLiteral("cat"))};
    if (e.talk.isEmpty()) e.talk = json::str(answer, QStringLiteral("zh"));
    return e;
}

void writeBack(QJsonObject& repo, const Explained& explained, const QJsonObject& answer) {
    // An empty talk or cat also replaces the stored one, unlike "zh" below, which keeps the text
    // it holds.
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
    if (!talk.isEmpty()) return talk;
    switch (phase) {
        case Phase::Waiting:
            return kWaiting;
        case Phase::Answered:
            return ownLine(repo);
        case Phase::Failed:
            break;
    }
    // An empty one-liner leaves the line break in front, so the bracketed error then stands on the
    // second line.
    return ownLine(repo) + QStringLiteral("\n（") + error + QStringLiteral("）");
}

}  // namespace explain
