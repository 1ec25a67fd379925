/*
 * Checks how AI replies are cleaned, searched for GitHub repositories and turned into styled lines
 * and rich text, and how the prompt about a project is put together. For the table-driven tests Qt
 * Test runs the _data method first and then the test once per row, and the QFETCH names must match
 * the columns. Small helpers flatten results into strings or key lists, so a row holds its whole
 * expectation in one value. The tests share no state and do not depend on their order.
 */
#include "detail/ai_prompt.h"
#include "detail/ai_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// Text that is malformed or not a JSON array gives an empty array, which a row would take for
// "nothing from the server".
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList repoKeys(const QJsonArray& repos) {
    QStringList out;
    // An entry without a text "repo" adds an empty string instead of vanishing, so a malformed
    // result still shows in the comparison.
    for (const QJsonValue& v : repos) out << v.toObject().value("repo").toString();
    return out;
}

// "b:" before heavy pieces, "a:" before links.
QString spans(const QList<ai::MdLine>& lines) {
    // Lines are joined with a bar, so a blank line reads as nothing between two bars. No lines at
    // all and a single empty line both give an empty string.
    QStringList out;
    for (const ai::MdLine& line : lines) {
        QString l;
        for (const ai::MdSpan& s : line) {
            // The link test comes first, so a link in heavy text is marked "a:" and its weight
            // does not show.
            const QString mark = s.kind == ai::MdSpan::Link ? "a:" : s.heavy ? "b:" : "";
            l += "[" + mark + s.text + "]";
        }
        out << l;
    }
    return out.join('|');
}

}  // namespace

