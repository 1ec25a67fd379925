/*
 * Checks the compose sheet from two sides: the plain rules in the compose namespace, as tables of
 * input and expected answer, and the sheet itself, driven through its fields against a local
 * server. In the sheet tests a ToastPane hosts the widget and collects the toasts while the server
 * records the requests, and the assertions read both. Submitting and picking run as coroutines, so
 * the tests wait with QCoro::waitFor or poll with the QTRY macros. A successful submit closes the
 * sheet, so its pointer must not be used after that point.
 */
#include "community/compose.h"
#include "community/compose_logic.h"
#include "core/api.h"
#include "core/text_cut.h"
#include "support/api_support.h"
#include "support/demo_screen.h"
#include "support/fake_platform.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/sheet.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using bvtest::obj;
using dev::Request;
using dev::Response;

namespace {

// A file of `size` bytes that starts like a PNG picture.
QString pngFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    // The eight signature bytes count towards `size`, so 1048576 gives the signature, 1048568
    // filler bytes and a file of exactly 1 MiB. A file that can't be opened gives an empty path.
    // The data is flushed when `f` is destroyed on return, so the caller can upload the file
    // straight away.
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    f.write(bytes);
    return f.fileName();
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in `_data` fills the table for its
// namesake, which then runs once per row. A failed check returns from its slot, so checks that
// guard a pointer come before its use.
class TestCompose : public bvtest::DemoScreenTest {
    Q_OBJECT

    // The sheet opened over the pane's page.
    Compose* open(bvtest::ToastPane& pane, QString board = {}, std::function<void()> onDone = {},
                  bool project = false) {
        // The new sheet is looked up by type under the pane's navigator; null means that none was
        // opened.
        composeSheet(pane.root, std::move(board), std::move(onDone), project);
        return pane.nav->findChild<Compose*>();
    }

    // Both addresses lead to the test server, so reads made with them stay off the real GitHub.
    // The `/api` prefix keeps these reads apart from the app's own requests: VideoLAN/vlc is asked
    // for as /api/repos/VideoLAN/vlc.
    GithubHosts standIn() {
        GithubHosts hosts;
        hosts.web = QUrl(server().site());
        hosts.api = QUrl(server().site() + "/api");
        return hosts;
    }

private Q_SLOTS:

    // --- rules apart from the sheet

    void startingBoard_data() {
        // A missing board becomes chat, and so does notice for a user who is no admin. `project`
        // passes through unchanged, although it is not among the boards offered for a post.
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("board");
        QTest::newRow("none") << "" << false << "chat";
        QTest::newRow("notice, user") << "notice" << false << "chat";
        QTest::newRow("notice, admin") << "notice" << true << "notice";
        QTest::newRow("feedback") << "feedback" << false << "feedback";
        QTest::newRow("project stays") << "project" << false << "project";
    }
    void startingBoard() {
        QFETCH(QString, given);
        QFETCH(bool, admin);
        QFETCH(QString, board);
        QCOMPARE(compose::initialBoard(given, admin), board);
        QStringList keys;
        for (const Board& b : compose::postBoards(admin)) keys << b.key;
        QVERIFY(!keys.contains("project"));
        QCOMPARE(keys.contains("notice"), admin);
        // Only a JSON true makes an admin. The number 1 is not converted, so a field of the wrong
        // type grants nothing.
        QCOMPARE(compose::isAdmin(obj("{'is_admin': true}")), true);
        QCOMPARE(compose::isAdmin(obj("{'is_admin': 1}")), false);
    }

