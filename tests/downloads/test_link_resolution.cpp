/*
 * Checks how a pasted GitHub address becomes a record with a title, a normalized address and a
 * list of files, each with the sources it can be fetched from. The string functions for encoding,
 * parsing and title checks are called directly. The whole path runs against a DevServer on
 * loopback that is new for each test, with both GitHub hosts pointed at it. The server's request
 * log then shows whether an address was settled locally or needed the API.
 */
#include "downloads/link_resolution.h"

#include "lib/dev_server.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Two made-up lines whose templates hold a {url} placeholder. The second has it twice, to show
// what happens to a repeated one.
const QList<QJsonObject> kLines = {
    QJsonObject{{"key", "fast"}, {"name", "Fast"}, {"template", "https://fast.example/{url}"}},
    QJsonObject{{"key", "twice"}, {"name", "Twice"}, {"template", "https://t.example/{url}?again={url}"}},
};

// Collects one key from each object in the array, in order. A missing key gives an empty string,
// so the result does not tell an absent value from an empty one.
QStringList field(const QJsonArray& list, const char* key) {
    QStringList out;
    for (const QJsonValue& v : list) out << v.toObject().value(QLatin1String(key)).toString();
    return out;
}

}  // namespace

class TestLinkResolution : public QObject {
    Q_OBJECT

    std::unique_ptr<dev::DevServer> _server;
    // Filled again by init() for each test, because it points to the server of the current test.
    GithubHosts _hosts;

    // The client lives on this stack frame and is passed on as a QPointer. Waiting for the result
    // before returning keeps it alive for the whole resolution.
    std::optional<QJsonObject> resolve(const QString& text) {
        LineClient client;
        return apitest::await(resolveLocally(text, kLines, QPointer<LineClient>(&client), _hosts));
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // A new server for each test means an empty log and no leftover routes, which the tests that
    // count requests rely on.
    void init() {
        _server = std::make_unique<dev::DevServer>();
        QVERIFY(_server->start() > 0);
        // GitHub on loopback: the web host at the root, the API below /api.
        _hosts.web = QUrl(_server->site());
        // One server plays both hosts, so a page address is site/o/r while the matching API route
        // has to be registered as /api/repos/o/r and so on.
        _hosts.api = QUrl(_server->site() + "/api");
    }

    void cleanup() {
        _server->stop();
        _server.reset();
    }

    // The text is encoded as UTF-8 and each byte is written as two lower-case hex digits: "a/b"
    // gives 61 2f 62, and the single Chinese character gives the three bytes e4 bd 9c. Nothing is
    // folded to lower case first, so "AZ" is 41 5a.
    void hexEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("ascii") << "a/b"
                               << "612f62";
        QTest::newRow("chinese") << "作"
                                 << "e4bd9c";
        QTest::newRow("upper case letters stay as bytes") << "AZ"
                                                          << "415a";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hexEncoding() {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(hexEncode(text), hex);
    }

    // The official source comes first with the address unchanged, then one source per line in the
    // given order. The space in the file name is not escaped. In a template the first {url} is
    // replaced and a second one stays as it is, as the "twice" line shows.
    void sourcesAreGithubFirstThenEveryLine() {
        const QString file = "https://github.com/o/r/releases/download/v1/a b.zip";
        const QJsonArray sources = sourcesFor(file, kLines);
        QCOMPARE(field(sources, "key"), (QStringList{"official", "fast", "twice"}));
        QCOMPARE(field(sources, "name"), (QStringList{"GitHub 官方", "Fast", "Twice"}));
        QCOMPARE(field(sources, "url"), (QStringList{file, "https://fast.example/" + file,
                                                     "https://t.example/" + file + "?again={url}"}));
    }

    // An empty owner marks a row in which the address must be refused; the other columns are then
    // not compared.
    void whatAPastedAddressNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("owner");  // "" = none
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("address");
        // Blanks around the text are trimmed and a missing scheme becomes https.
        QTest::newRow("no scheme") << "  github.com/owner/repo "
                                   << "owner"
                                   << "repo"
                                   << ""
                                   << "https://github.com/owner/repo";
        // One .git ending is removed from the repository name, so tool.git.git leaves tool.git.
        // The address keeps the text as pasted.
        QTest::newRow(".git removed once") << "https://github.com/o/tool.git.git"
                                           << "o"
                                           << "tool.git"
                                           << ""
                                           << "https://github.com/o/tool.git.git";
        QTest::newRow("release page") << "https://github.com/o/r/releases/tag/v2"
                                      << "o"
                                      << "r"
                                      << ""
                                      << "https://github.com/o/r/releases/tag/v2";
        // The file name is everything after the tag, including the folder: dir/app.zip and not
        // just app.zip.
        QTest::newRow("release file") << "https://github.com/o/r/releases/download/v2/dir/app.zip"
                                      << "o"
                                      << "r"
                                      << "dir/app.zip"
                                      << "https://github.com/o/r/releases/download/v2/dir/app.zip";
        // A subdomain of the GitHub host is accepted, and a given http scheme is kept rather than
        // raised to https.
        QTest::newRow("subdomain") << "http://www.github.com/o/r"
                                   << "o"
                                   << "r"
                                   << ""
                                   << "http://www.github.com/o/r";
        QTest::newRow("owner only") << "https://github.com/owner"
                                    << ""
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("other host") << "https://gitlab.com/o/r"
                                    << ""
                                    << ""
                                    << ""
                                    << "";
        // Ending in the right letters is not enough: the host must be github.com itself or have a
        // dot before it. The next row covers the opposite case, where the name merely begins with
        // it.
        QTest::newRow("look-alike host") << "https://notgithub.com/o/r"
                                         << ""
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("host as a prefix") << "https://github.com.example.net/o/r"
                                          << ""
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("not an address") << "https://"
                                        << ""
                                        << ""
                                        << ""
                                        << "";
    }
    void whatAPastedAddressNames() {
        QFETCH(QString, text);
        QFETCH(QString, owner);
        QFETCH(QString, repo);
        QFETCH(QString, file);
        QFETCH(QString, address);
        // Default hosts are used here and not the loopback ones, since the rows hold real GitHub
        // addresses.
        const auto t = parseGithubTarget(text, GithubHosts{});
        QCOMPARE(t.has_value(), !owner.isEmpty());
        // For a refused address the check above was the whole test, and there is no value to read
        // below.
        if (!t) return;
        QCOMPARE(t->owner, owner);
        QCOMPARE(t->repo, repo);
        QCOMPARE(t->fileName, file);
        QCOMPARE(t->address, address);
    }