class TestAiText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanAiReply_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("cleaned");
        // Rows compare with the constant, so the hint can be reworded without touching them. The
        // hint replaces the whole reply: "好的 <tool_calls> [...]" loses its opening words too.
        const QString hint = ai::kGarbledReplyHint;
        QTest::newRow("trimmed") << QJsonValue("  推荐 OBS。\n ") << "推荐 OBS。";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        // A number is kept as its text, unlike null and absent replies, which become empty.
        QTest::newRow("number") << QJsonValue(5) << "5";
        QTest::newRow("tool_calls") << QJsonValue("好的 <tool_calls> [...]") << hint;
        QTest::newRow("Tool Call") << QJsonValue("Tool Call: search") << hint;
        QTest::newRow("tool-call") << QJsonValue("x tool-call y") << hint;
        QTest::newRow("toolcalls") << QJsonValue("TOOLCALLS") << hint;
        QTest::newRow("DSML any case") << QJsonValue("<｜dsml｜invoke>") << hint;
        // The word "tools" without "call" is ordinary prose and must not bring up the hint.
        QTest::newRow("tools alone") << QJsonValue("这些工具 tools 很好用") << "这些工具 tools 很好用";
    }
    void cleanAiReply() {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, cleaned);
        QCOMPARE(ai::cleanAiReply(reply), cleaned);
    }

    void reposWithReplyLinks_data() {
        QTest::addColumn<QJsonArray>("apps");
        QTest::addColumn<QJsonArray>("repos");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        const QJsonArray none;
        // The first link has no second path part and is skipped. The second loses its .git, and
        // the third equals it apart from case, so one key remains, in the spelling met first.
        QTest::newRow("trending, .git and a case twin")
            << none << none
            << "看 https://github.com/trending 和 https://github.com/obsproject/obs-studio.git ，"
               "还有 https://GitHub.com/ObsProject/OBS-Studio 。"
            << QStringList{"obsproject/obs-studio"};
        QTest::newRow("six from the server add none")
            << none
            << arr(R"([{"repo":"a/1"},{"repo":"a/2"},{"repo":"a/3"},{"repo":"a/4"},{"repo":"a/5"},{"repo":"a/6"}])")
            << "https://github.com/b/x https://github.com/b/y"
            << QStringList{"a/1", "a/2", "a/3", "a/4", "a/5", "a/6"};
        // Links only fill the list up to six: four server entries leave room for b/x and b/y, and
        // b/z is dropped.
        QTest::newRow("four from the server add two")
            << none << arr(R"([{"repo":"a/1"},{"repo":"a/2"},{"repo":"a/3"},{"repo":"a/4"}])")
            << "https://github.com/b/x https://github.com/b/y https://github.com/b/z"
            << QStringList{"a/1", "a/2", "a/3", "a/4", "b/x", "b/y"};
        // A name that runs straight into other letters is refused, not cut back to "a/b", since
        // its real end is unknown.
        QTest::newRow("chinese character right after")
            << none << none << "https://github.com/a/b项目" << QStringList{};
        // Each link ends at a different character, and a deeper path such as /tree/main is
        // ignored. Six links already fill the limit, so a further ending added to this row would
        // not be seen.
        QTest::newRow("endings")
            << none << none
            << "(https://github.com/o/p1) [https://github.com/o/p2] <https://github.com/o/p3>"
               "https://github.com/o/p4。https://github.com/o/p5？https://github.com/o/p6/tree/main"
            << QStringList{"o/p1", "o/p2", "o/p3", "o/p4", "o/p5", "o/p6"};
        // The seventh link, q7, falls to the limit of six; it is there to put the full-width colon
        // right after q6.
        QTest::newRow("more endings")
            << none << none
            << "https://www.github.com/o/q1?tab=readme https://github.com/o/q2#a "
               "https://github.com/o/q3！https://github.com/o/q4，https://github.com/o/q5；"
               "https://github.com/o/q6：https://github.com/o/q7"
            << QStringList{"o/q1", "o/q2", "o/q3", "o/q4", "o/q5", "o/q6"};
        // Repositories of the apps are left out of the result and only keep their links from being
        // added, whatever the case. App entries with a numeric or absent "repo" must do no harm.
        QTest::newRow("named by an app or a server repo")
            << arr(R"([{"repo":"VideoLAN/VLC"},{"repo":5},{"title":"no repo"}])")
            << arr(R"([{"repo":"a/b"}])")
            << "https://github.com/videolan/vlc https://github.com/A/B https://github.com/c/d"
            << QStringList{"a/b", "c/d"};
        // Every link here must be refused: plain http, another host, names that are only dots or
        // empty once .git is cut, the Settings page in any case, and an owner with an underscore.
        QTest::newRow("not repositories") << none << none
                                          << "http://github.com/plain/http https://gitlab.com/o/p "
                                             "https://github.com/o/.. https://github.com/o/. "
                                             "https://github.com/o/.git https://github.com/Settings/profile "
                                             "https://github.com/under_score/x"
                                          << QStringList{};
        QTest::newRow("dots and dashes in names")
            << none << none << "https://github.com/ggml-org/llama.cpp" << QStringList{"ggml-org/llama.cpp"};
    }
    void reposWithReplyLinks() {
        QFETCH(QJsonArray, apps);
        QFETCH(QJsonArray, repos);
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QCOMPARE(repoKeys(ai::reposWithReplyLinks(apps, repos, text)), keys);
    }

    void linkOnlyRepositoryShape() {
        // The .git ending is cut in any case, here from "scrcpy.GIT".
        const QJsonArray out = ai::reposWithReplyLinks({}, {}, "见 https://github.com/Genymobile/scrcpy.GIT");
        QCOMPARE(out.size(), 1);
        // The whole object is compared, so a field added to or dropped from link-only entries
        // fails here.
        const QJsonObject expected{{"repo", "Genymobile/scrcpy"},
                                   {"name", "scrcpy"},
                                   {"owner", "Genymobile"},
                                   {"avatar", "https://github.com/Genymobile.png?size=96"},
                                   {"url", "https://github.com/Genymobile/scrcpy"},
                                   {"linkOnly", true}};
        QCOMPARE(out.first().toObject(), expected);
        // Server repositories are passed on as they are, first.
        const QJsonArray server = arr(R"([{"repo":"x/y","stars":3}])");
        QCOMPARE(ai::reposWithReplyLinks({}, server, "").first(), server.first());
    }

    void mdLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The whole heading is heavy, yet the bold part stays a span of its own.
        QTest::newRow("heading") << "## 推荐 **OBS**"
                                 << "[b:推荐 ][b:OBS]";
        QTest::newRow("four hashes, no blank") << "####标题"
                                               << "[b:标题]";
        // At most four hashes count as the heading mark; the fifth stays as text.
        QTest::newRow("five hashes") << "##### 五"
                                     << "[b:# 五]";
        QTest::newRow("hash inside") << "第 #1 名"
                                     << "[第 #1 名]";
        QTest::newRow("list dash") << "- 第一项"
                                   << "[• 第一项]";
        QTest::newRow("list star indented") << "  * 第二项"
                                            << "[• 第二项]";
        // A dash needs a blank after it to become a bullet, which keeps negative numbers intact.
        QTest::newRow("dash without blank") << "-5 度"
                                            << "[-5 度]";
        // The heading mark is taken off before the list mark is looked for, so both take effect.
        QTest::newRow("heading with list") << "# - 项"
                                           << "[b:• 项]";
        QTest::newRow("bold") << "用 **OBS Studio** 录屏"
                              << "[用 ][b:OBS Studio][ 录屏]";
        QTest::newRow("lone stars") << "a ** b"
                                    << "[a ** b]";
        QTest::newRow("link ends at blank") << "看 https://obsproject.com/download 吧"
                                            << "[看 ][a:https://obsproject.com/download][ 吧]";
        // Both full-width and ASCII brackets end an address and stay outside it as text.
        QTest::newRow("link ends at brackets") << "（https://a.cn/x）和(https://b.cn/y)"
                                               << "[（][a:https://a.cn/x][）和(][a:https://b.cn/y][)]";
        // Unlike in reposWithReplyLinks, "。" does not end the address here, so the words after it
        // become part of the link.
        QTest::newRow("other punctuation stays") << "https://a.cn/x。下一句"
                                                 << "[a:https://a.cn/x。下一句]";
        QTest::newRow("markup is text") << "<b>粗</b> & <a href=x>y</a>"
                                        << "[<b>粗</b> & <a href=x>y</a>]";
        // Four line breaks in a row shrink to two, leaving one blank line, while a single break is
        // kept.
        QTest::newRow("breaks") << "一\n\n\n\n二\n三"
                                << "[一]||[二]|[三]";
        QTest::newRow("crlf") << "一\r\n二"
                              << "[一]|[二]";
        QTest::newRow("empty") << ""
                               << "";
    }
    void mdLines() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(spans(ai::mdLines(text)), shown);
    }

    // The rich text shows exactly the reply's characters, markup included, with the heavy
    // pieces bold and the addresses as anchors.
    void mdRendersEscapedText() {
        QTextDocument doc;
        // The reply holds a literal "&amp;", which must be escaped again to show unchanged, and
        // two blanks that HTML would normally merge. The quotes in the address would end the href
        // attribute if they were not escaped.
        doc.setHtml(ai::md("## 标题 <b>x</b>\n- **粗** &amp; 普通  两格\n见 https://a.cn/p?q=1&r=\"2\""));
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("标题 <b>x</b>\n• 粗 &amp; 普通  两格\n见 https://a.cn/p?q=1&r=\"2\""));
        QStringList heavy, anchors;
        // A block is one paragraph or line, and its fragments are runs of equal format.
        // Neighbouring pieces of the same format may merge, so the heavy text is checked joined
        // rather than piece by piece.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Qt's Bold is 700 on the 1 to 1000 scale, so text that is merely Bold would not
                // count as heavy here.
                if (f.charFormat().fontWeight() >= 800) heavy << f.text();
                if (f.charFormat().isAnchor()) anchors << f.charFormat().anchorHref();
            }
        QVERIFY2(heavy.join("").contains(QStringLiteral("标题 <b>x</b>")), qPrintable(heavy.join('|')));
        QVERIFY(heavy.join("").contains(QStringLiteral("粗")));
        QVERIFY(!heavy.join("").contains(QStringLiteral("普通")));
        // Exactly one anchor is expected, with its address unescaped again, so a link split into
        // two fragments would fail.
        QCOMPARE(anchors, QStringList{"https://a.cn/p?q=1&r=\"2\""});
    }

    void projectPromptGolden() {
        // Tags are removed and runs of blanks and line breaks become one blank, so two paragraphs
        // read "第一段 第二段". A link without an address is skipped, and one whose name is absent or
        // null takes its title instead.
        const QJsonObject app{
            {"title", "  OBS <b>Studio</b> "},
            {"summary", "直播\n\n和   录屏"},
            {"content", "<p>第一段</p><p>第二段</p>"},
            {"repo", "obsproject/obs-studio"},
            {"links", QJsonArray{QJsonObject{{"name", "官网"}, {"url", "https://obsproject.com"}},
                                 QJsonObject{{"title", "教程"}, {"url", " https://obsproject.com/kb "}},
                                 QJsonObject{{"name", "没有地址"}},
                                 QJsonObject{{"name", QJsonValue::Null},
                                             {"title", "论坛"},
                                             {"url", "https://obsproject.com/forum"}}}}};
        // Neighbouring literals join without a break, so only a written \n starts a new line. The
        // full text is compared, and any rewording of the prompt has to be repeated here.
        const QString expected = QStringLiteral(
            "你正在协助用户了解一个真实的开源项目，请始终围绕下面这个项目，不要只凭项目名称猜测。\n\n"
            "项目名称：OBS Studio\n"
            "站内简介：直播 和 录屏\n"
            "站内详情：第一段 第二段\n"
            "GitHub 仓库：https://github.com/obsproject/obs-studio\n"
            "相关链接：官网：https://obsproject.com\n教程：https://obsproject.com/kb\n论坛：https://"
            "obsproject.com/forum\n\n"
            "回答要求：\n"
            "1. 先使用可用的搜索能力核对Brivane站内资料、GitHub 仓库的 README / Releases / "
            "Issues，以及项目官网或教程资料，再回答。\n"
            "2. "
            "明确区分项目官方信息、第三方教程和你的推断；查不到或无法确认的内容直接说不知道，禁止编造功能、步"
            "骤、版本或下载地址。\n"
            "3. 给普通用户可执行的具体步骤；涉及不同系统或版本时先询问用户环境。\n"
            "4. 保持这个项目上下文，允许用户继续追问；信息不足时主动问一个必要问题，形成真实的多轮交互。\n\n"
            "用户当前需求：教我用");
        // With an empty release the repository address is built from the app's "repo".
        QCOMPARE(projectAiPrompt(app, {}, QStringLiteral("教我用")), expected);
    }

    void projectPromptFields_data() {
        QTest::addColumn<QJsonObject>("app");
        QTest::addColumn<QJsonObject>("release");
        QTest::addColumn<QString>("line");  // a line the prompt holds
        // The text is one character over the limit. The row wraps it in tags, which must not
        // count: 1401 characters are cut to 1400 and "…" is added after them.
        const QString long1401 = QString(1400, QChar(u'长')) + "尾";
        QTest::newRow("details cut at 1400")
            << QJsonObject{{"content", "<i>" + long1401 + "</i>"}} << QJsonObject()
            << "站内详情：" + QString(1400, QChar(u'长')) + "…";
        QTest::newRow("exactly 1400 stays") << QJsonObject{{"content", QString(1400, QChar(u'长'))}}
                                            << QJsonObject() << "站内详情：" + QString(1400, QChar(u'长'));
        // Absent fields read "暂无", so the prompt keeps all its labels.
        QTest::newRow("empty pieces read none")
            << QJsonObject{{"title", "T"}} << QJsonObject()
            << "站内简介：暂无\n站内详情：暂无\nGitHub 仓库：暂无\n相关链接：暂无";
        QTest::newRow("release address first")
            << QJsonObject{{"repo", "a/b"}} << QJsonObject{{"url", "https://gitee.com/a/b"}}
            << "GitHub 仓库：https://gitee.com/a/b";
        // A release address that is present but empty still wins over the app's "repo", giving
        // "暂无" instead of a GitHub link.
        QTest::newRow("empty release address")
            << QJsonObject{{"repo", "a/b"}} << QJsonObject{{"url", ""}} << "GitHub 仓库：暂无";
        QTest::newRow("title cut at 100") << QJsonObject{{"title", QString(101, 'x')}} << QJsonObject()
                                          << "项目名称：" + QString(100, 'x') + "…";
        QJsonArray seven;
        for (int i = 1; i <= 7; ++i)
            seven.append(
                QJsonObject{{"name", QString("L%1").arg(i)}, {"url", QString("https://l%1.cn").arg(i)}});
        // The blank line at the end of the expected text proves that the list stops after L6;
        // without it a seventh link would go unnoticed, as the test only looks for the text
        // somewhere in the prompt.
        QTest::newRow("seven links keep six")
            << QJsonObject{{"links", seven}} << QJsonObject()
            << "相关链接：L1：https://l1.cn\nL2：https://l2.cn\nL3：https://l3.cn\nL4：https://l4.cn\nL5："
               "https://l5.cn\nL6：https://l6.cn\n\n";
    }
    void projectPromptFields() {
        QFETCH(QJsonObject, app);
        QFETCH(QJsonObject, release);
        QFETCH(QString, line);
        const QString prompt = projectAiPrompt(app, release, QStringLiteral("任务"));
        // Only the first 400 characters are printed on failure, since details alone may take 1400.
        QVERIFY2(prompt.contains(line), qPrintable(prompt.left(400)));
        // The user's task must close the prompt, whatever the fields before it hold.
        QVERIFY(prompt.endsWith(QStringLiteral("用户当前需求：任务")));
    }
};

// QTextDocument needs fonts and so a GUI application object, which QTEST_MAIN creates when Qt Gui
// is in use; QTEST_GUILESS_MAIN would not.
QTEST_MAIN(TestAiText)
#include "test_ai_text.moc"