    void validation_data() {
        QTest::addColumn<bool>("project");
        QTest::addColumn<QJsonObject>("form");
        QTest::addColumn<QString>("problem");  // "" = sent
        QTest::newRow("post ok") << false << obj("{'title': '求推荐', 'content': '好用的截图工具'}") << "";
        // Length is taken after trimming: the title is three characters long, but one is left,
        // below the two it needs.
        QTest::newRow("title of one") << false << obj("{'title': ' 求 ', 'content': '正文'}") << "请填写标题";
        // Lengths count UTF-16 code units. This emoji is a surrogate pair, so one visible
        // character already reaches two.
        QTest::newRow("title of an emoji counts two")
            << false << obj("{'title': '😀', 'content': '正文'}") << "";
        QTest::newRow("short content")
            << false << obj("{'title': '求推荐', 'content': '好'}") << "正文至少写 2 个字";
        // A picture lifts the minimum on the content. `images` is a mere marker here: the test
        // looks whether the key exists, not at its value.
        QTest::newRow("picture, no content")
            << false << obj("{'title': '晒图', 'content': '', 'images': 1}") << "";
        QTest::newRow("project ok")
            << true
            << obj("{'repo': 'https://github.com/a/b', 'name': 'ab', 'summary': '一键变清晰',"
                   "'intro': '把模糊的照片变得清楚一些'}")
            << "";
        QTest::newRow("homepage alone is an address")
            << true
            << obj("{'homepage': 'https://ab.example', 'name': 'ab', 'summary': '一键变清晰',"
                   "'intro': '把模糊的照片变得清楚一些'}")
            << "";
        // From here on each row has exactly one field wrong, so the expected message can't be owed
        // to another field.
        QTest::newRow("no address")
            << true << obj("{'name': 'ab', 'summary': '一键变清晰', 'intro': '把模糊的照片变得清楚一些'}")
            << "请填写项目地址";
        // The address 'x' is enough to reach the name check: `problem` wants some address and does
        // not judge its form.
        QTest::newRow("short name") << true
                                    << obj("{'repo': 'x', 'name': 'a', 'summary': '一键变清晰', 'intro': "
                                           "'把模糊的照片变得清楚一些'}")
                                    << "请填写项目名字";
        // Three characters are refused, while the five of the summary in the other rows pass.
        QTest::newRow("short summary")
            << true
            << obj("{'repo': 'x', 'name': 'ab', 'summary': '变清晰', 'intro': '把模糊的照片变得清楚一些'}")
            << "请用一句话讲讲它能做什么";
        // Nine characters, one below the minimum; the intro in the other rows has twelve.
        QTest::newRow("short intro")
            << true
            << obj("{'repo': 'x', 'name': 'ab', 'summary': '一键变清晰', 'intro': '九个字九个字九个字'}")
            << "介绍至少写 10 个字";
    }
    void validation() {
        QFETCH(bool, project);
        QFETCH(QJsonObject, form);
        QFETCH(QString, problem);
        // A key that the row leaves out reads as an empty string, the same as a field left blank.
        auto s = [&form](const char* key) { return form.value(QLatin1String(key)).toString(); };
        const QStringList images =
            form.contains("images") ? QStringList{"https://img.example/1.png"} : QStringList{};
        std::optional<QString> found;
        if (project)
            found = compose::problem(compose::Project{.repo = s("repo"),
                                                      .name = s("name"),
                                                      .summary = s("summary"),
                                                      .intro = s("intro"),
                                                      .homepage = s("homepage"),
                                                      .category = compose::defaultCategory(),
                                                      .images = images});
        else
            found = compose::problem(compose::Post{
                .board = "chat", .title = s("title"), .content = s("content"), .images = images});
        // An accepted form gives nullopt, which becomes the empty string used in the rows.
        QCOMPARE(found.value_or(QString()), problem);
    }

    void pictureLinksAndFiles() {
        // The extension is matched in any case and ahead of the query, and spaces around the link
        // are ignored. A fragment is refused even after a good extension, and the scheme must be
        // http or https.
        const struct {
            const char* link;
            bool ok;
        } links[] = {{"https://img.example/a.PNG?size=2", true},
                     {"  http://img.example/b.jpeg  ", true},
                     {"https://img.example/c.avif", true},
                     {"https://img.example/d.svg", false},
                     {"ftp://img.example/e.png", false},
                     {"https://img.example/f.png#frag", false},
                     {"img.example/g.png", false}};
        for (const auto& l : links) QVERIFY2(compose::isImageLink(l.link) == l.ok, l.link);
        // The arguments are the number of pictures already listed and the file size. 1048576 bytes
        // is the largest size uploaded, one byte more is skipped, and with nine listed even a file
        // of 10 bytes is dropped.
        QCOMPARE(compose::pickStep(0, 1048576), compose::PickStep::Upload);
        QCOMPARE(compose::pickStep(0, 1048577), compose::PickStep::Skip);
        QCOMPARE(compose::pickStep(9, 10), compose::PickStep::Drop);
    }

