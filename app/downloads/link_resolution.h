#pragma once

#include "downloads/download_lines.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Turning a pasted GitHub address into release files with their download sources.

// The UTF-8 bytes of `text` as lower-case hexadecimal digits ("a/b" -> "612f62").
QString hexEncode(const QString& text);

// A file's sources: GitHub's own address first, then the same file through every line.
QJsonArray sourcesFor(const QString& address, const QList<QJsonObject>& lines);

// What a pasted address names on GitHub.
struct GithubTarget {
    QString address;  // the text as parsed ("https://" put in front when it had no scheme)
    QString owner;
    QString repo;      // without one trailing ".git"
    QString fileName;  // set for a release file (owner/repo/releases/download/tag/file…)
};
// None when the text is no address on GitHub's web host or has fewer than two segments.
std::optional<GithubTarget> parseGithubTarget(const QString& text, const GithubHosts& hosts);

// The ResolveRecord of a release file address, made without any request.
QJsonObject resolveReleaseFile(const GithubTarget& target, const QList<QJsonObject>& lines);
// The ResolveRecord of a repository from its latest-release answer.
QJsonObject resolveLatestRelease(const GithubTarget& target, const QJsonObject& release,
                                 const QList<QJsonObject>& lines, const GithubHosts& hosts);

// A release title that names a test build (canary, nightly, beta, alpha, preview, or rc
// after ".", "-" or "_"), in any letter case and anywhere in the title.
bool isPreReleaseTitle(const QString& title);

// Resolves `text` through GitHub's API and the lines; none when the text is no usable
// GitHub address or GitHub cannot be reached. Never fails.
QCoro::Task<std::optional<QJsonObject>> resolveLocally(QString text, QList<QJsonObject> lines,
                                                       QPointer<LineClient> client, GithubHosts hosts);
