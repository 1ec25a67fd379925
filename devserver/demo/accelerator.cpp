// Download lines of the demo backend and the loopback stand-ins they lead to: GET
// "/accelerator/lines", POST "/accelerator/resolve", a GitHub stand-in at the root (release
// files, the test archive, the latest-release API below "/api") and "/mirror/<host>/<url>",
// where every mirror host answers with its own speed, delay or fault. Release files are
// generated on the fly, hundreds of MB, ranged and tagged, so downloads can be paused,
// resumed and switched to another line.
#include "demo/app_releases.h"
#include "demo/demo.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

using dev::DevServer;
using dev::Request;
using dev::Response;
using dev::ServedFile;

constexpr qint64 kMB = 1024 * 1024;
// The address of the line test: backendLine() puts it into each test_url, sizeAt() gives it a size
// of its own, and the route for it spells the same path as a pattern. All three have to agree, or
// the test download ends in a 404.
const QString kArchive = QStringLiteral("/git/git/archive/refs/tags/v2.48.1.zip");

struct Asset {
    const char* name;
    qint64 size;
};

// Owner and repo are matched without regard to case, tag and asset names exactly. An empty asset
// list stands for a release that has notes but no files.
struct Release {
    const char* owner;
    const char* repo;
    const char* tag;
    QList<Asset> assets;
    // Only resolve() looks at this flag. latestRelease() still lists the assets of such a release,
    // which is what gives the client something to fall back to.
    bool serverFails = false;  // the backend cannot resolve it: the client falls back
};

// Built on the first call and never changed afterwards: findRelease() hands out pointers into this
// list, and they stay good only while its elements do not move.
const QList<Release>& releases() {
    static const QList<Release> list = {
        {"localsend",
         "localsend",
         "v1.15.4",
         {{"LocalSend-1.15.4-windows-x86-64.exe", 182 * kMB},
          {"LocalSend-1.15.4-windows-arm64.exe", 176 * kMB},
          {"LocalSend-1.15.4-linux-x86-64.AppImage", 161 * kMB},
          {"LocalSend-1.15.4-linux-x86-64.deb", 43 * kMB},
          {"LocalSend-1.15.4.dmg", 96 * kMB},
          {"localsend-1.15.4.apk", 61 * kMB},
          {"sha256sum.txt", 1200}}},
        {"obsproject",
         "obs-studio",
         "30.2.3",
         {{"OBS-Studio-30.2.3-Windows-Installer.exe", 326 * kMB},
          {"OBS-Studio-30.2.3-Windows.zip", 412 * kMB},
          {"OBS-Studio-30.2.3-macOS-Apple.dmg", 298 * kMB},
          {"obs-studio_30.2.3-0obsproject1.noble_amd64.deb", 154 * kMB}}},
        {"keepassxreboot",
         "keepassxc",
         "2.7.9",
         {{"KeePassXC-2.7.9-Win64.msi", 46 * kMB},
          {"KeePassXC-2.7.9-Win64.zip", 58 * kMB},
          {"KeePassXC-2.7.9-x86_64.AppImage", 63 * kMB},
          {"KeePassXC-2.7.9-x86_64.dmg", 71 * kMB}},
         true},
        {"neovim",
         "neovim",
         "nightly",
         {{"nvim-win64.msi", 11 * kMB},
          {"nvim-win64.zip", 12 * kMB},
          {"nvim-linux-x86_64.appimage", 13 * kMB},
          {"nvim-macos-arm64.tar.gz", 12 * kMB}}},
        {"brivane-demo", "notes-only", "v0.3.0", {}},
    };
    return list;
}