    void repositoryKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");  // "" = none
        // The host is required, as otherwise ordinary text with a slash in it would pass for a
        // repository.
        QTest::newRow("owner/name alone") << "videolan/vlc"
                                          << "";
        QTest::newRow("full address") << "https://github.com/videolan/vlc"
                                      << "videolan/vlc";
        // The address is found inside other text. The host matches in any case while owner and
        // name keep theirs, and the trailing slash and .git are cut off.
        QTest::newRow("in a sentence, upper-case host, .git/")
            << "看看 HTTPS://GitHub.com/Flameshot-Org/flameshot.git/ 很好用"
            << "Flameshot-Org/flameshot";
        QTest::newRow("deeper path") << "github.com/a_b/c.d-e/tree/main"
                                     << "a_b/c.d-e";
        QTest::newRow("upper-case .GIT stays") << "github.com/a/b.GIT"
                                               << "a/b.GIT";
        QTest::newRow("another host") << "https://gitlab.com/a/b"
                                      << "";
        // An owner of `..` would climb out of the repository path once the key is put into a
        // request address.
        QTest::newRow("steps out of the path") << "https://github.com/../repos"
                                               << "";
        QTest::newRow("nothing left of the name") << "https://github.com/a/.git"
                                                  << "";
        QTest::newRow("junk") << "随便写点什么 :// //"
                              << "";
    }
    void repositoryKey() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(compose::repoKey(text, "github.com").value_or(QString()), key);
    }

    // Cuts keep what the user sees as one character whole.
    void graphemeCuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");  // code units
        // The limit is 60 code units, so after 59 letters the next character sits right on the
        // cut.
        const QString a59 = QString(59, 'a');
        QTest::newRow("short stays") << QString("短短一句") << 4;
        QTest::newRow("CJK") << QString(61, QChar(0x4E2D)) << 60;
        // The emoji takes units 60 and 61. A cut at 60 would leave half a surrogate pair, so it
        // moves back to 59.
        QTest::newRow("emoji across the cut") << a59 + "😀" << 59;
        // 58 + 2 fills the 60 exactly: the emoji stays and only the `b` goes.
        QTest::newRow("emoji before the cut") << QString(58, 'a') + "😀b" << 60;
        QTest::newRow("combining mark after the cut") << a59 + "e\u0301" << 59;
        // Three emoji and two joiners make eight units. A cut at 60 would fall between code points
        // and still break up the picture, so the whole group goes.
        QTest::newRow("joined family") << QString(57, 'a') + "👨‍👩‍👧" << 57;
        QTest::newRow("flag") << a59 + "🇨🇳" << 59;
    }
    void graphemeCuts() {
        QFETCH(QString, text);
        QFETCH(int, kept);
        const QString cut = compose::summaryOf(text);
        QCOMPARE(cut.size(), kept);
        // The result is a plain prefix, with no ellipsis added.
        QCOMPARE(cut, text.left(kept));
        QCOMPARE(textcut::head(text, compose::kSummaryMax), cut);
    }

    // --- the sheet

    void postIsSentOnceAndClosesOnSuccess() {
        bvtest::ToastPane pane;
        int done = 0;
        Compose* c = open(pane, "notice", [&done] { ++done; });
        QVERIFY(c);
        // The user is no admin, so the notice board asked for gives way to chat.
        QCOMPARE(c->board(), QString("chat"));
        QCOMPARE(c->submitButton()->label(), QString("发布"));
        c->titleField()->setText("晒");
        QCoro::waitFor(c->submit());
        QTRY_COMPARE(pane.toasts.value(0), QString("请填写标题"));
        c->titleField()->setText("  我的桌面  ");
        QCoro::waitFor(c->submit());
        QTRY_COMPARE(pane.toasts.value(1), QString("正文至少写 2 个字"));
        // Both refusals above came from the sheet's own check, before anything was sent.
        QCOMPARE(server().count("POST", "/topics"), 0);
        // A picture link makes an empty body enough.
        c->linkField()->setText("https://img.example/desk.PNG?w=800");
        c->addLink();
        QCOMPARE(c->images(), QStringList{"https://img.example/desk.PNG?w=800"});
        QVERIFY(c->linkField()->text().isEmpty());
        c->setBoard("exp");
        // The second submit comes while the first is still running and must send nothing; the
        // single request and the single `done` call below confirm it. The label is read before the
        // event loop runs again, so the reply can't have been handled yet.
        c->submit();
        c->submit();
        QCOMPARE(c->submitButton()->label(), QString("提交中…"));
        // From here on `c` may point to a destroyed sheet, so only the pane and the server are
        // asked.
        QTRY_VERIFY(!pane.nav->findChild<Compose*>());
        QCOMPARE(server().count("POST", "/topics"), 1);
        QCOMPARE(server().last("POST", "/topics")->json().toObject(),
                 obj("{'kind': 'post', 'board': 'exp', 'title': '我的桌面', 'content': '',"
                     "'images': ['https://img.example/desk.PNG?w=800']}"));
        QTRY_VERIFY(pane.toasts.contains("发布成功"));
        QCOMPARE(done, 1);
    }

    void aRefusedSubmitKeepsEverything() {
        // The scripted error answers one request: the first submit gets it, and the same form sent
        // again goes through.
        server().script("POST", "/topics", Response::error(500, "服务器开小差了"));
        bvtest::ToastPane pane;
        int done = 0;
        Compose* c = open(
            pane, {}, [&done] { ++done; }, true);
        QCOMPARE(c->submitButton()->label(), QString("分享项目"));
        c->homepageField()->setText("https://photo.example");
        c->nameField()->setText("清晰照");
        c->summaryField()->setText("模糊照片一键变高清");
        c->introField()->setText("适合修复老照片，拖进去就能用，不用注册。");
        // Toggling Linux twice takes it out again, which leaves Windows and Android for the body.
        c->togglePlatform("Linux");
        c->togglePlatform("Windows");
        c->togglePlatform("Linux");
        c->togglePlatform("Android");
        c->setCategory("图片处理");
        QCoro::waitFor(c->submit());
        QTRY_COMPARE(pane.toasts.value(0), QString("服务器开小差了"));
        QVERIFY(pane.nav->findChild<Compose*>());
        // A failure must leave the sheet ready for another try. If it stayed busy, the next submit
        // would be swallowed like a double press.
        QVERIFY(!c->busy());
        QCOMPARE(c->submitButton()->label(), QString("分享项目"));
        QCOMPARE(c->nameField()->text(), QString("清晰照"));
        QCOMPARE(done, 0);
        // Sent again, it goes to the reviewers.
        QCoro::waitFor(c->submit());
        QTRY_VERIFY(!pane.nav->findChild<Compose*>());
        // A project carries no board, and its own fields sit in a nested object. The untouched
        // repo goes out as an empty string, since the homepage alone is address enough.
        QCOMPARE(server().last("POST", "/topics")->json().toObject(),
                 obj("{'kind': 'project', 'images': [], 'project': {'name': '清晰照', 'summary': "
                     "'模糊照片一键变高清',"
                     "'intro': '适合修复老照片，拖进去就能用，不用注册。', 'repo': '', 'homepage': "
                     "'https://photo.example',"
                     "'category': '图片处理', 'platforms': ['Windows', 'Android']}}"));
        QTRY_VERIFY(pane.toasts.contains("分享成功，已提交审核"));
        QCOMPARE(done, 1);
    }

    void picturesUpload() {
        QTemporaryDir dir;
        // The two files lie on either side of the limit, one byte apart. The quotes in the first
        // name would end the filename early in a multipart header, so they are sent as
        // underscores.
        const QString exact = pngFile(dir, "桌面 \"1\".png", 1048576);
        const QString over = pngFile(dir, "big.png", 1048577);
        bvtest::FakeFileChooser chooser;
        // One queued list answers one opening of the chooser.
        chooser.images.enqueue({exact, over});
        bvtest::ToastPane pane;
        Compose* c = open(pane);
        QCoro::waitFor(c->pickImages());
        QTRY_VERIFY(!c->uploading());
        QCOMPARE(server().count("POST", "/upload"), 1);
        const auto req = server().last("POST", "/upload");
        const dev::Part* part = req->part("file");
        QVERIFY(part);
        QCOMPARE(part->filename, QString("桌面 _1_.png"));
        QCOMPARE(part->contentType, QString("image/png"));
        QCOMPARE(part->data.size(), 1048576);
        QCOMPARE(c->images().size(), 1);
        QVERIFY(c->images().first().startsWith(server().site() + "/uploads/"));
        QTRY_VERIFY(pane.toasts.contains("有 1 张超过 1MB，没有上传"));
        // The stored picture is served back.
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> got(nam.get(QNetworkRequest(QUrl(c->images().first()))));
        QTRY_VERIFY(got->isFinished());
        QCOMPARE(got->readAll().size(), 1048576);
        // With eight listed, one more is taken of what was picked.
        for (int i = 0; i < 7; ++i) {
            c->linkField()->setText(QString("https://img.example/%1.png").arg(i));
            c->addLink();
        }
        // Two files meet one free place: the first is uploaded and the second is dropped without a
        // request, so the upload count goes from 1 to 2.
        chooser.images.enqueue({exact, exact});
        QCoro::waitFor(c->pickImages());
        QTRY_VERIFY(!c->uploading());
        QCOMPARE(server().count("POST", "/upload"), 2);
        QCOMPARE(c->images().size(), 9);
        c->linkField()->setText("https://img.example/ten.png");
        c->addLink();
        // With nine listed the link is refused but left in its field, so the user does not lose
        // it.
        QCOMPARE(c->linkField()->text(), QString("https://img.example/ten.png"));
        QCoro::waitFor(c->pickImages());
        QTRY_COMPARE(pane.toasts.mid(pane.toasts.size() - 2), QStringList({"最多 9 张", "最多 9 张"}));
        // The two calls are the earlier picks: a full list is refused before the chooser opens.
        QCOMPARE(chooser.calls.size(), 2);
    }

    void theBackendRefusesWhatIsNoSmallPicture() {
        QTemporaryDir dir;
        // uploadImage is called directly, past the sheet's own size check, to test the server's
        // answer. words.png has the right extension but no PNG signature, so 415 shows that the
        // name alone does not decide.
        const struct {
            QString path;
            int status;
        } cases[] = {{pngFile(dir, "big.png", 1048577), 413}, {dir.filePath("words.png"), 415}};
        QFile words(cases[1].path);
        QVERIFY(words.open(QIODevice::WriteOnly));
        words.write("not a picture at all");
        words.close();
        for (const auto& c : cases) {
            // Zero stands for no error status, so an upload that goes through by mistake fails the
            // comparison below.
            int status = 0;
            try {
                apitest::await(Api::I().uploadImage(c.path));
            } catch (const ApiError& e) {
                status = e.status.value_or(0);
            }
            QCOMPARE(status, c.status);
        }
    }

    void repositoryAutofill() {
        bvtest::ToastPane pane;
        // Built by hand and not through `open`, because the GitHub hosts have to be passed in.
        auto* c = new Compose({.project = true, .github = standIn()}, pane.root);
        showSheet(pane.root, [c](QWidget*) { return c; }, {.managesScroll = true, .bottomSheet = true});
        const QString site = server().site();
        // Typed before the read, to show that autofill leaves a filled field alone; the empty
        // summary and homepage do get values.
        c->nameField()->setText("我起的名字");
        c->repoField()->setText("快看 " + site + "/VideoLAN/vlc.git/ 这个");
        QCOMPARE(c->repoField()->text(), site + "/VideoLAN/vlc");
        QCOMPARE(c->repoStatus(), QString("正在读取 GitHub 信息…"));
        // The status spells the repository as the reply does, while the field and the request keep
        // the capitals that were typed.
        QTRY_VERIFY(c->repoStatus().startsWith("已读取 videolan/vlc · ★ "));
        QCOMPARE(c->nameField()->text(), QString("我起的名字"));
        QCOMPARE(c->summaryField()->text(), QString("VLC media player"));
        QCOMPARE(c->homepageField()->text(), QString("https://www.videolan.org/vlc/"));
        const auto read = server().last("GET", "/api/repos/.*");
        QVERIFY(read);
        QCOMPARE(read->path, QString("/api/repos/VideoLAN/vlc"));
        // The login check gives the header check its meaning: a token exists, but it belongs to
        // the app's own backend and must not travel to GitHub.
        QVERIFY(Api::I().loggedIn());
        QVERIFY(!read->hasHeader("X-BV-Token"));
        // More typed after the address reads nothing new.
        c->repoField()->setText(c->repoField()->text() + "/issues");
        QCOMPARE(server().count("GET", "/api/repos/.*"), 1);
        // A repository GitHub does not know.
        c->repoField()->setText(site + "/nobody/nothing");
        QTRY_COMPARE(c->repoStatus(), QString("没读到 GitHub 信息，请手动填写下面的内容"));
        // Pasted junk is put in, trimmed, and read nowhere; an empty clipboard changes nothing.
        QGuiApplication::clipboard()->setText("  随便一段话  ");
        c->pasteRepo();
        QCOMPARE(c->repoField()->text(), QString("随便一段话"));
        QGuiApplication::clipboard()->clear();
        c->pasteRepo();
        QCOMPARE(c->repoField()->text(), QString("随便一段话"));
        // The two reads are VideoLAN/vlc and nobody/nothing; the pasted text added none.
        QCOMPARE(server().count("GET", "/api/repos/.*"), 2);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file; its
// meta-object code has to be compiled along with it.
QTEST_MAIN(TestCompose)
#include "test_compose.moc"
