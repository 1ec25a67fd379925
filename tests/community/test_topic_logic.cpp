/*
 * Checks the helpers behind topics one call at a time: the feed path, ids, boards, text pieces and
 * folding, actions and their request bodies, project and share data, and two small trackers for
 * likes and viewing time. No request is sent and no widget is shown. The data-driven cases get
 * their rows from a _data method that runs first, and JSON inputs are written with single quotes
 * and read by obj(). The trackers keep state from call to call, so the order of the steps in their
 * cases matters.
 */
#include "community/topic_boards.h"
#include "community/topic_feed_state.h"
#include "community/topic_logic.h"
#include "support/support.h"
#include "support/ui_support.h"

#include <QJsonArray>
#include <QTest>

using bvtest::obj;

class TestTopicLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void initTestCase() { bvtest::initTestEnvironment(); }

    // The keys have a fixed order, tab, board, q, user, page, and an empty board, q or user leaves
    // its key out. The order matters where a path serves as a cache key, since the same request
    // written differently would be stored twice.
    void path_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("first page") << "new"
                                    << ""
                                    << ""
                                    << "" << 1 << "/topics?full_text=1&tracking=visible&tab=new&page=1";
        QTest::newRow("board and page")
            << "hot"
            << "help"
            << ""
            << "" << 2 << "/topics?full_text=1&tracking=visible&tab=hot&board=help&page=2";
        // In the search text the space becomes a plus sign, and each Chinese character becomes its
        // three UTF-8 bytes, percent-encoded.
        QTest::newRow("every key in order") << "digest"
                                            << "exp"
                                            << "录屏 工具"
                                            << "me" << 3
                                            << "/topics?full_text=1&tracking=visible&tab=digest&board=exp&q=%"
                                               "E5%BD%95%E5%B1%8F+%E5%B7%A5%E5%85%B7"
                                               "&user=me&page=3";
        // Left as they are, the & would start a new key and the # would end the query. Encoded,
        // the whole text stays the value of q.
        QTest::newRow("query is one component")
            << "new"
            << ""
            << "a&b=c#d"
            << "12" << 1 << "/topics?full_text=1&tracking=visible&tab=new&q=a%26b%3Dc%23d&user=12&page=1";
    }
    void path() {
        QFETCH(QString, tab);
        QFETCH(QString, board);
        QFETCH(QString, q);
        QFETCH(QString, user);
        QFETCH(int, page);
        QFETCH(QString, path);
        QCOMPARE(topics::feedPath(tab, board, q, user, page), path);
    }

    void ids_data() {
        QTest::addColumn<QJsonObject>("topic");
        QTest::addColumn<qint64>("id");  // 0: none
        QTest::newRow("number") << obj("{'id': 12}") << qint64(12);
        QTest::newRow("digits") << obj("{'id': '12'}") << qint64(12);
        QTest::newRow("zero") << obj("{'id': 0}") << qint64(0);
        QTest::newRow("negative") << obj("{'id': -3}") << qint64(0);
        QTest::newRow("fraction") << obj("{'id': 1.5}") << qint64(0);
        // Leading digits are not enough: the text has to be digits from end to end.
        QTest::newRow("path in a text") << obj("{'id': '1/../admin'}") << qint64(0);
        QTest::newRow("signed text") << obj("{'id': '+7'}") << qint64(0);
        QTest::newRow("missing") << obj("{}") << qint64(0);
    }
    void ids() {
        QFETCH(QJsonObject, topic);
        QFETCH(qint64, id);
        // No id and 0 may share a value here because 0 itself is refused as an id.
        QCOMPARE(topics::idOf(topic).value_or(0), id);
    }

    void boardLookup() {
        QCOMPARE(boards().size(), 6);
        QStringList keys;
        for (const Board& b : boards()) keys << b.key;
        // Compares the order as well as the keys.
        QCOMPARE(keys, QStringList({"notice", "project", "help", "exp", "chat", "feedback"}));
        QCOMPARE(boardOf("help").label, QString("求助问答"));
        // The lookup is exact, so "Exp" does not find "exp". An unknown, empty or null key gives
        // the chat board, so the caller has a label and a colour to draw in these cases too.
        for (const QString& other : {QString("experience"), QString(""), QString(), QString("Exp")}) {
            QCOMPARE(boardOf(other).key, QString("chat"));
            QCOMPARE(boardOf(other).label, QString("灌水闲聊"));
            QCOMPARE(boardOf(other).color, QRgb(0xFFE85D9E));
        }
    }

    void richSpan_data() {
        QTest::addColumn<QString>("text");
        // In each row the pieces joined together give back the input, so splitting neither drops
        // nor changes a character.
        QTest::addColumn<QStringList>("pieces");  // kind:text
        QTest::newRow("plain") << "没有链接" << QStringList{"P:没有链接"};
        QTest::newRow("link before full stop")
            << "看 https://a.example/x。好" << QStringList{"P:看 ", "L:https://a.example/x", "P:。好"};
        QTest::newRow("link in full-width brackets")
            << "（http://b.example/y）" << QStringList{"P:（", "L:http://b.example/y", "P:）"};
        QTest::newRow("two Chinese characters tag") << "#录屏 真好" << QStringList{"T:#录屏", "P: 真好"};
        // The hash is followed by 20 letters, a to t. The remaining five become ordinary text
        // instead of making the whole word no tag.
        QTest::newRow("tag of 25 letters stops at 20")
            << "#abcdefghijklmnopqrstuvwxy" << QStringList{"T:#abcdefghijklmnopqrst", "P:uvwxy"};
        QTest::newRow("hash then space is text") << "# 不是标签" << QStringList{"P:# 不是标签"};
        // The three schemes stay in a single plain piece, so none of them becomes something to
        // tap.
        QTest::newRow("other schemes stay text")
            << "javascript:alert(1) file:///etc/passwd ftp://x.example"
            << QStringList{"P:javascript:alert(1) file:///etc/passwd ftp://x.example"};
        // The angle brackets are neither removed nor escaped here: the plain piece carries them on
        // unchanged.
        QTest::newRow("markup stays text")
            << "<b>粗</b> <a href='x'>y</a>" << QStringList{"P:<b>粗</b> <a href='x'>y</a>"};
        QTest::newRow("link then tag")
            << "https://c.example #好用!" << QStringList{"L:https://c.example", "P: ", "T:#好用", "P:!"};
        QTest::newRow("upper-case scheme is text")
            << "HTTPS://d.example" << QStringList{"P:HTTPS://d.example"};
    }
    void richSpan() {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QStringList got;
        // A piece that is neither a link nor a tag is written as P.
        for (const topic::Piece& p : topic::richPieces(text))
            got << QStringLiteral("%1:%2").arg(p.kind == topic::Piece::Link  ? "L"
                                               : p.kind == topic::Piece::Tag ? "T"
                                                                             : "P",
                                               p.text);
        QCOMPARE(got, pieces);
    }

    void fold() {
        // A character of several code points is never split by the cut.
        const QStringList chars = topic::graphemes(QStringLiteral("好👨‍👩‍👧x"));
        // Three characters as a reader counts them: the family sign in the middle is three people
        // held together by two joiners, five code points in all. Cutting by code point could leave
        // half a family.
        QCOMPARE(chars.size(), 3);
        QCOMPARE(topic::foldedText(chars, 2), QStringLiteral("好👨‍👩‍👧…\u00A0"));
        // White space before the cut goes.
        QCOMPARE(topic::foldedText(topic::graphemes("ab  \n cd"), 4), QStringLiteral("ab…\u00A0"));
        // The bisection finds the largest fitting count.
        for (int limit : {0, 1, 7, 99, 100}) {
            int calls = 0;
            // The predicate holds up to the limit and fails after it. A bisection needs that
            // single change from true to false.
            const int k = topic::longestFit(100, [&](int n) {
                ++calls;
                return n <= limit;
            });
            QCOMPARE(k, limit);
            // There are 101 possible results, 0 to 100, and seven halvings tell 128 apart, so
            // eight calls leave one to spare. Trying the counts one by one would need up to 100.
            QVERIFY(calls <= 8);
        }
    }

    void actions_data() {
        // Authors and moderators may edit and delete, moderators also pin and mark, and the report
        // entry is missing on one's own topic. The two marks change the wording of their entries,
        // not their places.
        QTest::addColumn<QJsonObject>("topic");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("guest") << obj("{}") << QStringList{"复制帖子链接", "举报"};
        QTest::newRow("author") << obj("{'mine': true}")
                                << QStringList{"复制帖子链接", "编辑帖子", "删除帖子"};
        QTest::newRow("moderator") << obj("{'can_mod': true}")
                                   << QStringList{"复制帖子链接", "编辑帖子", "置顶",
                                                  "设为精华",     "删除帖子", "举报"};
        QTest::newRow("moderator's own, marked")
            << obj("{'can_mod': true, 'mine': true, 'pinned': true, 'digest': true}")
            << QStringList{"复制帖子链接", "编辑帖子", "取消置顶", "取消精华", "删除帖子"};
        // The number 1 and the text 'true' give no rights; the value must be a JSON true. This row
        // therefore gets the guest's list.
        QTest::newRow("only true counts")
            << obj("{'mine': 1, 'can_mod': 'true'}") << QStringList{"复制帖子链接", "举报"};
    }
    void actions() {
        QFETCH(QJsonObject, topic);
        QFETCH(QStringList, labels);
        QStringList got;
        for (const topic::ActionRow& r : topic::actions(topic)) got << r.label;
        QCOMPARE(got, labels);
    }

    void actionBodies() {
        // The body asks for the opposite of the present state: a pinned topic sends 0, and one
        // without the key sends 1.
        QCOMPARE(topic::modBody(obj("{'pinned': true}"), topic::Action::Pin), obj("{'pin': 0}"));
        QCOMPARE(topic::modBody(obj("{}"), topic::Action::Pin), obj("{'pin': 1}"));
        QCOMPARE(topic::modBody(obj("{'digest': true}"), topic::Action::Digest), obj("{'digest': 0}"));
        // Without an address the space after the title stays.
        QCOMPARE(topic::copyText(obj("{'title': '标题'}")), QString("标题 "));
        QCOMPARE(topic::copyText(obj("{'title': '标题', 'url': 'https://x.example/?p=1'}")),
                 QString("标题 https://x.example/?p=1"));
        // The images come as one text, a line for each. Blank lines are dropped and the rest
        // trimmed, so the four lines here give a and b. No board means no key at all, instead of
        // an empty one.
        QCOMPARE(topic::editBody(" 新标题 ", " 正文 ", "a\n\n  b  \n ", std::nullopt),
                 obj("{'title': '新标题', 'content': '正文', 'images': ['a', 'b']}"));
        // A given board is trimmed but not checked against the known ones: "experience" goes out
        // although the lookup above does not know it.
        QCOMPARE(topic::editBody("标题", "", "", QString(" experience ")),
                 obj("{'title': '标题', 'content': '', 'images': [], 'board': 'experience'}"));
        // The details follow the reason after a full-width colon. Details of white space alone
        // count as none, and the colon goes too.
        QCOMPARE(topic::reportText("其他", "  太多广告了 "), QString("其他：太多广告了"));
        QCOMPARE(topic::reportText("其他", "   "), QString("其他"));
        QCOMPARE(topic::reportReasons().size(), 7);
    }

    void project_data() {
        QTest::addColumn<QJsonObject>("project");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("button");
        // The id may be a text of digits, and having one makes the button lead to the listing
        // although a repository is there as well. The summary is preferred for the second line.
        QTest::newRow("listed by text id")
            << obj("{'post_id': '12', 'name': 'A', 'repo': 'o/a', 'summary': 's'}") << qint64(12)
            << "https://github.com/o/a"
            << "s"
            << "查看";
        QTest::newRow("repository") << obj("{'name': 'A', 'repo': 'o/a'}") << qint64(0)
                                    << "https://github.com/o/a"
                                    << "o/a"
                                    << "GitHub";
        // 'x' is no id, so the project counts as not listed. An address given in full is used
        // unchanged, and the button's text follows from there being a repository, not from its
        // host.
        QTest::newRow("full address") << obj("{'post_id': 'x', 'repo': 'https://gitee.com/o/a'}") << qint64(0)
                                      << "https://gitee.com/o/a"
                                      << "https://gitee.com/o/a"
                                      << "GitHub";
        // An id of 0 counts as none, and the spaces around the homepage are trimmed off.
        QTest::newRow("homepage") << obj("{'post_id': 0, 'name': 'A', 'homepage': ' https://a.example '}")
                                  << qint64(0) << "https://a.example"
                                  << "https://a.example"
                                  << "官网";
        QTest::newRow("nothing") << obj("{'name': 'A'}") << qint64(0) << ""
                                 << ""
                                 << "";
    }
    void project() {
        QFETCH(QJsonObject, project);
        QFETCH(qint64, id);
        QFETCH(QString, link);
        QFETCH(QString, second);
        QFETCH(QString, button);
        const topic::ProjectView v = topic::projectView(project);
        QCOMPARE(v.id, id);
        QCOMPARE(v.link, link);
        QCOMPARE(v.second, second);
        QCOMPARE(v.button, button);
    }

    void titleLine() {
        // A title equal to the project's name would say the same thing twice, so the line is left
        // out, unless a pinned mark needs it.
        QVERIFY(!topic::showsTitleLine(obj("{'title': 'A', 'project': {'name': 'A'}}")));
        QVERIFY(topic::showsTitleLine(obj("{'title': 'A', 'pinned': true, 'project': {'name': 'A'}}")));
        QVERIFY(topic::showsTitleLine(obj("{'title': 'B', 'project': {'name': 'A'}}")));
        QCOMPARE(
            topic::titleStatus(obj("{'title': 'B', 'project': {'name': 'A', 'status': 'listed'}}"))->label,
            QString("已上架"));
        // An unknown status is shown as under review, not as listed and not as nothing.
        QCOMPARE(
            topic::titleStatus(obj("{'title': 'B', 'project': {'name': 'A', 'status': 'weird'}}"))->label,
            QString("审核中"));
        QVERIFY(!topic::titleStatus(obj("{'title': 'B'}")));
        // The same project gives both answers: what decides is whether the given title equals its
        // name.
        QVERIFY(topic::showsListed(topic::projectView(obj("{'post_id': '3', 'name': 'A'}")), "A"));
        QVERIFY(!topic::showsListed(topic::projectView(obj("{'post_id': '3', 'name': 'A'}")), "B"));
    }

    void share() {
        const ShareData d =
            topic::shareData(obj("{'id': 42, 'title': '标题', 'board': 'nope', 'author': {'name': '阿泽'}, "
                                 "'images': [{'url': 'https://i.example/1.png'}]}"),
                             "https://store.example/");
        // The site's closing slash is not doubled. The unknown board takes the chat label in the
        // subtitle, and the picture is the first image's address.
        QCOMPARE(d.url, QString("https://store.example/?p=42"));
        QCOMPARE(d.subtitle, QString("阿泽 · 灌水闲聊"));
        QCOMPARE(d.image, QString("https://i.example/1.png"));
        QCOMPARE(d.id, qint64(42));
        QCOMPARE(d.label, QString("帖子"));
        QVERIFY(d.kind == ShareKind::Topic);
    }

    // Tap, tap, and the answers arrive out of order: only the latest tap's answer counts;
    // when the latest fails, the state from before it comes back.
    void likeRace() {
        // Each tap changes the topic at once and returns a record of itself, which later tells its
        // answer apart from those of other taps. The answer to the first tap comes after a second
        // one was made, so it is refused and the count stays 4, not 5.
        topic::LikeTracker likes;
        QJsonObject t = obj("{'liked': false, 'likes': 4}");
        const topic::LikeTap first = likes.tap(t);
        QCOMPARE(t, obj("{'liked': true, 'likes': 5}"));
        const topic::LikeTap second = likes.tap(t);
        QCOMPARE(t, obj("{'liked': false, 'likes': 4}"));
        QVERIFY(likes.answered(second, t, obj("{'liked': false, 'likes': 4}")));
        QVERIFY(!likes.answered(first, t, obj("{'liked': true, 'likes': 5}")));
        QCOMPARE(t, obj("{'liked': false, 'likes': 4}"));

        const topic::LikeTap third = likes.tap(t);
        // A failure of an earlier tap must not undo the third one. Just the third's own failure
        // returns the topic to 4 likes.
        QVERIFY(!likes.failed(second, t));
        QCOMPARE(t, obj("{'liked': true, 'likes': 5}"));
        QVERIFY(likes.failed(third, t));
        QCOMPARE(t, obj("{'liked': false, 'likes': 4}"));

        // Missing keys count as not liked with 0 likes, so one tap gives 1.
        QJsonObject none = obj("{}");
        likes.tap(none);
        QCOMPARE(none, obj("{'liked': true, 'likes': 1}"));
    }

    void viewWatch() {
        // The time is passed in as milliseconds, so the case needs no waiting. 1000 to 2900 is
        // 1900 ms, too short. After the break the count starts at 3300: 5200 is again 1900 ms, and
        // 5300 is exactly the 2000 needed.
        topic::ViewWatch w;
        QVERIFY(!w.tick(true, 1000));
        QVERIFY(!w.tick(true, 2900));
        // Half out of view for a moment: the two seconds start again.
        QVERIFY(!w.tick(false, 3000));
        QVERIFY(!w.tick(true, 3300));
        QVERIFY(!w.tick(true, 5200));
        QVERIFY(w.tick(true, 5300));
    }
};

QTEST_MAIN(TestTopicLogic)
#include "test_topic_logic.moc"