    // A direct link to a release file already says all that is needed: the last part of the
    // address becomes both title and file name. The size is 0 because nothing was asked, and
    // platform and architecture get general texts.
    void aReleaseFileResolvesWithoutARequest() {
        const QString file = _server->site() + "/o/r/releases/download/v2/app-setup.exe";
        const auto result = resolve(file);
        QVERIFY(result);
        QCOMPARE(result->value("title").toString(), QString("app-setup.exe"));
        QCOMPARE(result->value("normalized").toString(), file);
        const QJsonArray assets = result->value("assets").toArray();
        QCOMPARE(assets.size(), 1);
        const QJsonObject a = assets.first().toObject();
        QCOMPARE(a.value("name").toString(), QString("app-setup.exe"));
        QCOMPARE(a.value("size").toInteger(), 0);
        QCOMPARE(a.value("platform_name").toString(), QString("自动识别"));
        QCOMPARE(a.value("arch").toString(), QString("通用"));
        QCOMPARE(field(a.value("sources").toArray(), "key"), (QStringList{"official", "fast", "twice"}));
        // An empty log proves that the result was built from the address alone.
        QCOMPARE(_server->log().size(), 0);
    }

    void aRepositoryResolvesThroughItsLatestRelease() {
        _server->routeRaw("GET", "/api/repos/o/tool/releases/latest", [](const dev::Request&) {
            // Three files cover three cases: a complete one, one with an empty name that is
            // dropped, and one with just a name that is kept with size 0 and an empty official
            // address.
            return dev::Response::json(QJsonObject{
                {"tag_name", "v3.1"},
                {"assets",
                 QJsonArray{QJsonObject{{"name", "tool-win64.zip"},
                                        {"size", 4096},
                                        {"browser_download_url", "https://github.com/o/tool/a.zip"}},
                            QJsonObject{{"name", ""}, {"size", 1}}, QJsonObject{{"name", "tool.deb"}}}}});
        });
        // The .git ending is gone before the address is used, so both the API route and the
        // normalized address say tool.
        const auto result = resolve(_server->site() + "/o/tool.git");
        QVERIFY(result);
        QCOMPARE(result->value("title").toString(), QString("o/tool · v3.1"));
        QCOMPARE(result->value("normalized").toString(), _server->site() + "/o/tool/releases/latest");
        const QJsonArray assets = result->value("assets").toArray();
        QCOMPARE(field(assets, "name"), (QStringList{"tool-win64.zip", "tool.deb"}));
        QCOMPARE(assets.at(0).toObject().value("size").toInteger(), 4096);
        QCOMPARE(assets.at(1).toObject().value("size").toInteger(), 0);
        // The first source is the official one, so its address must equal browser_download_url
        // without any change.
        QCOMPARE(field(assets.at(0).toObject().value("sources").toArray(), "url").first(),
                 QString("https://github.com/o/tool/a.zip"));
        QCOMPARE(field(assets.at(1).toObject().value("sources").toArray(), "url").first(), QString());
        const auto request = _server->last("GET", "/api/repos/o/tool/releases/latest");
        QVERIFY(request);
        // The request to the GitHub API must go out without the X-BV-Token header.
        QVERIFY(!request->hasHeader("X-BV-Token"));
    }

