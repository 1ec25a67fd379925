/*
 * Checks what leaves the app when something is shared: the shortened text, the message, the QR
 * code and the picture of the card. The text and QR functions are called directly; the rest opens
 * a share sheet in a pane and taps its actions, with a fake gallery, a fake share dialog and the
 * real clipboard at the far end. The actions share one object name and are found by position: 0
 * saves the picture, 1 sends it, 2 copies the text, 3 sends the text and 4 forwards. Changing
 * their order in the sheet breaks these tests. A tap on a busy sheet is ignored, so tests wait for
 * it to be free before tapping again.
 */
#include "community/share.h"
#include "community/share_card.h"
#include "community/share_preview.h"
#include "community/share_text.h"

#include "community/forward.h"
#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/save_feedback.h"
#include "ui/sheet.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QtTest>

using bvtest::child;
using bvtest::tap;
using bvtest::Toasts;

namespace {

// The share most sheet tests start from. An empty url gives one without a link.
ShareData appShare(QString url = QStringLiteral("http://site/app/1113")) {
    return ShareData{.title = QStringLiteral("Visual Studio Code"),
                     .text = QStringLiteral("微软出品的代码编辑器。"),
                     .url = std::move(url),
                     .kind = ShareKind::App,
                     .id = 1113,
                     .label = QStringLiteral("应用")};
}

// Opens the sheet the way the app does and picks it from the top of the pane. An earlier sheet has
// to be closed first if the test goes on to look at a second one.
ShareSheet* openSheet(bvtest::Pane& pane, ShareData data) {
    openShare(pane.root, std::move(data));
    return bvtest::topSheet<ShareSheet>(pane.nav);
}

// Joins the labels of the current feedback card with spaces, and gives an empty text when there is
// no card, so a missing card fails the comparison instead of crashing.
QString feedbackText() {
    QWidget* card = currentFeedbackCard();
    if (!card) return {};
    QStringList texts;
    for (auto* l : card->findChildren<ElidedLabel*>()) texts << l->text();
    return texts.join(' ');
}

}  // namespace

