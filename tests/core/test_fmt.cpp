/*
 * Pins the exact results of the fmt functions for dates, relative times, counts, sizes, short
 * descriptions, colour indexes and cleaned HTML. Most tests are tables: a slot ending in _data
 * supplies the rows, and the slot of the same name runs once per row. initTestCase sets local time
 * to UTC+8 before the tests run, which the expected dates depend on, while relative times are
 * measured from a fixed moment. Counts and sizes go through both the QJsonValue and the QVariant
 * overload, which must agree.
 */
#include "core/fmt.h"
#include "support/support.h"

#include <QJsonValue>
#include <QTest>

#include <ctime>

class TestFmt : public QObject {
    Q_OBJECT

    // A fixed "now" for the relative times.
    const QDateTime _now = QDateTime(QDate(2025, 6, 15), QTime(12, 0, 0), Qt::UTC);

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        // Local time is UTC+8 for the whole run (POSIX form: needs no zone database).
        qputenv("TZ", "CST-8");
        // In the POSIX form the sign counts hours west of Greenwich, so -8 means eight hours east.
        // tzset() makes the C library take up the changed variable and has to run before local
        // times are worked out.
        tzset();
    }

    void parseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // "" = none
        QTest::newRow("space, no zone: UTC") << "2024-03-05 20:00:00"
                                             << "2024-03-05T20:00:00.000Z";
        QTest::newRow("plus eight") << "2024-03-05T20:00:00+08:00"
                                    << "2024-03-05T12:00:00.000Z";
        QTest::newRow("plus eight, no colon") << "2024-03-05T20:00:00+0800"
                                              << "2024-03-05T12:00:00.000Z";
        // The offset is subtracted to reach UTC: 20:00 at -05:30 is 20:00 plus 5:30, which is
        // 01:30 on the next day.
        QTest::newRow("minus half hours") << "2024-03-05T20:00:00-05:30"
                                          << "2024-03-06T01:30:00.000Z";
        QTest::newRow("lower z") << "2024-03-05T20:00:00z"
                                 << "2024-03-05T20:00:00.000Z";
        // Digits beyond milliseconds are cut off: .123456 becomes 123 ms.
        QTest::newRow("fraction") << "2024-03-05T20:00:00.123456Z"
                                  << "2024-03-05T20:00:00.123Z";
        // The fraction is a decimal part and not a count of milliseconds: ",5" is 500 ms, not 5.
        QTest::newRow("comma fraction") << "2024-03-05 20:00:00,5"
                                        << "2024-03-05T20:00:00.500Z";
        QTest::newRow("hours and minutes") << "2024-03-05T20:07"
                                           << "2024-03-05T20:07:00.000Z";
        QTest::newRow("hours only") << "2024-03-05T20"
                                    << "2024-03-05T20:00:00.000Z";
        QTest::newRow("basic format") << "20240305T200000Z"
                                      << "2024-03-05T20:00:00.000Z";
        QTest::newRow("leap day") << "2024-02-29 00:00:00"
                                  << "2024-02-29T00:00:00.000Z";
        // A date without a time is refused rather than read as midnight.
        QTest::newRow("date only") << "2024-03-05"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("none") << QString() << "";
        QTest::newRow("words") << "yesterday"
                               << "";
        // An offset needs its minutes: "+0800" and "+08:00" are accepted, "+08" makes the whole
        // text invalid.
        QTest::newRow("zone hours only") << "2024-03-05T20:00:00+08"
                                         << "";
        // 2023 is not a leap year, so this day does not exist. It must be refused, not rolled over
        // to 1 March.
        QTest::newRow("day 30 of February") << "2023-02-29 10:00:00"
                                            << "";
        QTest::newRow("hour 25") << "2024-03-05T25:00:00"
                                 << "";
        QTest::newRow("minute 60") << "2024-03-05T20:60:00"
                                   << "";
        // The whole text has to match; a valid beginning is not enough.
        QTest::newRow("trailing text") << "2024-03-05T20:00:00Zabc"
                                       << "";
        QTest::newRow("dangling colon") << "2024-03-05T20:Z"
                                        << "";
        QTest::newRow("empty fraction") << "2024-03-05T20:00:00.Z"
                                        << "";
    }
    void parseDate() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto t = fmt::parseDate(text);
        // An empty expectation means that no date may come back. The return matters, because the
        // lines after it read the optional.
        if (utc.isEmpty()) {
            QVERIFY(!t);
            return;
        }
        QVERIFY(t);
        // Converting to UTC first lets inputs with different offsets be compared as the same kind
        // of text.
        QCOMPARE(t->toUTC().toString(Qt::ISODateWithMs), utc);
    }

    // Dates are shown in local time, eight hours ahead of UTC: 20:00 UTC is 04:00 on the following
    // day, while 15:59:59 UTC is 23:59:59 on the same one.
    void dateFmt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("20:00 UTC is the next day at UTC+8") << "2024-03-05 20:00:00"
                                                            << "2024-03-06";
        QTest::newRow("15:59 UTC is still the same day") << "2024-03-05 15:59:59"
                                                         << "2024-03-05";
        QTest::newRow("already +08:00") << "2024-03-05T20:00:00+08:00"
                                        << "2024-03-05";
        // The year is not padded to four digits, but month and day keep two.
        QTest::newRow("year as a plain number") << "0987-01-02T00:00:00+08:00"
                                                << "987-01-02";
        // Text that parseDate refuses is shown as a dash, the same as no text.
        QTest::newRow("date only") << "2024-03-05"
                                   << "—";
        QTest::newRow("none") << QString() << "—";
    }
    void dateFmt() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(fmt::dateFmt(text), expected);
    }

    // Units are cut down, never rounded up: 3599 s is 59 minutes, and one second less than a day
    // is 23 hours.
    void ago_data() {
        QTest::addColumn<qint64>("msAgo");
        QTest::addColumn<QString>("expected");
        const qint64 s = 1000, day = 86400 * s;
        QTest::newRow("now") << qint64(0) << "刚刚";
        QTest::newRow("59.9 s") << 59 * s + 900 << "刚刚";
        QTest::newRow("60 s") << 60 * s << "1 分钟前";
        QTest::newRow("3599 s") << 3599 * s << "59 分钟前";
        QTest::newRow("1 h") << 3600 * s << "1 小时前";
        QTest::newRow("23 h 59 m") << day - s << "23 小时前";
        QTest::newRow("1 day") << day << "1 天前";
        QTest::newRow("29 days") << 29 * day << "29 天前";
        QTest::newRow("30 days") << 30 * day << "1 个月前";
        // A month counts as 30 days and a year as 365. 364 / 30 is 12.1, so "12 months" appears
        // just before the change to one year.
        QTest::newRow("364 days") << 364 * day << "12 个月前";
        QTest::newRow("365 days") << 365 * day << "1 年前";
        // 1000 / 365 is 2.7, which is cut to 2.
        QTest::newRow("1000 days") << 1000 * day << "2 年前";
        // Times ahead of now, such as from a clock that differs, read as "just now" however far
        // off they are.
        QTest::newRow("future") << -3600 * s << "刚刚";
        QTest::newRow("far future") << -400 * day << "刚刚";
    }
    void ago() {
        QFETCH(qint64, msAgo);
        QFETCH(QString, expected);
        // A negative msAgo gives a moment after _now, which is how the rows for the future are
        // made.
        const QDateTime then = _now.addMSecs(-msAgo);
        // The backend's own form: a space, no zone, UTC.
        QCOMPARE(fmt::ago(then.toString("yyyy-MM-dd HH:mm:ss.zzz"), _now), expected);
        // The same instant written with a +08:00 offset must give the same answer as the form
        // without a zone.
        QCOMPARE(fmt::ago(then.toOffsetFromUtc(8 * 3600).toString(Qt::ISODateWithMs), _now), expected);
    }
    void agoOfNoDate() {
        // Without a usable date the result is an empty string, unlike dateFmt, which gives a dash.
        QCOMPARE(fmt::ago("2024-03-05", _now), QString());
        QCOMPARE(fmt::ago(QString(), _now), QString());
        // Without a second argument the real clock is used. The text drops the milliseconds, so
        // the age can come out up to a second too high, far below the 60 s limit.
        QCOMPARE(fmt::ago(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)), QString("刚刚"));
    }

    void numFmt_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("999") << QJsonValue(999) << "999";
        // Below 1000 the fraction is cut, not rounded, so 999.9 does not become 1000.
        QTest::newRow("999.9 truncates") << QJsonValue(999.9) << "999";
        QTest::newRow("1000") << QJsonValue(1000) << "1k";
        // 1250 / 1000 is 1.25, exactly halfway, and goes up to 1.3. 1249 gives 1.249 and so 1.2.
        QTest::newRow("1250 tie away from zero") << QJsonValue(1250) << "1.3k";
        QTest::newRow("1249") << QJsonValue(1249) << "1.2k";
        // 9.999 rounds to 10.0 and the ".0" is dropped. The unit stays k, because it was chosen
        // from the value before rounding.
        QTest::newRow("9999") << QJsonValue(9999) << "10k";
        QTest::newRow("12000") << QJsonValue(12000) << "1.2万";
        QTest::newRow("12500 tie") << QJsonValue(12500) << "1.3万";
        // 99999999 / 10000 is 9999.9999, which rounds to 10000. The larger unit starts at
        // 100000000, so the rounded figure does not move up to it.
        QTest::newRow("99999999: unit before the tenth") << QJsonValue(99999999) << "10000万";
        QTest::newRow("100000000") << QJsonValue(100000000) << "1亿";
        QTest::newRow("150000000") << QJsonValue(150000000) << "1.5亿";
        // 1.25e20 / 1e8 is 1.25e12, written with all its digits and not with an exponent.
        QTest::newRow("huge") << QJsonValue(1.25e20) << "1250000000000亿";
        QTest::newRow("numeric text") << QJsonValue("12345") << "1.2万";
        QTest::newRow("text with blanks") << QJsonValue(" 1500 ") << "1.5k";
        QTest::newRow("not a number") << QJsonValue("abc") << "0";
        // A boolean is not taken as the number 1.
        QTest::newRow("bool") << QJsonValue(true) << "0";
        // Negative numbers get no unit, however large. A fraction is cut toward zero, so -0.5
        // becomes 0 without a minus sign.
        QTest::newRow("negative") << QJsonValue(-2500) << "-2500";
        QTest::newRow("negative fraction") << QJsonValue(-0.5) << "0";
        // A missing value gives a dash, while a value that is there but is no number gives 0.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "—";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "—";
        QTest::newRow("empty text") << QJsonValue("") << "—";
    }
    void numFmt() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(fmt::numFmt(value), expected);
        // toVariant() turns null and undefined into empty variants, so this overload must
        // recognise those as missing too.
        QCOMPARE(fmt::numFmt(value.toVariant()), expected);
    }
    void numFmtOverloads() {
        QCOMPARE(fmt::numFmt(1250), QString("1.3k"));
        QCOMPARE(fmt::numFmt(qint64(150000000)), QString("1.5亿"));
        QCOMPARE(fmt::numFmt(QString("1000")), QString("1k"));
        // A null QString counts as missing, like an empty one.
        QCOMPARE(fmt::numFmt(QString()), QString("—"));
        QCOMPARE(fmt::numFmt(QVariant()), QString("—"));
        QCOMPARE(fmt::numFmt(QVariant(12000)), QString("1.2万"));
    }

    void sizeFmt_data() {
        QTest::addColumn<QJsonValue>("bytes");
        QTest::addColumn<QString>("expected");
        const double mib = 1048576, gib = 1073741824;
        // 1 KB is the lowest result: zero, negative, missing and unreadable sizes end there too.
        // There is no dash as in numFmt.
        QTest::newRow("0") << QJsonValue(0) << "1 KB";
        QTest::newRow("512: half rounds up") << QJsonValue(512) << "1 KB";
        // 2560 / 1024 is exactly 2.5 and rounds up to 3, while 2559 / 1024 is just below the half
        // and gives 2.
        QTest::newRow("2560: 2.5 away from zero") << QJsonValue(2560) << "3 KB";
        QTest::newRow("2559") << QJsonValue(2559) << "2 KB";
        // The next unit starts above the limit, not at it: 1048576 bytes are still 1024 KB and one
        // byte more is 1.0 MB. The same holds at 1 GiB, which shows as 1024.0 MB.
        QTest::newRow("1 MiB") << QJsonValue(mib) << "1024 KB";
        QTest::newRow("1 MiB + 1") << QJsonValue(mib + 1) << "1.0 MB";
        QTest::newRow("1.25 MiB tie") << QJsonValue(1.25 * mib) << "1.3 MB";
        // 1.35 * 1048576 is 1415577.6 bytes. Cutting that to whole bytes first would give
        // 1.3499994 and the text 1.3 MB, so the fraction has to survive until the division.
        QTest::newRow("1.35 MiB") << QJsonValue(1.35 * mib) << "1.4 MB";
        QTest::newRow("exactly 1 GiB") << QJsonValue(gib) << "1024.0 MB";
        QTest::newRow("3 GiB") << QJsonValue(3 * gib) << "3.0 GB";
        QTest::newRow("2.25 GiB tie") << QJsonValue(2.25 * gib) << "2.3 GB";
        QTest::newRow("numeric text") << QJsonValue("2048") << "2 KB";
        QTest::newRow("not a number") << QJsonValue("big") << "1 KB";
        QTest::newRow("negative") << QJsonValue(-5000) << "1 KB";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "1 KB";
    }
    void sizeFmt() {
        QFETCH(QJsonValue, bytes);
        QFETCH(QString, expected);
        QCOMPARE(fmt::sizeFmt(bytes), expected);
        QCOMPARE(fmt::sizeFmt(bytes.toVariant()), expected);
    }

    // Rounding goes by the exact value the double holds; exact halves go away from zero.
    void fixed1_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact tie 0.25") << 0.25 << "0.3";
        QTest::newRow("exact tie 1.25") << 1.25 << "1.3";
        // The nearest double to 0.35 is slightly smaller, so it rounds down. Multiplying by ten
        // first would yield exactly 3.5 and wrongly give 0.4.
        QTest::newRow("0.35 lies below the tie") << 0.35 << "0.3";
        // The nearest double to 0.45 is slightly larger, so this one rounds up.
        QTest::newRow("0.45 lies above the tie") << 0.45 << "0.5";
        QTest::newRow("2.05 lies below the tie") << 2.05 << "2.0";
        QTest::newRow("9.95 lies below the tie") << 9.95 << "9.9";
        QTest::newRow("9.96") << 9.96 << "10.0";
        QTest::newRow("whole") << 1024.0 << "1024.0";
        QTest::newRow("negative tie") << -1.25 << "-1.3";
        // A negative value that rounds to zero loses its minus sign.
        QTest::newRow("small negative") << -0.01 << "0.0";
    }
    void fixed1() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(fmt::fixed1(value), expected);
    }

    // The text is cut at its first sentence mark, which is dropped, and white space runs become
    // one blank. What is still longer than max is cut there and gets an ellipsis, which comes on
    // top of max.
    void oneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        const QString forty = QString(40, u'长');
        QTest::newRow("two sentences") << "第一句话。第二句话。" << 30 << "第一句话";
        // A mark in first place does not end the sentence, since nothing would be left to show.
        QTest::newRow("begins with a mark") << "。开头就是句号 后面" << 30 << "。开头就是句号 后面";
        QTest::newRow("long sentence") << forty << 30 << QString(30, u'长') + "…";
        QTest::newRow("exactly max") << QString(30, u'长') << 30 << QString(30, u'长');
        // The ideographic space U+3000 counts as white space too, and blanks at both ends are
        // removed.
        QTest::newRow("white space runs") << "  a \n\t b\u3000\u3000c  " << 30 << "a b c";
        QTest::newRow("ascii marks") << "Hello world! Bye" << 30 << "Hello world";
        QTest::newRow("question") << "能用吗? 可以" << 30 << "能用吗";
        QTest::newRow("semicolon") << "甲；乙" << 30 << "甲";
        // The blank before the mark survives: ends are trimmed on the whole text, not again after
        // the cut at the mark.
        QTest::newRow("space before the mark stays") << "Fast 。Slow" << 30 << "Fast ";
        // The sentence has exactly 30 characters and ends there, so no ellipsis is added although
        // more text follows. One character further, in the next row, the sentence is too long.
        QTest::newRow("mark right after max") << QString(30, u'长') + "。后" << 30 << QString(30, u'长');
        QTest::newRow("mark one further") << QString(31, u'长') + "。" << 30 << QString(30, u'长') + "…";
        QTest::newRow("space run at max") << QString(30, u'x') + "  \n y" << 30 << QString(30, u'x') + "…";
        // 5 << 20 is over five million characters, of which the first 30 decide the result. The
        // blank in place 30 stays before the ellipsis.
        QTest::newRow("huge text") << QString(29, u'长') + " " + QString(5 << 20, u'长') << 30
                                   << QString(29, u'长') + " …";
        QTest::newRow("none") << QString() << 30 << "";
        // Lengths count UTF-16 units, and the emoji takes two. After 29 letters it would fill
        // places 30 and 31, so it is left out whole; after 28 it fits exactly.
        QTest::newRow("no half surrogate pair")
            << QString(29, u'x') + QString::fromUtf8("😀yy") << 30 << QString(29, u'x') + "…";
        QTest::newRow("whole pair fits") << QString(28, u'x') + QString::fromUtf8("😀yy") << 30
                                         << QString(28, u'x') + QString::fromUtf8("😀…");
    }
    void oneLine() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(fmt::oneLine(text, max), expected);
    }

    // The expected indexes are pinned results: a change to the hash would give existing names
    // other colours. Empty text must work and gives 0.
    void hashColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("a") << "a" << 1;
        QTest::newRow("ab") << "ab" << 3;
        QTest::newRow("OBS Studio") << "OBS Studio" << 4;
        QTest::newRow("七彩虹") << "七彩虹" << 5;
        QTest::newRow("7-Zip") << "7-Zip" << 5;
        QTest::newRow("long, wraps many times") << "开源软件下载站：一个为中文用户准备的应用商店" << 1;
        QTest::newRow("surrogates") << QString(40, u'z') + QString::fromUtf8("😀") << 3;
    }
    void hashColor() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QCOMPARE(fmt::hashColor(text), index);
    }

    // An element goes, tags included, when its whole text is "undefined", "null" or "Read More",
    // apart from blanks and letter case. Longer text that merely begins with one of these is kept.
    void cleanContentHtml_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("undefined span") << "<p>好用</p><span>undefined</span>"
                                        << "<p>好用</p>";
        QTest::newRow("null with blanks") << "a<div class=\"x\">\n null \n</div>b"
                                          << "ab";
        QTest::newRow("capital Read More") << "<p>正文</p><P>READ MORE</P>"
                                           << "<p>正文</p>";
        // The words may sit in a link inside the paragraph; the link and the paragraph both go.
        QTest::newRow("Read More link") << "x<p class=\"more\"> <a href=\"https://e.com\">Read more</a> </p>y"
                                        << "xy";
        QTest::newRow("Read More with words kept") << "<p>Read More about it</p>"
                                                   << "<p>Read More about it</p>";
        QTest::newRow("nullable kept") << "<b>nullable</b>"
                                       << "<b>nullable</b>";
        QTest::newRow("none") << QString() << "";
        // Styles of the page never override the reader's type and palette.
        QTest::newRow("style block") << "<style>p{font-size:90px;color:#fff}</style><p>正文</p>"
                                     << "<p>正文</p>";
        // The closing tag may differ in case and hold a blank before its bracket.
        QTest::newRow("style block with attributes, any case")
            << "a<STYLE type=\"text/css\">\n*{color:red}\n</Style >b"
            << "ab";
        // Without a closing tag the block reaches to the end of the text, so everything after the
        // opening is dropped.
        QTest::newRow("unclosed style block") << "<p>正文</p><style>p{zoom:9}"
                                              << "<p>正文</p>";
        // Declarations are judged one by one and property names match in any case: COLOR goes with
        // its value, while alignment and weight stay.
        QTest::newRow("sizes and colours dropped, the rest kept")
            << "<p style=\"text-align:center; font-size:72px; COLOR: #fff; font-weight:bold\">x</p>"
            << "<p style=\"text-align:center; font-weight:bold\">x</p>";
        // When no declaration is left the style attribute disappears with its leading blank, and
        // the class beside it is untouched.
        QTest::newRow("nothing left: attribute gone")
            << "<span class=\"c\" style='background-color:black;color:black;line-height:40px'>x</span>"
            << "<span class=\"c\">x</span>";
        QTest::newRow("boxes and spacing") << "<div style=\"width:99999px;height:99999px;margin:0 "
                                              "auto;padding:9px;border:1px solid red\">x</div>"
                                           << "<div>x</div>";
        QTest::newRow("unquoted") << "<b style=font-size:40px>x</b>"
                                  << "<b>x</b>";
        // Only attributes inside a tag are changed; the same characters in running text are
        // content.
        QTest::newRow("text that looks like a style kept") << "<p>style=\"color:red\"</p>"
                                                           << "<p>style=\"color:red\"</p>";
        // The attribute name has to match as a whole, so a longer name that ends in "style" is not
        // touched.
        QTest::newRow("data-style attribute kept") << "<p data-style=\"color:red\">x</p>"
                                                   << "<p data-style=\"color:red\">x</p>";
    }
    void cleanContentHtml() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(fmt::cleanContentHtml(html), expected);
    }

    // Megabytes of tag openings that never close are read through once, not once per
    // opening: this ends at once instead of after hours.
    void cleaningUnclosedTagsEnds() {
        // One opening has 18 characters, so the text is 2.7 million long, and its single closing
        // bracket is added at the very end.
        const QString open = QStringLiteral("<p style=color:red").repeated(150000);
        // Just the last opening gets its bracket and loses its style, giving "<p>". Chopping 18
        // characters removes that opening from the expected text; the 149999 before it stay as
        // they are.
        QCOMPARE(fmt::cleanContentHtml(open + "> x"), open.chopped(18) + "<p> x");
    }
};

QTEST_MAIN(TestFmt)
#include "test_fmt.moc"