    // An empty body with status 200 still counts as a release: the title falls back to the text
    // for the latest version and the file list is empty. It is not treated as a failure.
    void aReleaseWithoutTagOrFiles() {
        _server->routeRaw("GET", "/api/repos/o/bare/releases/latest",
                          [](const dev::Request&) { return dev::Response::text("", 200); });
        const auto result = resolve(_server->site() + "/o/bare");
        QVERIFY(result);
        QCOMPARE(result->value("title").toString(), QString("o/bare · 最新版本"));
        QVERIFY(result->value("assets").toArray().isEmpty());
    }

    // A 404 gives no result even though its body is a JSON object, and neither does a 200 whose
    // body is an array instead of an object.
    void unusableAddressesAndGithubFailuresGiveNone() {
        _server->routeRaw("GET", "/api/repos/o/none/releases/latest", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"message", "Not Found"}}, 404);
        });
        _server->routeRaw("GET", "/api/repos/o/odd/releases/latest",
                          [](const dev::Request&) { return dev::Response::json(QJsonArray{}); });
        QVERIFY(!resolve(_server->site() + "/o/none"));
        QVERIFY(!resolve(_server->site() + "/o/odd"));
        QVERIFY(!resolve(_server->site() + "/owner"));
        QVERIFY(!resolve("https://gitlab.com/o/r"));
        // Two log entries belong to the first two addresses. The address with just an owner is
        // refused before the server hears of it.
        QCOMPARE(_server->log().size(), 2);
    }

    // Letter case is ignored and the whole title is searched, so "alphabet" in a repository name
    // already counts as alpha. The short "rc" needs a dot, dash or underscore before it; without
    // that rule "source/arcade" would match twice.
    void preReleaseTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("pre");
        QTest::newRow("beta") << "o/r · v2.0.0-Beta.1" << true;
        QTest::newRow("alpha in a name") << "alphabet/tool · v1" << true;
        QTest::newRow("nightly") << "neovim/neovim · NIGHTLY" << true;
        QTest::newRow("canary") << "x · canary" << true;
        QTest::newRow("preview") << "x · Preview 3" << true;
        QTest::newRow("rc after a dot") << "x · v1.0.rc2" << true;
        QTest::newRow("rc after a dash") << "x · v1-RC1" << true;
        QTest::newRow("rc after an underscore") << "x · v1_rc" << true;
        QTest::newRow("rc inside a word") << "source/arcade · v2" << false;
        QTest::newRow("stable") << "o/r · v2.0.0" << false;
        QTest::newRow("none") << "" << false;
    }
    void preReleaseTitles() {
        QFETCH(QString, title);
        QFETCH(bool, pre);
        QCOMPARE(isPreReleaseTitle(title), pre);
    }
};

QTEST_MAIN(TestLinkResolution)
#include "test_link_resolution.moc"
