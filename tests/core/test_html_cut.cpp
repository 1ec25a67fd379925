/*
 * Runs cutHtml over a table of texts and length limits, counted in UTF-16 units, and compares both
 * the kept start and the flag that tells whether anything was dropped.
 */
#include "core/html_cut.h"

#include <QTest>

class TestHtmlCut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rich text is cut where its reader can take it: never inside a tag or an entity.
    void htmlIsCutBetweenTags_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("<p>正文</p>") << 9 << QStringLiteral("<p>正文</p>") << false;
        QTest::newRow("in the text") << QStringLiteral("<p>开源应用</p>") << 5 << QStringLiteral("<p>开源")
                                     << true;
        QTest::newRow("inside a tag") << QStringLiteral("<p>正文</p><img src=\"a.png\">") << 16
                                      << QStringLiteral("<p>正文</p>") << true;
        // A limit of 6 lands two units into the closing tag, so the cut moves back to 4. The
        // result is a plain start of the input: no closing tag is added for the open b.
        QTest::newRow("inside a closing tag")
            << QStringLiteral("<b>粗</b>后") << 6 << QStringLiteral("<b>粗") << true;
        QTest::newRow("inside an entity") << QStringLiteral("a&nbsp;b") << 4 << QStringLiteral("a") << true;
        QTest::newRow("after an entity")
            << QStringLiteral("a&amp;b") << 6 << QStringLiteral("a&amp;") << true;
        QTest::newRow("a lone ampersand is text")
            << QStringLiteral("a & b c") << 5 << QStringLiteral("a & b") << true;
        // The accent is a code unit of its own, so 4 units would keep a bare e. The whole grapheme
        // goes instead, which leaves just the opening tag.
        QTest::newRow("inside a grapheme")
            << QStringLiteral("<p>e\u0301</p>") << 4 << QStringLiteral("<p>") << true;
    }
    void htmlIsCutBetweenTags() {
        QFETCH(QString, html);
        QFETCH(int, max);
        QFETCH(QString, kept);
        QFETCH(bool, cut);
        const HtmlCut got = cutHtml(html, max);
        QCOMPARE(got.html, kept);
        QCOMPARE(got.cut, cut);
    }
};

QTEST_GUILESS_MAIN(TestHtmlCut)
#include "test_html_cut.moc"