const Release* findRelease(const QString& owner, const QString& repo) {
    for (const Release& r : releases())
        if (owner.compare(QLatin1String(r.owner), Qt::CaseInsensitive) == 0 &&
            repo.compare(QLatin1String(r.repo), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// The one spelling of a release file's path, used both for the links given out and for recognising
// them in sizeAt(). The four-argument arg() fills all places in one pass, so a percent sign in a
// name would not be taken for a placeholder.
QString releasePath(const Release& r, const Asset& a) {
    return QStringLiteral("/%1/%2/releases/download/%3/%4")
        .arg(QLatin1String(r.owner), QLatin1String(r.repo), QLatin1String(r.tag), QLatin1String(a.name));
}

// The size of the generated file at a GitHub path, or -1.
qint64 sizeAt(const QString& path) {
    // 9 * 1048576 + 310 * 1024 = 9754624 bytes.
    if (path == kArchive) return 9 * kMB + 310 * 1024;
    // The comparison is case-sensitive, unlike findRelease(). Links from resolve() still match
    // when the user typed the repository in another case, because they are built from the table's
    // spelling and not from the typed one.
    for (const Release& r : releases())
        for (const Asset& a : r.assets)
            if (releasePath(r, a) == path) return a.size;
    return dev::appReleaseFileSize(path);
}

// Describes a file that exists only as a size. The tag comes from the path alone and the date is
// fixed, so GitHub and every mirror that serves the path present it as the same file; without that
// a client could not continue a half-finished download on another line.
ServedFile generated(const QString& path, qint64 size, qint64 bytesPerSecond) {
    ServedFile f;
    f.generated = size;
    f.etagValue = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    f.lastModified = "Tue, 14 Jan 2025 03:12:40 GMT";
    f.bytesPerSecond = bytesPerSecond;
    const QString name = path.section(QLatin1Char('/'), -1);
    f.withHeader("Content-Disposition", "attachment; filename=\"" + name.toUtf8() + '"');
    return f;
}

// How a mirror host behaves.
struct Mirror {
    const char* host;
    qint64 bytesPerSecond;
    int delayMs;
    int status = 0;         // a fixed error answer
    // Negative means the connection is not cut; 0 would count as a cut at the very start.
    double dropShare = -1;  // ends the connection after this share of the file
    bool toCdn = false;     // redirects to the demo CDN
};

// A rate of 0 appears only in rows that redirect or answer a fixed status, since those never get
// as far as serving bytes.
const QList<Mirror>& mirrors() {
    static const QList<Mirror> list = {
        {"cdn.brivane.demo", 9 * kMB, 25},
        {"edu.brivane.demo", 4 * kMB, 60},
        {"ghproxy.net", 6 * kMB, 40},
        {"ghfast.top", 3 * kMB, 80},
        {"gh-proxy.com", 5 * kMB, 45, 0, 0.3},
        {"github.moeyy.xyz", 1200 * 1024, 150},
        {"gh.llkk.cc", 0, 120, 502},
        {"gh.ddlc.top", 700 * 1024, 210},
        {"gh.con.sh", 0, 90, 404},
        {"ghps.cc", 0, 30, 0, -1, true},
        {"hub.gitmirror.com", 2 * kMB, 90},
        {"gh-proxy.ygxz.in", 400 * 1024, 260},
        {"gh.h233.eu.org", 0, 60, 403},
        {"git.886.be", 2500 * 1024, 70},
        {"github.ur1.fun", 1 * kMB, 180},
        {"ghproxy.cc", 5 * kMB, 55},
        {"mirror.ghproxy.com", 1500 * 1024, 120},
        {"kkgithub.com", 3500 * 1024, 65},
        {"cdn.jsdmirror.com", 0, 40, 410},
        {"gh.api.99988866.xyz", 800 * 1024, 230},
        {"dgithub.xyz", 2200 * 1024, 100},
    };
    return list;
}

// Returns a copy because the fallback row is a temporary. Case is ignored, so a host written in
// capitals finds its row.
Mirror mirrorOf(const QString& host) {
    for (const Mirror& m : mirrors())
        if (host.compare(QLatin1String(m.host), Qt::CaseInsensitive) == 0) return m;
    // Any other host: a middling line.
    return {"", 1500 * 1024, 120};
}

// GitHub itself, slow from here.
constexpr qint64 kGithubRate = 450 * 1024;
constexpr int kGithubDelay = 320;

// Taken from the request's own Host header, port included, so that every link in an answer leads
// back to the address by which the client reached this server.
QString origin(const Request& req) {
    return QStringLiteral("http://") + req.header("Host");
}

QString mirrorUrl(const Request& req, const QString& host, const QString& address) {
    return origin(req) + QStringLiteral("/mirror/") + host + QLatin1Char('/') + address;
}

// The template keeps a literal "{url}" for the client to replace with a file's address; test_url
// is the same template already filled in with the test archive.
QJsonObject backendLine(const Request& req, const char* key, const char* name, const char* host) {
    const QString tmpl =
        origin(req) + QStringLiteral("/mirror/") + QLatin1String(host) + QStringLiteral("/{url}");
    QString test = tmpl;
    test.replace(QStringLiteral("{url}"), origin(req) + kArchive);
    return QJsonObject{{"key", key},
                       {"name", QString::fromUtf8(name)},
                       {"host", QLatin1String(host)},
                       {"template", tmpl},
                       {"test_url", test}};
}

// The backend's own sources of a file: GitHub, its two lines and two public mirrors.
QJsonArray sourcesOf(const Request& req, const QString& address) {
    auto source = [](const char* key, const QString& name, const QString& url) {
        return QJsonObject{{"key", key}, {"name", name}, {"url", url}};
    };
    // The keys bvcdn, bvedu and ghproxy are the same as in the "/accelerator/lines" answer. The
    // last source leads to a host whose row cuts the connection at 0.3 of the file, so a broken
    // download can be tried from an ordinary file list.
    return QJsonArray{
        source("official", QStringLiteral("GitHub 官方"), address),
        source("bvcdn", QStringLiteral("开源集 CDN"), mirrorUrl(req, "cdn.brivane.demo", address)),
        source("bvedu", QStringLiteral("开源集 教育网"), mirrorUrl(req, "edu.brivane.demo", address)),
        source("ghproxy", QStringLiteral("GhProxy 主线"), mirrorUrl(req, "ghproxy.net", address)),
        source("ghproxycom", QStringLiteral("GhProxy 国际"), mirrorUrl(req, "gh-proxy.com", address))};
}

// Takes pairs of lower-case hex digits, "6769" giving "gi"; an odd count or a capital gives an
// empty string. The check has to come first because QByteArray::fromHex() skips characters it does
// not know instead of failing.
QString decodeHex(const QString& encoded) {
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{2})*$"));
    if (!hex.match(encoded).hasMatch()) return QString();
    return QString::fromUtf8(QByteArray::fromHex(encoded.toLatin1()));
}

// Turns a pasted link into the list of files with their sources. A link that leads nowhere gets an
// answer with no assets and a message to show; an error status is kept for the release whose
// serverFails is set.
Response resolve(const Request& req) {
    const QString text =
        decodeHex(req.json().toObject().value(QLatin1String("encoded")).toString()).trimmed();
    const auto none = [](const QString& message) {
        return Response::json(QJsonObject{{"assets", QJsonArray()}, {"message", message}}).withDelay(250);
    };
    QString address = text;
    if (!address.startsWith(QLatin1String("http"))) address.prepend(QStringLiteral("https://"));
    const QUrl url(address);
    const QString host = url.host().toLower();
    // The server's own host is accepted too, since the file links given out below point to it and
    // may be pasted back. The port takes no part in the comparison.
    const QString own = QUrl(origin(req)).host();
    if (host != QLatin1String("github.com") && host != QLatin1String("www.github.com") && host != own)
        return none(QStringLiteral("只支持 GitHub 仓库、Release 页面或安装包链接"));
    const QStringList seg = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (seg.size() < 2) return none(QStringLiteral("链接里缺少仓库名，请粘贴完整的仓库地址"));
    QString repo = seg.at(1);
    if (repo.endsWith(QLatin1String(".git"))) repo.chop(4);
    const Release* r = findRelease(seg.at(0), repo);
    if (r && r->serverFails)
        return Response::error(503, QStringLiteral("解析服务繁忙，请稍后再试")).withDelay(300);
    if (!r) return none(QStringLiteral("这个仓库还没有发布可下载的安装包"));

    const QString repoName = QLatin1String(r->owner) + QLatin1Char('/') + QLatin1String(r->repo);
    QJsonArray assets;
    // For /owner/repo/releases/download/tag/file the segments count from 0, so the file name
    // starts at 5. Such a link narrows the answer to that one file; any other page of the
    // repository lists them all.
    const bool direct =
        seg.size() >= 6 && seg.at(2) == QLatin1String("releases") && seg.at(3) == QLatin1String("download");
    for (const Asset& a : r->assets) {
        if (direct && seg.mid(5).join(QLatin1Char('/')) != QLatin1String(a.name)) continue;
        const QString file = origin(req) + releasePath(*r, a);
        assets.append(QJsonObject{{"name", QLatin1String(a.name)},
                                  {"size", a.size},
                                  {"platform_name", ""},
                                  {"arch", ""},
                                  {"sources", sourcesOf(req, file)}});
    }
    QJsonObject answer{{"assets", assets},
                       {"title", repoName + QStringLiteral(" · ") + QLatin1String(r->tag)},
                       {"repo", repoName},
                       {"normalized", QStringLiteral("https://github.com/") + repoName +
                                          QStringLiteral("/releases/latest")}};
    // Reached by a release without files and by a direct link whose file name is not in the
    // release.
    if (assets.isEmpty())
        answer.insert(QStringLiteral("message"), QStringLiteral("这个版本没有可下载的安装包"));
    return Response::json(answer).withDelay(350);
}

// The captures are owner and repo, in the order of the route's groups. A release without files
// gets the same 404 as an unknown repository.
Response latestRelease(const Request& req) {
    const Release* r = findRelease(req.captures.value(0), req.captures.value(1));
    if (!r || r->assets.isEmpty())
        return Response::json(
                   QJsonObject{{"message", "Not Found"},
                               {"documentation_url", "https://docs.github.com/rest/releases/releases"}},
                   404)
            .withDelay(kGithubDelay);
    QJsonArray assets;
    for (const Asset& a : r->assets)
        assets.append(QJsonObject{{"name", QLatin1String(a.name)},
                                  {"size", a.size},
                                  {"content_type", "application/octet-stream"},
                                  {"browser_download_url", origin(req) + releasePath(*r, a)}});
    return Response::json(QJsonObject{{"tag_name", QLatin1String(r->tag)},
                                      {"name", QLatin1String(r->tag)},
                                      {"prerelease", false},
                                      {"assets", assets}})
        .withDelay(kGithubDelay);
}

// Serves the test archive as well as release files: it goes by the whole request path and not by
// the captures, which differ between its two routes.
Response githubFile(const Request& req) {
    const qint64 size = sizeAt(req.path);
    if (size < 0) return Response::text("Not Found", 404);
    Response r = Response::serve(generated(req.path, size, kGithubRate));
    r.delayMs = kGithubDelay;
    return r;
}

// Only the path of the inner address counts, so a github.com link and a link to this server give
// the same file. The size is tested after the faults, so a faulty host shows its fault even for a
// file that does not exist.
Response mirrorFile(const Request& req) {
    const Mirror m = mirrorOf(req.captures.value(0));
    const QUrl inner(req.captures.value(1));
    const qint64 size = sizeAt(inner.path());
    if (m.toCdn) {
        Response r;
        r.status = 302;
        r.contentType = "text/plain";
        // The inner address is passed on unchanged. The CDN's own row does not redirect, so the
        // chain ends after one hop.
        r.headers.append({"Location", mirrorUrl(req, "cdn.brivane.demo", req.captures.value(1)).toUtf8()});
        return r.withDelay(m.delayMs);
    }
    if (m.status) {
        Response r = Response::text("<html><body><h1>" + QByteArray::number(m.status) + "</h1></body></html>",
                                    m.status, "text/html; charset=utf-8");
        return r.withDelay(m.delayMs);
    }
    if (size < 0) return Response::text("Not Found", 404).withDelay(m.delayMs);
    ServedFile f = generated(inner.path(), size, m.bytesPerSecond);
    // For a file of 326 MB and a share of 0.3: 341835776 * 0.3, cut to 102550732 bytes.
    if (m.dropShare >= 0) f.dropAfter = qint64(double(size) * m.dropShare);
    Response r = Response::serve(std::move(f));
    r.delayMs = m.delayMs;
    return r;
}

const dev::DemoArea area("accelerator", [](DevServer& server, dev::DemoState&) {
    server.demoRoute("GET", "/accelerator/lines", [](const Request& req) {
        // The last host is in capitals on purpose of the lookup: mirrorOf() ignores case, so it
        // gets the same speed and delay as the lower-case row.
        return Response::json(
                   QJsonObject{
                       {"lines",
                        QJsonArray{backendLine(req, "bvcdn", "开源集 CDN", "cdn.brivane.demo"),
                                   backendLine(req, "bvedu", "开源集 教育网", "edu.brivane.demo"),
                                   backendLine(req, "ghproxy", "GhProxy 主线（推荐）", "GHPROXY.NET")}}})
            .withDelay(200);
    });
    server.demoRoute("POST", "/accelerator/resolve", resolve);
    server.demoRouteRaw("GET", "/api/repos/([^/]+)/([^/]+)/releases/latest", latestRelease);
    // The first group stops at the first slash; the second takes everything after it, the slashes
    // of the inner address included.
    server.demoRouteRaw("GET", "/mirror/([^/]+)/(.+)", mirrorFile);
    // The archive needs a route of its own because its path lacks the "releases/download" part the
    // next pattern asks for.
    server.demoRouteRaw("GET", "/git/git/archive/refs/tags/v2\\.48\\.1\\.zip", githubFile);
    server.demoRouteRaw("GET", "/([^/]+)/([^/]+)/releases/download/([^/]+)/(.+)", githubFile);
});

}  // namespace
