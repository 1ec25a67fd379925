#include "ui/elided_label.h"

#include "support/support.h"

#include <QTest>

#include <memory>

namespace {

// A label that has measured nothing yet.
std::unique_ptr<ElidedLabel> fresh(const QString& text, int maxLines, double px) {
    auto label = std::make_unique<ElidedLabel>(text);
    label->setFontPx(px, 700);
    label->setMaxLines(maxLines);
    label->setLineHeight(1.4);
    return label;
}

// `unit` repeated to at least `units` code units.
QString repeated(const QString& unit, qsizetype units) {
    QString out;
    out.reserve(units + unit.size());
    while (out.size() < units) out += unit;
    return out;
}

constexpr qsizetype kHuge = 5 * 1024 * 1024;
// Far more than any line limit here lets a label show, far less than the huge texts.
constexpr qsizetype kBoundedUnits = 20000;

}  // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // Heights told from the widths measured before are the heights a label that lays the
    // text out anew gives, at every width and in any order.
    void heightsFromKnownWidths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("latin words, two lines") << "VLC media player for every format" << 2;
        QTest::newRow("chinese, four lines") << "什么格式都能播的万能播放器，不装解码器也能看片。一个开源应用"
                                                "的简介，说明它能做什么、适合谁用。"
                                             << 4;
        QTest::newRow("mixed, unlimited") << "开源 LibreOffice 办公套件，打开 Word、Excel、PPT 毫无压力" << 0;
        QTest::newRow("paragraphs, three lines") << "第一行\n\n第三段比较长，会折成好几行才放得下" << 3;
        QTest::newRow("one line") << "一行就一行，宽窄都一样高" << 1;
        QTest::newRow("empty") << "" << 2;
    }
    void heightsFromKnownWidths() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        auto asked = fresh(text, maxLines, 13);
        // Widths asked out of order fill in what is known between them.
        QList<int> order;
        for (int w = 20; w <= 340; w += 37) order << w;
        for (int w = 339; w >= 21; w -= 11) order << w;
        for (int w = 1; w <= 360; ++w) order << w;
        for (int w : order) QCOMPARE(asked->heightForWidth(w), fresh(text, maxLines, 13)->heightForWidth(w));
    }

    // A label given megabytes lays out only a start of them, and shows what the same text
    // shows when it is short enough to be laid out whole (but still longer than the lines).
    void hugeTextsShowTheirStart_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::newRow("chinese, three lines") << "开源的"
                                              << "能播几乎所有格式的播放器，" << 3 << 260;
        QTest::newRow("latin words, two lines") << "VLC "
                                                << "media player for every format " << 2 << 300;
        QTest::newRow("one word, one line") << ""
                                            << "x" << 1 << 200;
        QTest::newRow("one word, four lines") << ""
                                              << "w" << 4 << 180;
        QTest::newRow("paragraphs, three lines") << "第一行\n\n"
                                                 << "第三段很长，" << 3 << 150;
        QTest::newRow("marks and emoji, two lines") << ""
                                                    << "字\u0301👍🏽 " << 2 << 240;
    }
    void hugeTextsShowTheirStart() {
        QFETCH(QString, head);
        QFETCH(QString, unit);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        const QString huge = head + repeated(unit, kHuge);
        // The shortest start that still runs three lines past the limit when shown whole.
        auto probe = fresh(QString(), 0, 13);
        qsizetype units = head.size();
        do {
            units += unit.size();
            probe->setText(huge.left(units));
        } while (probe->heightForWidth(width) <
                 fresh(repeated("x\n", 2 * maxLines + 5), 0, 13)->heightForWidth(1));
        auto whole = fresh(huge.left(units), maxLines, 13);
        auto big = fresh(huge, maxLines, 13);
        for (auto* label : {whole.get(), big.get()}) {
            label->sizeHint();
            label->resize(width, label->heightForWidth(width));
            label->grab();
        }
        QVERIFY2(whole->longestLaidOut() >= units - head.size(), "the reference is laid out whole");
        QCOMPARE(big->shownLines(), whole->shownLines());
        QCOMPARE(big->isElided(), whole->isElided());
        QCOMPARE(big->heightForWidth(width), whole->heightForWidth(width));
        if (maxLines > 1) QCOMPARE(big->sizeHint(), whole->sizeHint());
        if (whole->isElided()) QVERIFY(big->shownLines().constLast().endsWith(QChar(0x2026)));
        QVERIFY2(big->longestLaidOut() < kBoundedUnits, qPrintable(QString::number(big->longestLaidOut())));
        // Other widths, asked again and again as in a slide, stay as bounded.
        for (int round = 0; round < 3; ++round)
            for (int w = width / 2; w <= width * 2; w += 17) big->heightForWidth(w);
        QVERIFY(big->longestLaidOut() < kBoundedUnits);
    }

    // Without a line limit a label shows a long page of text at most, cut with an ellipsis
    // at a grapheme boundary; shorter texts show whole.
    void unlimitedLabelsAreCapped() {
        const qsizetype cap = ElidedLabel::kUnlimitedUnits;
        // The cap falls inside a surrogate pair.
        const QString text = repeated(QStringLiteral("评"), cap - 1) + repeated(QStringLiteral("😀"), kHuge);
        auto label = fresh(text, 0, 13);
        label->resize(400, label->heightForWidth(400));
        const QString shown = label->shownLines().join(QString());
        QVERIFY(label->isElided());
        QCOMPARE(shown, text.left(cap - 1) + QChar(0x2026));
        QVERIFY(label->longestLaidOut() <= cap + 1);
        const QString page = repeated(QStringLiteral("一段正常长度的文字。"), 3000).left(cap);
        auto whole = fresh(page, 0, 13);
        whole->resize(400, whole->heightForWidth(400));
        QVERIFY(!whole->isElided());
        QCOMPARE(whole->shownLines().join(QString()), page);
    }

    // A part that draws one line itself elides and measures as with the whole text, for short
    // texts and for texts far longer than the line.
    void singleLinesMatchTheWholeText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "C++";
        QTest::newRow("chinese") << "远程协助工具";
        QTest::newRow("long words") << repeated("TypeScript and Rust ", 20000);
        QTest::newRow("long chinese") << repeated("远程协助，", 20000);
        QTest::newRow("one long word") << repeated("l", 20000);
        QTest::newRow("emoji") << repeated("👨‍👩‍👧", 20000);
    }
    void singleLinesMatchTheWholeText() {
        QFETCH(QString, text);
        const QFont font = ui::font(12, 800);
        const QFontMetrics fm(font);
        const QFontMetricsF fmf(font);
        for (int w : {0, 8, 40, 120, 333, 900})
            QCOMPARE(ui::elideLine(fm, text, w), fm.elidedText(text, Qt::ElideRight, w));
        if (text.size() < 4096) QCOMPARE(ui::lineHint(fmf, text), fmf.horizontalAdvance(text));
        QVERIFY(ui::lineHint(fmf, text + repeated(text, kHuge)) <= 8192);
    }

    // A file name wraps after its separators, never inside a part, and shows no marks.
    void fileNameBreaksAtItsParts() {
        const QString name = "BrivaneSetup-2.3.0-windows_x64.msixbundle";
        auto label = fresh(name, 2, 14);
        label->setBreakAfter(".-_");
        const QFontMetricsF fm(label->font());
        for (int w = int(fm.horizontalAdvance("BrivaneSetup-")) + 2; w < fm.horizontalAdvance(name); w += 7) {
            label->resize(w, label->heightForWidth(w));
            const QStringList lines = label->shownLines();
            QString joined;
            for (const QString& line : lines) {
                QVERIFY(!line.contains(QChar(0x200B)));
                joined += line;
                // A line that is neither cut nor the last ends with a separator.
                if (line.endsWith(QChar(0x2026)) || joined == name) continue;
                QVERIFY2(QString(".-_").contains(line.back()),
                         qPrintable(QString("%1 at %2").arg(line).arg(w)));
                QVERIFY(name.startsWith(joined));
            }
        }
    }

    // What was learned goes with the text, the size and the line limit.
    void changesForget() {
        auto label = fresh("一段不长不短的文字，窄的时候会折行", 3, 13);
        for (int w = 40; w <= 300; w += 20) label->heightForWidth(w);
        const int narrow = label->heightForWidth(60);
        label->setText("短");
        QCOMPARE(label->heightForWidth(60), fresh("短", 3, 13)->heightForWidth(60));
        label->setText("一段不长不短的文字，窄的时候会折行");
        QCOMPARE(label->heightForWidth(60), narrow);
        label->setMaxLines(1);
        QCOMPARE(label->heightForWidth(60),
                 fresh("一段不长不短的文字，窄的时候会折行", 1, 13)->heightForWidth(60));
        label->setMaxLines(3);
        label->setFontPx(20, 700);
        auto big = fresh("一段不长不短的文字，窄的时候会折行", 3, 20);
        QCOMPARE(label->heightForWidth(60), big->heightForWidth(60));
        QCOMPARE(label->heightForWidth(140), big->heightForWidth(140));
    }
};

QTEST_MAIN(TestElidedLabel)
#include "test_elided_label.moc"
