/*
 * Checks that openLegal() opens the document its flag asks for, that Back returns to the page it
 * came from, and that the text can be selected and copied but not changed. Each test opens the
 * document from a fresh Host and polls the navigator's depth before using the top page. The
 * expected titles and headings are spelled out here, so changing them in a document means changing
 * them here too.
 */
#include "about/legal.h"

#include "core/theme.h"
#include "core/time_scale.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

namespace {

// A navigator with a first page to open the documents from.
struct Host : bvtest::Pane {
    Host() : bvtest::Pane({720, 640}) {}
};

}  // namespace

class TestLegal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0.02);
    }

    // true stands for the agreement and false for the privacy policy. The headings are listed in
    // document order, which the search in titleByFlag() depends on.
    void titleByFlag_data() {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("agreement") << true << QStringLiteral("用户协议")
                                   << QStringList{"一、账号", "二、内容与行为规范", "三、免责声明",
                                                  "四、会员与支持", "五、协议变更"};
        QTest::newRow("privacy") << false << QStringLiteral("隐私政策")
                                 << QStringList{"一、我们收集的信息", "二、信息的使用", "三、第三方服务",
                                                "四、权限说明",       "五、你的权利",   "六、信息存储与安全",
                                                "七、未成年人",       "八、联系我们"};
    }
    void titleByFlag() {
        QFETCH(bool, terms);
        QFETCH(QString, title);
        QFETCH(QStringList, headings);
        Host h;
        openLegal(h.root, terms);
        QTRY_COMPARE(h.nav->depth(), 2);
        auto* page = qobject_cast<LegalPage*>(h.nav->top());
        // The cast gives null for another kind of page; stopping here keeps the next lines from
        // using it.
        QVERIFY(page);
        QCOMPARE(page->terms(), terms);
        QCOMPARE(page->topBar()->titleLabel()->text(), title);
        QVERIFY(page->topBar()->backButton());
        // The headings in their order, each a paragraph of its own.
        const QString text = page->textView()->toPlainText();
        QCOMPARE(text, LegalPage::document(terms));
        QVERIFY(text.contains("「Brivane开源集」"));
        qsizetype at = 0;
        for (const QString& heading : headings) {
            // The newlines on both sides keep a heading from matching inside a sentence. The
            // search starts at the last hit, so a missing or misplaced heading gives -1 and fails
            // the check.
            const qsizetype found = text.indexOf("\n" + heading + "\n", at);
            QVERIFY2(found > at, qPrintable(heading));
            at = found;
        }
        QVERIFY(!text.startsWith('\n') && !text.endsWith('\n'));
        // Back returns to where it was opened.
        QTest::mouseClick(page->topBar()->backButton(), Qt::LeftButton, {},
                          page->topBar()->backButton()->rect().center());
        QTRY_COMPARE(h.nav->depth(), 1);
        QCOMPARE(h.nav->top(), h.root);
    }

    void selectableNotEditable() {
        Host h;
        openLegal(h.root, false);
        QTRY_COMPARE(h.nav->depth(), 2);
        auto* page = qobject_cast<LegalPage*>(h.nav->top());
        QTextEdit* text = page->textView();
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(text->contextMenuPolicy(), Qt::CustomContextMenu);  // the reduced copy menu
        const QString before = text->toPlainText();
        text->setFocus();
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(text->textCursor().hasSelection());
        // With everything selected, one accepted key would replace the whole text, so the
        // comparison shows that typing and deleting are refused.
        QTest::keyClicks(text, "xyz");
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(text->toPlainText(), before);
        // The selection from Ctrl+A must still stand, as Ctrl+C copies only what is selected.
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), before);
        // The whole text is shown in the page's scroll, not in a box of its own.
        QTRY_VERIFY(text->height() > 800);
        QVERIFY(page->findChild<QScrollArea*>());
    }

    // Pictures of the page for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        for (const char* mode : {"light", "dark"}) {
            ThemeCtl::mode().set(mode);
            ThemeCtl::resolve();
            Host h;
            // Light shows the agreement and dark the privacy policy, so two pictures cover both
            // documents.
            openLegal(h.root, QByteArray(mode) == "light");
            QTRY_COMPARE(h.nav->depth(), 2);
            // A grab during the transition could show the page halfway in.
            QTRY_VERIFY(!h.nav->isAnimating());
            bvtest::saveGrab(&h.window, dir + "/legal_" + mode + ".png");
        }
        // The theme is shared by the process, so light is put back for what runs next.
        ThemeCtl::mode().set("light");
        ThemeCtl::resolve();
    }
};

QTEST_MAIN(TestLegal)
#include "test_legal.moc"
