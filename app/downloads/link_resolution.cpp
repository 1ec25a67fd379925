/*
 * Turns a pasted GitHub address into a JSON object with a title, the normalized address and the
 * files on offer, each with its official source and one more per configured line.
 * parseGithubTarget takes the text apart, and resolveLocally chooses the path: a link to a release
 * file is answered at once, a repository needs a request for its latest release. An empty result
 * means that the text could not be resolved this way.
 */
#include "downloads/link_resolution.h"

#include "core/json.h"

#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace {

const QString kUrlSlot = QStringLiteral("{url}");

QJsonObject asset(const QString& name, qint64 size, QJsonArray sources) {
    // The hints match no classification rule, so the file name decides.
    return QJsonObject{{"name", name},
                       {"size", size},
                       {"platform_name", QStringLiteral("自动识别")},
                       {"arch", QStringLiteral("通用")},
                       {"sources", sources}};
}

}  // namespace

// Works on the UTF-8 bytes, two lower-case digits each, so "é" becomes "c3a9".
QString hexEncode(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex());
}

// The official source comes first, then the lines in the order given.
QJsonArray sourcesFor(const QString& address, const QList<QJsonObject>& lines) {
    QJsonArray out{
        QJsonObject{{"key", "official"}, {"name", QStringLiteral("GitHub 官方")}, {"url", address}}};
    for (const QJsonObject& line : lines) {
        QString url = json::str(line, QStringLiteral("template"));
        const qsizetype at = url.indexOf(kUrlSlot);
        // Only the first slot is filled, and the address goes in unescaped: "m/{url}" with address
        // A gives "m/A". A template without a slot stays as it is.
        if (at >= 0) url.replace(at, kUrlSlot.size(), address);
        out.append(QJsonObject{{"key", json::str(line, QStringLiteral("key"))},
                               {"name", json::str(line, QStringLiteral("name"))},
                               {"url", url}});
    }
    return out;
}

std::optional<GithubTarget> parseGithubTarget(const QString& text, const GithubHosts& hosts) {
    GithubTarget t;
    t.address = text.trimmed();
    // Without a scheme QUrl would take "host/owner/repo" for a plain path and find no host in it.
    if (!t.address.startsWith(QLatin1String("http"))) t.address.prepend(QStringLiteral("https://"));
    const QUrl url(t.address);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // The prefix test above also lets through schemes that merely begin with "http", so the parsed
    // scheme is compared in full.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    if (!hosts.isWebHost(url.host())) return std::nullopt;
    // Empty parts are skipped, so doubled or trailing slashes do not shift the positions used
    // below.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2) return std::nullopt;
    t.owner = segments.at(0);
    t.repo = segments.at(1);
    // A file link has the path owner/repo/releases/download/tag/file, so the name starts at index
    // 5. With only five parts there is no file, and the link is treated as one to the repository.
    if (segments.size() >= 6 && segments.at(2) == QLatin1String("releases") &&
        segments.at(3) == QLatin1String("download")) {
        t.fileName = segments.mid(5).join(QLatin1Char('/'));
        return t;
    }
    if (t.repo.endsWith(QLatin1String(".git"))) t.repo.chop(4);
    // A second part that is just ".git" has nothing left after the cut.
    if (t.repo.isEmpty()) return std::nullopt;
    return t;
}

// The address alone is enough, so no request is made. It does not tell the size, which is
// therefore given as 0.
QJsonObject resolveReleaseFile(const GithubTarget& target, const QList<QJsonObject>& lines) {
    return QJsonObject{{"title", target.fileName},
                       {"normalized", target.address},
                       {"assets", QJsonArray{asset(target.fileName, 0, sourcesFor(target.address, lines))}}};
}

QJsonObject resolveLatestRelease(const GithubTarget& target, const QJsonObject& release,
                                 const QList<QJsonObject>& lines, const GithubHosts& hosts) {
    const QString repo = target.owner + QLatin1Char('/') + target.repo;
    const QJsonValue tag = release.value(QLatin1String("tag_name"));
    // A release without a tag still gets a readable title.
    const QString tagText = tag.isUndefined() || tag.isNull() ? QStringLiteral("最新版本") : json::text(tag);
    QJsonArray assets;
    for (const QJsonValue& v : json::arr(release, QStringLiteral("assets"))) {
        // An entry that is no object or has no name is passed over, so the rest of the release
        // stays usable. A release without files gives an empty list, not a failure.
        if (!v.isObject()) continue;
        const QJsonObject a = v.toObject();
        const QString name = json::str(a, QStringLiteral("name"));
        if (name.isEmpty()) continue;
        assets.append(asset(name, json::integer(a, QStringLiteral("size")),
                            sourcesFor(json::str(a, QStringLiteral("browser_download_url")), lines)));
    }
    return QJsonObject{
        {"title", repo + QStringLiteral(" · ") + tagText},
        {"normalized", hosts.webAddress(QLatin1Char('/') + repo + QStringLiteral("/releases/latest"))},
        {"assets", assets}};
}

// "rc" counts only after a dot, underscore or hyphen: "1.0-rc1" matches, but "search" does not.
// The other words match anywhere, in either case.
bool isPreReleaseTitle(const QString& title) {
    static const QRegularExpression pattern(QStringLiteral("canary|nightly|beta|alpha|preview|[._-]rc"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(title).hasMatch();
}

// The parameters are taken by value because the coroutine may go on after the caller's own objects
// are gone.
QCoro::Task<std::optional<QJsonObject>> resolveLocally(QString text, QList<QJsonObject> lines,
                                                       QPointer<LineClient> client, GithubHosts hosts) {
    const std::optional<GithubTarget> target = parseGithubTarget(text, hosts);
    if (!target) co_return std::nullopt;
    if (!target->fileName.isEmpty()) co_return resolveReleaseFile(*target, lines);
    // A QPointer turns null when its object is destroyed. The check comes after the direct-file
    // case, which needs no client.
    if (!client) co_return std::nullopt;
    // Owner and repository are encoded one by one, so that a special character in them cannot
    // change the path of the request.
    const QString address = hosts.apiAddress(
        QStringLiteral("/repos/") + QUrl::toPercentEncoding(target->owner) + QLatin1Char('/') +
        QUrl::toPercentEncoding(target->repo) + QStringLiteral("/releases/latest"));
    try {
        // Awaited apart.
        QCoro::Task<QJsonObject> request = client->getObject(address);
        const QJsonObject release = co_await std::move(request);
        co_return resolveLatestRelease(*target, release, lines, hosts);
    } catch (const std::exception&) {
        // A failed request and an unusable answer end alike, with an empty result instead of an
        // exception.
        co_return std::nullopt;
    }
}
