#include "core/text_cut.h"
#include "support/support.h"

#include <QTest>
#include <QTextBoundaryFinder>

class TestTextCut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // At every position of a text of every kind of cluster, the cut is the one a finder
    // over the whole text gives.
    void matchesWholeTextFinder() {
        const QString pieces[] = {
            QStringLiteral("开源"),
            QStringLiteral("ab "),
            QStringLiteral("😀"),
            QStringLiteral("e\u0301\u0323"),
            QStringLiteral("👨‍👩‍👧‍👦"),
            QStringLiteral("🇨🇳🇯🇵"),
            QStringLiteral("👍🏽"),
            QStringLiteral("\r\n"),
            QStringLiteral("क्षि"),
        };
        QString text;
        for (int round = 0; round < 12; ++round)
            for (int i = 0; i < int(std::size(pieces)); ++i)
                text += pieces[(i * 5 + round) % std::size(pieces)];
        QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype max = -2; max <= text.size() + 2; ++max) {
            qsizetype expected = std::clamp<qsizetype>(max, 0, text.size());
            whole.setPosition(expected);
            if (!whole.isAtBoundary()) expected = whole.toPreviousBoundary();
            QCOMPARE(textcut::boundaryAtOrBefore(text, max), expected);
            QCOMPARE(textcut::head(text, max), text.left(expected));
        }
    }

    // A cut deep inside a huge text looks only at its neighbourhood and still lands between
    // graphemes: here right before a letter with two combining marks.
    void hugeText() {
        QString text(5 * 1024 * 1024, QChar(u'字'));
        const qsizetype at = 3 * 1024 * 1024;
        text.replace(at, 3, QStringLiteral("e\u0301\u0323"));
        QCOMPARE(textcut::boundaryAtOrBefore(text, at + 2), at);
        QCOMPARE(textcut::boundaryAtOrBefore(text, at + 3), at + 3);
        QCOMPARE(textcut::head(text, 7).size(), 7);
        QCOMPARE(textcut::head(QStringLiteral("短"), 100), QStringLiteral("短"));
        QCOMPARE(textcut::firstGrapheme(QStringLiteral("👨‍👩‍👧‍👦") + text),
                 QStringLiteral("👨‍👩‍👧‍👦"));
        QCOMPARE(textcut::firstGrapheme(QStringLiteral("e\u0301x")), QStringLiteral("e\u0301"));
        QCOMPARE(textcut::firstGrapheme(QString()), QString());
    }
};

QTEST_MAIN(TestTextCut)
#include "test_text_cut.moc"
