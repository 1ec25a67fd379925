/*
 * Checks the choices functions that turn an app's JSON and its release's JSON into download
 * options: the package list, the disks offered, the mirror lines and the subtitles shown for them.
 * Small helpers build the JSON and flatten the results to string lists, so a single comparison
 * covers both content and order. No test hands anything on to another, and the inputs are written
 * in place, so a failing row can be read by itself.
 */
#include "detail/download_choices_logic.h"

#include "support/support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// JSON written with single quotes.
QJsonObject parse(const char* text) {
    // Every single quote is replaced, so the text cannot hold an apostrophe. Malformed text gives
    // an empty object instead of an error, and the test would then run on an app with no fields.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// With the default, the sources key is present but holds an empty array, which is how a file
// without any lines is written here.
QJsonObject asset(const QString& name, const QString& url, const QJsonArray& sources = {}) {
    return QJsonObject{{"name", name}, {"url", url}, {"size", 1024}, {"sources", sources}};
}

QJsonObject line(const char* key, const char* url) {
    return QJsonObject{{"key", key}, {"name", key}, {"url", url}};
}

// A package keeps its address in one of two places depending on its kind, so both are brought down
// to one string, in list order.
QStringList addresses(const QList<DownloadPackage>& packages) {
    QStringList out;
    for (const DownloadPackage& p : packages)
        out << (p.isOfficial() ? p.officialUrl() : p.asset().value("url").toString());
    return out;
}

QStringList ids(const QList<Disk>& disks) {
    QStringList out;
    for (const Disk& d : disks) out << d.id;
    return out;
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row; a
// QFETCH must name a column and its type exactly as addColumn declared them.
class TestDownloadChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    void prerelease_data() {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("pre");
        const auto row = [](const char* tag, bool pre) {
            // The tag goes into the JSON unescaped, so a quote or backslash in a new row would
            // break the text. It also serves as the row's name in the output.
            QTest::newRow(tag) << QStringLiteral("{\"latest_tag\":\"%1\"}").arg(QLatin1String(tag)) << pre;
        };
        // A marker counts in either case and may have digits right after it, as in beta1.
        row("2.0-beta1", true);
        row("1.0.RC.2", true);
        row("1.0_dev", true);
        row("2.0.0-Preview", true);
        row("alpha", true);
        row("v3-nightly", true);
        row("1.0-canary.3", true);
        // Here dev runs on into more letters, so it is part of a longer word and no marker, unlike
        // the dev in 1.0_dev.
        row("devtools-1.0", false);
        row("1.0-develop", false);
        row("v1.2.3", false);
        row("release-5.0.3", false);
        row("", false);
        QTest::newRow("flag true, plain tag") << "{\"prerelease\":true,\"latest_tag\":\"v1.0\"}" << true;
        QTest::newRow("flag false, plain tag") << "{\"prerelease\":false,\"latest_tag\":\"v1.0\"}" << false;
        // The flag counts as a JSON boolean, not as the text "true"; the plain tag then decides.
        QTest::newRow("flag as text") << "{\"prerelease\":\"true\",\"latest_tag\":\"v1.0\"}" << false;
        QTest::newRow("no tag") << "{}" << false;
    }
    void prerelease() {
        QFETCH(QString, release);
        QFETCH(bool, pre);
        QCOMPARE(choices::isPreRelease(QJsonDocument::fromJson(release.toUtf8()).object()), pre);
    }

    // Five assets and five links come down to three packages. The checksum file, the ftp address
    // and the empty address drop out of the assets; the repeated address, the quark disk, the
    // relative path and the javascript address drop out of the links.
    void officialList() {
        const QJsonObject release{
            {"assets",
             QJsonArray{
                 asset("app-1.0-x64.exe", "https://github.com/a/b/releases/download/1.0/app-1.0-x64.exe"),
                 asset("app-1.0.dmg", "https://github.com/a/b/releases/download/1.0/app-1.0.dmg"),
                 asset("sha256sums.txt", "https://github.com/a/b/releases/download/1.0/sha256sums.txt"),
                 asset("app-1.0.AppImage", "ftp://example.org/app-1.0.AppImage"), asset("app-1.0.deb", "")}}};
        const QJsonObject app{
            {"os", QJsonArray{"windows", "macos"}},
            {"links", QJsonArray{
                          // The same address as an asset: listed once, as the asset.
                          QJsonObject{{"url", "https://github.com/a/b/releases/download/1.0/app-1.0-x64.exe"},
                                      {"provider", "official"}},
                          QJsonObject{{"url", "https://pan.quark.cn/s/abc/app.exe"}, {"provider", "quark"}},
                          QJsonObject{{"url", "https://apps.apple.com/app/id1"}, {"label", "App Store"}},
                          QJsonObject{{"url", "/relative/app.apk"}, {"provider", "official"}},
                          QJsonObject{{"url", "javascript:alert(1)"}, {"platform", "windows"}},
                      }}};
        const QList<DownloadPackage> list = choices::officialPackages(app, release);
        QCOMPARE(addresses(list), QStringList({"https://github.com/a/b/releases/download/1.0/app-1.0-x64.exe",
                                               "https://github.com/a/b/releases/download/1.0/app-1.0.dmg",
                                               "https://apps.apple.com/app/id1"}));
        // isOfficial is true for a package made from a link and false for a release asset, so this
        // shows that the asset won over the link with the same address.
        QVERIFY(!list.first().isOfficial());
        QVERIFY(list.last().isOfficial());
    }

    void webOnly_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("web");
        QTest::newRow("web") << "[\"web\"]" << true;
        QTest::newRow("upper case") << "[\"Web\"]" << true;
        QTest::newRow("chinese") << "[\"网页版\"]" << true;
        // One further system beside the web is enough to make the answer false.
        QTest::newRow("web and windows") << "[\"web\",\"windows\"]" << false;
        // An empty list must not pass as "every entry is web".
        QTest::newRow("none") << "[]" << false;
    }
    void webOnly() {
        QFETCH(QString, os);
        QFETCH(bool, web);
        QCOMPARE(choices::isWebOnly(QJsonObject{{"os", QJsonDocument::fromJson(os.toUtf8()).array()}}), web);
    }

    void giteeHost_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("page");  // "" = none
        QTest::newRow("gitee") << "{\"gitee\":{\"url\":\"https://gitee.com/a/b\"}}"
                               << "https://gitee.com/a/b/releases";
        // The host is compared without regard to case, but the address keeps its own spelling in
        // the result.
        QTest::newRow("upper-case host") << "{\"gitee\":{\"url\":\"https://Gitee.com/a/b\"}}"
                                         << "https://Gitee.com/a/b/releases";
        QTest::newRow("prefixed host") << "{\"gitee\":{\"url\":\"https://www.gitee.com/a/b\"}}"
                                       << "";
        // This host begins with gitee.com, so a prefix comparison would wrongly accept it.
        QTest::newRow("look-alike") << "{\"gitee\":{\"url\":\"https://gitee.com.evil.io/a\"}}"
                                    << "";
        QTest::newRow("other host") << "{\"gitee\":{\"url\":\"https://github.com/a/b\"}}"
                                    << "";
        QTest::newRow("not text") << "{\"gitee\":{\"url\":5}}"
                                  << "";
        QTest::newRow("not a map") << "{\"gitee\":\"https://gitee.com/a/b\"}"
                                   << "";
    }
    void giteeHost() {
        QFETCH(QString, app);
        QFETCH(QString, page);
        const std::optional<QString> got =
            choices::giteeReleasePage(QJsonDocument::fromJson(app.toUtf8()).object());
        QCOMPARE(got.value_or(QString()), page);
    }

    void derivedLists() {
        const QJsonObject release{
            {"assets",
             QJsonArray{asset("a.exe", "https://x/a.exe", {line("official", "https://x/a.exe")}),
                        asset("b.dmg", "https://x/b.dmg",
                              {line("official", "https://x/b.dmg"), line("m1", "https://m1/b.dmg")}),
                        asset("notes.txt", "https://x/notes.txt", {line("m1", "https://m1/notes.txt")})}}};
        const QJsonObject app = parse(
            "{'disks':[{'key':'baidu'},{'key':'quark'},{'key':'nope'}],"
            "'links':[{'url':'https://pan.xunlei.com/s/1'},{'url':'https://a.org','provider':'official'},"
            "{'url':'https://b.org','provider':'official'}]}");
        const choices::FastChoices c = choices::fastChoices(app, release);
        QCOMPARE(c.downloadFiles.size(), 2);
        // a.exe has just its official line and notes.txt is no package although it has a mirror,
        // which leaves b.dmg.
        QCOMPARE(c.acceleratedFiles.size(), 1);
        QCOMPARE(c.acceleratedFiles.first().value("name").toString(), QStringLiteral("b.dmg"));
        // Table order, whatever the app's order; an unknown key is neither offered nor missing.
        QCOMPARE(ids(c.offered), QStringList({"quark", "baidu"}));
        // Together with the two offered this accounts for ten disks, so a change to the disk table
        // changes this number.
        QCOMPARE(c.missing.size(), 8);
        QVERIFY(!ids(c.missing).contains("nope"));
        // The xunlei link is a disk address and is not counted here. It does not add to the
        // offered disks either, since the app has its own disks list.
        QCOMPARE(c.officialLinks.size(), 2);
        // The number is that of the accelerated files, 1, not of the 2 downloadable ones.
        QCOMPARE(choices::linesSubtitle(c), QStringLiteral("1 个文件"));
        QCOMPARE(choices::officialSubtitle(c), QStringLiteral("2 个来源"));
        QCOMPARE(choices::disksSubtitle(c), QStringLiteral("2 个可用"));

        const choices::FastChoices none = choices::fastChoices(QJsonObject{}, QJsonObject{});
        QCOMPARE(choices::linesSubtitle(none), QStringLiteral("暂无安装包"));
        QCOMPARE(choices::officialSubtitle(none), QStringLiteral("暂未提供"));
        QCOMPARE(choices::disksSubtitle(none), QStringLiteral("暂未提供"));
        // A package without lines gets a different subtitle from a release with no package at all.
        const QJsonObject noLines{{"assets", QJsonArray{asset("a.exe", "https://x/a.exe")}}};
        QCOMPARE(choices::linesSubtitle(choices::fastChoices({}, noLines)), QStringLiteral("线路待生成"));
    }

    void diskKeys_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("keys");
        // Baidu appears twice and GitHub is no disk, so the four links yield two keys, in the
        // order of first appearance.
        const QString links = QStringLiteral(
            "\"links\":[{\"url\":\"https://pan.baidu.com/s/1\"},{\"url\":\"https://pan.quark.cn/s/2\"},"
            "{\"url\":\"https://pan.baidu.com/s/3\"},{\"url\":\"https://github.com/a/b\"}]");
        QTest::newRow("disks win") << QStringLiteral("{\"disks\":[{\"key\":\"aliyun\"}],%1}").arg(links)
                                   << QStringList{"aliyun"};
        // An empty list is an answer in itself; the links are consulted when disks is absent or
        // null.
        QTest::newRow("empty disks offer nothing")
            << QStringLiteral("{\"disks\":[],%1}").arg(links) << QStringList{};
        QTest::newRow("absent: from links")
            << QStringLiteral("{%1}").arg(links) << QStringList{"baidu", "quark"};
        QTest::newRow("null: from links")
            << QStringLiteral("{\"disks\":null,%1}").arg(links) << QStringList{"baidu", "quark"};
        QTest::newRow("numeric key") << "{\"disks\":[{\"key\":123}]}" << QStringList{"123"};
    }
    void diskKeys() {
        QFETCH(QString, app);
        QFETCH(QStringList, keys);
        QCOMPARE(choices::appDiskKeys(QJsonDocument::fromJson(app.toUtf8()).object()), keys);
    }

    void lineSourceCount() {
        const QJsonObject one =
            asset("a.exe", "u", {line("official", "https://x"), line("m1", "https://m1")});
        QCOMPARE(choices::lineSources(one).size(), 1);
        const QJsonObject two =
            asset("a.exe", "u",
                  {line("m1", "https://m1"), line("official", "https://x"), line("m2", "https://m2")});
        const QList<QJsonObject> lines = choices::lineSources(two);
        QCOMPARE(lines.size(), 2);
        // The official line stands in the middle of the input; m2 at index 1 shows that it is left
        // out and that the mirrors keep their order.
        QCOMPARE(lines.at(1).value("key").toString(), QStringLiteral("m2"));
    }

    // With no disk the choice falls to "official", with one to that disk, and with two the key is
    // empty, so nothing is chosen beforehand.
    void preselection() {
        QCOMPARE(choices::preselectedDisk({}), QStringLiteral("official"));
        QCOMPARE(choices::preselectedDisk({diskOf("quark")}), QStringLiteral("quark"));
        QCOMPARE(choices::preselectedDisk({diskOf("quark"), diskOf("baidu")}), QString());
    }

    void directFiles_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");  // "" = opened as a page
        QTest::newRow("exe") << "https://x.org/dl/App-Setup.EXE"
                             << "App-Setup.EXE";
        // The query is not part of the name, and the double extension is kept whole.
        QTest::newRow("tar.gz") << "https://x.org/app.tar.gz?from=site"
                                << "app.tar.gz";
        QTest::newRow("encoded name") << "https://x.org/dl/my%20app.zip"
                                      << "my app.zip";
        QTest::newRow("page") << "https://x.org/download"
                              << "";
        QTest::newRow("tar.xz is no package here") << "https://x.org/app.tar.xz"
                                                   << "";
        QTest::newRow("not a web address") << "file:///C:/app.exe"
                                           << "";
        QTest::newRow("no host") << "https:///app.exe"
                                 << "";
        // The address decodes to CON, a space, an a with 108 combining accents, and .exe: 117
        // UTF-16 units. Shortening takes away the a with its accents, and the space goes too,
        // leaving CON, which Windows reserves for a device even with an extension; hence the
        // underscore. The longer name is not reserved, so the device check has to look at the
        // shortened one.
        QTest::newRow("cut back to a device name")
            << "https://x.org/dl/CON%20a" + QString("%CC%81").repeated(108) + ".exe"
            << "_CON.exe";
    }
    void directFiles() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // No result and an empty name compare equal here, so "" in a row covers both.
        QCOMPARE(choices::directFileName(url).value_or(QString()), name);
    }
};

// Runs on a QCoreApplication without a GUI, so a test added here cannot create widgets.
QTEST_GUILESS_MAIN(TestDownloadChoices)
#include "test_download_choices.moc"