class TestShare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        QVERIFY(apitest::initApi());
        // Set once for the class, so it holds for each sheet the tests open.
        ShareSheet::setSettleMsForTests(0);
    }
    void init() { timescale::set(0); }
    void cleanup() {
        // Toasts still on screen or waiting would be recorded by the next test's Toasts and upset
        // its exact list. The queue runs dry before the time scale goes back to 1.
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    // The text is cleaned first, then cut to as many whole sentences as fit in max. If not even
    // one fits, it is cut at a comma that comes late enough, or else at max, and closed with a
    // full stop.
    void fullSentencesTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        const QString a150 = QString(150, QChar(u'字'));
        // The two differ in where the comma stands: after 30 characters it is a good place to cut,
        // after 10 too little text would be left.
        const QString late = QString(30, QChar(u'甲')) + QStringLiteral("，") + QString(100, QChar(u'乙'));
        const QString early = QString(10, QChar(u'甲')) + QStringLiteral("，") + QString(120, QChar(u'乙'));
        // Tags vanish without a trace, while the named entity turns into a space.
        QTest::newRow("tags and entities") << "<p>你好</p>&nbsp;世界" << 110 << "你好 世界";
        QTest::newRow("white space folded") << "  a \n\t b  " << 110 << "a b";
        // A named entity becomes a space whatever it stands for, so the ampersand is lost. A
        // numeric one is left as written.
        QTest::newRow("named entity, numeric kept") << "a&amp;b&#39;c" << 110 << "a b&#39;c";
        // The first sentence has 5 characters and the second 11. Together they make 16, over the
        // limit of 10, so the second is left out as a whole.
        QTest::newRow("whole sentences") << "一二三四。一二三四五六七八九十。" << 10 << "一二三四。";
        // "Hi! Go on?" takes 10 of the 12 characters, spaces included. What follows would go past
        // the limit.
        QTest::newRow("ascii marks") << "Hi! Go on? Yes; no" << 12 << "Hi! Go on?";
        // With the second mark dropped, the two sentences come to 6 characters and fit into 7.
        QTest::newRow("doubled mark dropped") << "甲乙！！丙丁。戊己庚辛壬癸子丑" << 7 << "甲乙！丙丁。";
        // The full stop is added after the cut, so the result has 111 characters, one more than
        // max.
        QTest::newRow("no sentence fits, no comma") << a150 << 110 << QString(110, QChar(u'字')) + "。";
        // The full stop takes the place of the comma.
        QTest::newRow("late comma") << late << 110 << QString(30, QChar(u'甲')) + "。";
        QTest::newRow("early comma ignored") << early << 110 << early.left(110) + "。";
        // The cut never splits a character: an emoji across the limit goes whole.
        QTest::newRow("grapheme") << QString(108, QChar(u'a')) + QStringLiteral("👍🏽") +
                                         QString(20, QChar(u'b'))
                                  << 110 << QString(108, QChar(u'a')) + "。";
    }
    void fullSentencesTable() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(fullSentences(text, max), expected);
    }

    // The verb before the link follows the label: a topic is viewed, the other three are
    // downloaded. The kind is left at its default in these rows, so it can't be what decides.
    void shareText_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("topic") << "帖子"
                               << "http://s/t/1"
                               << "【标题】正文\n查看：http://s/t/1\n—— 来自「Brivane开源集」";
        QTest::newRow("app") << "应用"
                             << "http://s/a/1"
                             << "【标题】正文\n下载：http://s/a/1\n—— 来自「Brivane开源集」";
        QTest::newRow("article") << "文章"
                                 << "u"
                                 << "【标题】正文\n下载：u\n—— 来自「Brivane开源集」";
        // Without a link the line stays, with nothing after the colon.
        QTest::newRow("repo, no link") << "项目"
                                       << ""
                                       << "【标题】正文\n下载：\n—— 来自「Brivane开源集」";
    }
    void shareText() {
        QFETCH(QString, label);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(sharePlainText(ShareData{.title = "标题", .text = "正文", .url = url, .label = label}),
                 expected);
    }

    // Articles and repos share one hint.
    void scanHints() {
        QCOMPARE(shareScanHint(ShareKind::App), QStringLiteral("扫码查看应用详情"));
        QCOMPARE(shareScanHint(ShareKind::Topic), QStringLiteral("扫码查看完整帖子"));
        QCOMPARE(shareScanHint(ShareKind::Article), QStringLiteral("扫码查看项目详情"));
        QCOMPARE(shareScanHint(ShareKind::Repo), QStringLiteral("扫码查看项目详情"));
    }

    // The smallest symbol that fits, with the finder pattern in the corner; empty text
    // still gives a symbol.
    void qrCode() {
        // A QR symbol has 17 + 4 × version modules on a side, so 21 is version 1, the smallest
        // there is.
        const auto empty = qrModules("");
        QCOMPARE(empty.size(), 21);
        // 41 bytes. Version 2 at level L holds 32 bytes and version 3 holds 53, hence 17 + 4 × 3 =
        // 29.
        const auto link = qrModules("http://127.0.0.1:8787/gh/microsoft/vscode");
        QCOMPARE(link.size(), 29);  // version 3 at level L
        // Walks the dark outer ring of the top left finder pattern, which is 7 modules wide. 28 is
        // the last index, so the other two checks follow the top edge of the right pattern and the
        // bottom edge of the lower one.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(link[0][i] && link[6][i] && link[i][0] && link[i][6]);
            QVERIFY(link[0][28 - i] && link[28][i]);
        }
        // Inside the ring comes a light one, then a dark core from 2 to 4.
        QVERIFY(!link[1][1] && link[2][2] && link[4][4]);
        // The size goes by bytes, not characters. Version 7 at level L ends at 154 bytes, so 180
        // need version 8: 17 + 4 × 8 = 49.
        QCOMPARE(qrModules(QString(60, QChar(u'中'))).size(), 49);  // 180 bytes of UTF-8: version 8
    }

    void sheetLayout() {
        bvtest::Pane pane;
        ShareSheet* sheet = openSheet(pane, appShare());
        QVERIFY(sheet);
        QCOMPARE(child<ElidedLabel>(sheet, "shareTitle")->text(), QStringLiteral("分享 Visual Studio Code"));
        QCOMPARE(sheet->findChildren<QWidget*>("shareAction").size(), 5);
        QVERIFY(child(sheet, "shareCopyLink"));
        QCOMPARE(child<ElidedLabel>(sheet->card(), "shareScanHint")->text(),
                 QStringLiteral("扫码查看应用详情"));
        QCOMPARE(child<ElidedLabel>(sheet->card(), "shareCardLabel")->text(), QStringLiteral("应用"));
        QCOMPARE(sheet->card()->width(), ShareCard::kWidth);
        // Closed so that openSheet() finds the second sheet on top and not this one.
        closeSheet(sheet);
        // Without a link: no copy button, and a QR code all the same.
        ShareSheet* bare = openSheet(pane, appShare(""));
        QVERIFY(!child(bare, "shareCopyLink"));
        // The card keeps its QR view and shows the 21-module symbol of an empty text.
        QCOMPARE(child<QrView>(bare->card(), "shareQr")->modules().size(), 21);
    }

    // A card with a picture is taller than a low pane leaves room for: its preview shrinks
    // so the five actions stay in view without scrolling, while the picture keeps its size;
    // the confirmation of a copy leaves the sheet's title readable.
    void fitsThePane_data() {
        // The pane is what a window leaves free: 220 less in width and 40 less in height, as in
        // 1000 x 680 giving 780 x 640.
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("1000 x 680 window") << QSize(780, 640) << true;
        QTest::newRow("1180 x 760 window") << QSize(960, 720) << true;
        QTest::newRow("1600 x 1000 window") << QSize(1380, 960) << false;
    }
    void fitsThePane() {
        QFETCH(QSize, pane);
        QFETCH(bool, shrinks);
        bvtest::Pane host(pane);
        ShareData data = appShare();
        data.text = QStringLiteral(
            "微软出品的代码编辑器，轻量又强大，插件多到数不过来。写代码、看日志、改配置都顺手。");
        data.image = QStringLiteral("http://127.0.0.1:9/shot.png");
        ShareSheet* sheet = openSheet(host, data);
        QVERIFY(sheet);
        SheetPage* page = sheetOf(sheet);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("sheetScroll"));
        // A range of 0 means the content fits without scrolling. The layout may take a few passes
        // to get there, so the check is repeated.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() == 0);
        QCOMPARE(sheet->preview()->scale() < 1, shrinks);
        const QRect panel = page->panel()->geometry();
        for (QWidget* action : sheet->findChildren<QWidget*>("shareAction")) {
            // Moved into the page's coordinates to compare it with the panel. On failure the
            // message gives the bottom edge, which tells how far an action sticks out.
            const QRect at(action->mapTo(page, QPoint(0, 0)), action->size());
            QVERIFY2(panel.contains(at), qPrintable(QString::number(at.bottom())));
        }
        // The picture is made at full size whatever the scale of the preview, so it is 900 wide in
        // the shrunk rows as well.
        const std::optional<QString> path = QCoro::waitFor(sheet->png());
        QVERIFY(path);
        QCOMPARE(QImage(*path).width(), 900);

        tap(child(sheet, "shareCopyLink"));
        QWidget* card = currentFeedbackCard();
        QVERIFY(card);
        auto* body = card->findChild<QWidget*>(QStringLiteral("saveFeedbackBody"));
        auto* title = child<ElidedLabel>(sheet, "shareTitle");
        // Both rectangles are taken in global coordinates, so they can be compared whichever
        // parents the two widgets have.
        const QRect titleAt(title->mapToGlobal(QPoint(0, 0)), title->size());
        QTRY_VERIFY(body->isVisible());
        const QRect bodyAt(body->mapToGlobal(QPoint(0, 0)), body->size());
        QVERIFY2(!bodyAt.intersects(titleAt),
                 qPrintable(QStringLiteral("%1 %2").arg(bodyAt.bottom()).arg(titleAt.top())));
    }

    // The picture is the card at pixel ratio 3 in the user's own folder, gone with the sheet.
    void pictureIsNineHundredWide() {
        bvtest::Pane pane;
        ShareSheet* sheet = openSheet(pane, appShare());
        const std::optional<QString> path = QCoro::waitFor(sheet->png());
        QVERIFY(path);
        const QImage image(*path);
        // 900 pixels at ratio 3 make a card 300 wide; the height has to follow by the same factor,
        // or the picture would be cut or stretched.
        QCOMPARE(image.width(), 900);
        QCOMPARE(image.height(), sheet->card()->height() * 3);
        QVERIFY(path->startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
        // The folder may be readable by neither the group nor others: masked with those two bits,
        // its permissions must come out empty.
        QCOMPARE(QFileInfo(QFileInfo(*path).absolutePath()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        closeSheet(sheet);
        // The path is a copy, so it can still be checked once the sheet is gone. Closing takes a
        // moment, hence the repeated check.
        QTRY_VERIFY(!QFileInfo::exists(*path));
    }

    // A second tap while the first picture is saved is ignored.
    void saveOnce() {
        bvtest::FakeGallerySaver gallery;
        bvtest::Pane pane;
        ShareSheet* sheet = openSheet(pane, appShare());
        QWidget* save = sheet->findChildren<QWidget*>("shareAction").at(0);
        tap(save);
        // The sheet is busy as soon as the tap returns. That state is what makes the second tap do
        // nothing.
        QVERIFY(sheet->busy());
        tap(save);
        QTRY_VERIFY(!sheet->busy());
        QCOMPARE(gallery.saved.size(), 1);
        QCOMPARE(QImage::fromData(gallery.saved.first().bytes).width(), 900);
        QVERIFY(gallery.saved.first().fileName.startsWith("bv_share_"));
        QCOMPARE(feedbackText(), QStringLiteral("已保存到图片库 · Brivane开源集"));
        // The failure stays set for later saves. The sheet must be free again after the first one,
        // or this tap would be ignored and the old message would remain.
        gallery.failWith = QStringLiteral("没有存储权限");
        tap(save);
        QTRY_VERIFY(!sheet->busy());
        QTRY_COMPARE(feedbackText(), QStringLiteral("保存失败：没有存储权限"));
    }

    void sendPicture() {
        bvtest::FakeShareDialog dialog;
        bvtest::Pane pane;
        Toasts toasts;
        const ShareData data = appShare();
        ShareSheet* sheet = openSheet(pane, data);
        tap(sheet->findChildren<QWidget*>("shareAction").at(1));
        QTRY_COMPARE(dialog.shared.size(), 1);
        // The message goes along with the picture, and it is the same text the copy action gives.
        QCOMPARE(dialog.shared[0].text, sharePlainText(data));
        QCOMPARE(dialog.shared[0].files.size(), 1);
        QCOMPARE(dialog.shared[0].files[0].mimeType, QStringLiteral("image/png"));
        QCOMPARE(dialog.shared[0].files[0].name, QStringLiteral("brivane-share.png"));
        QCOMPARE(QImage::fromData(dialog.shared[0].contents[0]).width(), 900);
        // The dialog has the files before the sheet is free. Without the wait the next tap could
        // be ignored and no failure would be reported.
        QTRY_VERIFY(!sheet->busy());
        dialog.failWith = QStringLiteral("没有可用的分享方式");
        tap(sheet->findChildren<QWidget*>("shareAction").at(1));
        QTRY_COMPARE(toasts.texts, QStringList({"没有可用的分享方式"}));
        // Text alone: no picture, and nothing is reported.
        dialog.failWith.clear();
        // Compared without waiting: sending text needs no picture, so the dialog is called during
        // the tap.
        tap(sheet->findChildren<QWidget*>("shareAction").at(3));
        QCOMPARE(dialog.shared.last().files.size(), 0);
        QCOMPARE(dialog.shared.last().text, sharePlainText(data));
    }

    void copies() {
        bvtest::Pane pane;
        Toasts toasts;
        const ShareData data = appShare();
        ShareSheet* sheet = openSheet(pane, data);
        tap(child(sheet, "shareCopyLink"));
        QCOMPARE(QGuiApplication::clipboard()->text(), data.url);
        // Copying the link reports on a feedback card, copying the text by a toast. The exact list
        // at the end also shows that the link added no toast.
        QCOMPARE(feedbackText(), QStringLiteral("链接已复制"));
        tap(sheet->findChildren<QWidget*>("shareAction").at(2));
        QCOMPARE(QGuiApplication::clipboard()->text(), sharePlainText(data));
        QTRY_COMPARE(toasts.texts, QStringList({"文字已复制，粘贴给好友吧"}));
    }

    // Forwarding closes the share sheet and asks for sign-in on the screen that opened it.
    void forwardLeavesTheSheet() {
        // Signed out first, so that forwarding has to ask for sign-in.
        QCoro::waitFor(Api::I().setAuth(QJsonValue()));
        bvtest::Pane pane;
        ShareSheet* sheet = openSheet(pane, appShare());
        // Becomes null when the sheet is deleted, where a plain pointer would be left dangling and
        // could not tell.
        QPointer<ShareSheet> gone(sheet);
        tap(sheet->findChildren<QWidget*>("shareAction").at(4));
        QTRY_VERIFY(!gone);
        QTRY_VERIFY(bvtest::topSheet(pane.nav));
        // Some sheet is on top by now, and it must be another kind than the share sheet. Once it
        // is closed, the screen that opened the share is on top again.
        QVERIFY(!bvtest::topSheet<ShareSheet>(pane.nav));
        closeSheet(bvtest::topSheet(pane.nav));
        QTRY_COMPARE(pane.nav->top(), pane.root);
    }
};

QTEST_MAIN(TestShare)
#include "test_share.moc"
