// The GitHub REST stand-in's repositories: GET "/api/repos/<owner>/<name>" answers the
// repository as GitHub does (full_name, name, description, homepage, stargazers_count, ...)
// for the demo's GitHub repositories and the catalogue apps' repositories, case-insensitively,
// and GitHub's 404 for any other.
#include "demo/catalog.h"
#include "demo/github_search.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using dev::DemoState;
using dev::Request;
using dev::Response;

// Milliseconds, applied to found and not-found answers alike, so a miss is not quicker than a hit.
constexpr int kGithubDelay = 350;

// Project sites of a few demo repositories; the others have none, as many on GitHub.
const QHash<QString, QString>& homepages() {
    // Keys must be lower case, because restRecord looks them up with the lowered name; a key with
    // capitals would never be found. A repository not listed here gets an empty homepage.
    static const QHash<QString, QString> table = {
        {"videolan/vlc", "https://www.videolan.org/vlc/"},
        {"mpv-player/mpv", "https://mpv.io"},
        {"jellyfin/jellyfin", "https://jellyfin.org"},
        {"flameshot-org/flameshot", "https://flameshot.org"},
        {"sharex/sharex", "https://getsharex.com"},
    };
    return table;
}

// Keeps the spelling of the stored name, not the caller's. "videolan/vlc" splits into the owner
// "videolan" and the name "vlc". An empty description is sent as JSON null, while an empty
// homepage stays a string.
QJsonObject restRecord(const QString& full, const QString& description, qint64 stars) {
    const QString lower = full.toLower();
    return QJsonObject{{"full_name", full},
                       {"name", full.section('/', 1)},
                       {"owner", QJsonObject{{"login", full.section('/', 0, 0)}}},
                       {"html_url", "https://github.com/" + full},
                       {"description", description.isEmpty() ? QJsonValue() : QJsonValue(description)},
                       {"homepage", homepages().value(lower)},
                       {"stargazers_count", stars},
                       {"private", false},
                       {"fork", false}};
}

// The demo's own repositories are searched first, so for one that is also in the catalogue their
// description and stars win over the card's summary and stars.
std::optional<QJsonObject> findRepo(DemoState& st, const QString& key) {
    const QString wanted = key.toLower();
    for (const QJsonObject& r : dev::demoRepos(st))
        if (r.value("repo").toString().toLower() == wanted)
            return restRecord(r.value("repo").toString(), r.value("description").toString(),
                              r.value("stars").toInteger());
    // Covers the walk over the catalogue's index; the record returned is a new object, so the
    // caller can use it after the lock is released.
    std::lock_guard g(st.mutex());
    for (const QJsonValue& v : dev::catalogOf(st).index()) {
        const QJsonObject card = v.toObject();
        const QString repo = card.value("repo").toString();
        // The wanted key always holds a slash from the route, so a card without a repository,
        // whose name reads as empty, cannot match.
        if (repo.toLower() == wanted)
            return restRecord(repo, card.value("summary").toString(), qint64(card.value("stars").toDouble()));
    }
    return std::nullopt;
}

const dev::DemoArea area("github_repos", [](dev::DevServer& server, DemoState& st) {
    DemoState* s = &st;
    // Neither capture can contain a slash, so findRepo gets exactly one owner and one name.
    server.demoRouteRaw("GET", "/api/repos/([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)", [s](const Request& r) {
        const auto repo = findRepo(*s, r.captures.value(0) + '/' + r.captures.value(1));
        if (!repo)
            return Response::json(QJsonObject{{"message", "Not Found"},
                                              {"documentation_url",
                                               "https://docs.github.com/rest/repos/repos#get-a-repository"},
                                              {"status", "404"}},
                                  404)
                .withDelay(kGithubDelay);
        return Response::json(*repo).withDelay(kGithubDelay);
    });
});

}  // namespace
