/*
 * Checks how qs turns a list of key and value pairs into a query string, from the leading question
 * mark to the percent encoding. One table feeds a single comparison. Pairs are written in the
 * order given, and those with an empty value are dropped.
 */
#include "core/qs.h"

#include <QTest>

// A column of this type needs it registered as a metatype, and that must happen before addColumn
// and QFETCH use it.
Q_DECLARE_METATYPE(QueryPairs)

class TestQs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void build_data() {
        QTest::addColumn<QueryPairs>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QueryPairs{{"q", "a b"}, {"page", "2"}, {"sort", ""}} << "?q=a+b&page=2";
        // With nothing left to write, the question mark goes too.
        QTest::newRow("nothing") << QueryPairs{} << "";
        QTest::newRow("all values empty") << QueryPairs{{"q", ""}, {"sort", QString()}} << "";
        QTest::newRow("empty first: no leading &") << QueryPairs{{"sort", ""}, {"page", "1"}} << "?page=1";
        // A space becomes "+", so a literal plus must become %2B or it would be read back as a
        // space.
        QTest::newRow("operators") << QueryPairs{{"q", "1+1 = 2"}} << "?q=1%2B1+%3D+2";
        QTest::newRow("unreserved kept") << QueryPairs{{"v", "AZaz09-._~"}} << "?v=AZaz09-._~";
        QTest::newRow("reserved encoded, upper-case hex")
            << QueryPairs{{"v", "&?/#%,:;@!*'()[]"}} << "?v=%26%3F%2F%23%25%2C%3A%3B%40%21%2A%27%28%29%5B%5D";
        QTest::newRow("UTF-8 bytes") << QueryPairs{{"q", "办公 é"}} << "?q=%E5%8A%9E%E5%85%AC+%C3%A9";
        QTest::newRow("surrogate pair") << QueryPairs{{"q", "😀"}} << "?q=%F0%9F%98%80";
        QTest::newRow("control and tab") << QueryPairs{{"q", "a\tb\nc"}} << "?q=a%09b%0Ac";
        // Keys are not encoded, so callers have to pass ones that are already fit for a URL.
        QTest::newRow("key written as given") << QueryPairs{{"a b", "1"}, {"x[]", "2"}} << "?a b=1&x[]=2";
        QTest::newRow("caller's order, not sorted")
            << QueryPairs{{"tax", "apps"}, {"term", "office"}, {"page", "1"}, {"per_page", "20"}}
            << "?tax=apps&term=office&page=1&per_page=20";
        QTest::newRow("repeated key kept") << QueryPairs{{"t", "a"}, {"t", "b"}} << "?t=a&t=b";
        QTest::newRow("space-only value is not empty") << QueryPairs{{"q", " "}} << "?q=+";
    }
    void build() {
        QFETCH(QueryPairs, query);
        QFETCH(QString, expected);
        QCOMPARE(qs(query), expected);
    }
};

QTEST_GUILESS_MAIN(TestQs)
#include "test_qs.moc"
