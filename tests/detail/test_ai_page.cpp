/*
 * Drives the assistant page, its history panel and its result card against a loopback backend, and
 * compares what they show, send and store with fixed expectations. Most tests push an AiPage onto
 * a pane, act on it through taps, keys or text set in its input, and wait with the QTRY macros,
 * because replies, transitions and new rows arrive through the event loop. The conversation store,
 * the toast queue and the image loader are shared by all tests in the process, so init and cleanup
 * put them in order around every run. The exact request counts depend on that fresh start. A few
 * tests skip the page and check static functions or a result card standing alone.
 */
#include "detail/ai_page.h"

#include "catalog/cards.h"
#include "catalog/repo_card.h"
#include "core/image_loader.h"
#include "core/json.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "detail/ai.h"
#include "detail/ai_found.h"
#include "detail/ai_history.h"
#include "detail/ai_state.h"
#include "detail/ai_threads.h"
#include "detail/detail_routes.h"
#include "detail/outside_link.h"
#include "mascot/cat_talk.h"
#include "mascot/mascot.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/html_view.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QNetworkProxy>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

namespace {

using bvtest::obj;
using bvtest::tap;

// A click delivered through the window, so it lands where a real one would.
void clickAt(QWidget* w, QPoint local) {
    // The event goes to the native window, so the point is mapped into its coordinates and Qt
    // picks whichever widget lies there. A widget covering w would get the click instead. The
    // window must have been shown, since windowHandle() is null until a native window exists.
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, local));
}

// Builds a chat answer with all four keys present; a list left out is sent as an empty array, not
// dropped.
QJsonObject reply(const QString& text, QJsonArray apps = {}, QJsonArray repos = {}, QJsonArray steps = {}) {
    return QJsonObject{{"reply", text}, {"apps", apps}, {"repos", repos}, {"steps", steps}};
}

// The assistant pushed on a pane of the given size.
struct Open {
    // Declared before page because the constructor pushes the page onto this pane's navigator. The
    // pane dies with the Open, which is why a test can close a whole page by ending a block.
    bvtest::Pane pane;
    AiPage* page;
    // The options are taken by value and moved on, so a test can write just the fields it cares
    // about in braces.
    explicit Open(AiOptions options, QSize size = {1000, 760}) : pane(size) {
        page = new AiPage(std::move(options));
        pane.nav->push(page, AiPage::transition());
    }
    // Looks widgets up by object name and keeps those not hidden inside the page.
    // isVisibleTo(page) asks about hiding between the widget and the page, so the answer does not
    // depend on whether the window is on screen yet.
    template <class W = QWidget>
    QList<W*> shown(const char* name) const {
        // Delivers events already posted, such as layout requests, so that the search sees their
        // results.
        QCoreApplication::sendPostedEvents();
        QList<W*> out;
        for (W* w : page->findChildren<W*>(QLatin1String(name)))
            if (w->isVisibleTo(page)) out << w;
        return out;
    }
    // The text exactly as typed, untrimmed, with line breaks as \n.
    QString inputText() const { return page->input()->toPlainText(); }
    bool idle() const { return !page->state()->busy(); }
    // At least n messages and no question out.
    bool answered(int n) const { return idle() && page->state()->messages().size() >= n; }
};

// Counts a widget's paints that reach into a box (widget coordinates).
class PaintsInto : public QObject {
public:
    // The filter is removed by Qt when this object is destroyed, so a counter on the stack may end
    // before the widget it watches.
    PaintsInto(QWidget* w, QRect box) : _box(box) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // rect() is the bounding box of the painted region, in the watched widget's coordinates.
        // Two separate areas on either side of the box therefore count as reaching into it, which
        // makes a count of zero the stricter result.
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->rect().intersects(_box)) ++count;
        // Returning false passes the event on, so the watched widget still paints as usual.
        return false;
    }

private:
    QRect _box;
};

}  // namespace

// A slot named x_data supplies the rows for x, and Qt Test runs init and cleanup around each row,
// not just around each slot.
class TestAiPage : public QObject {
    Q_OBJECT

    bvtest::GatewayPerTest _gateway;
    // For use between init and cleanup, while the gateway's backend is running.
    dev::DevServer& server() { return _gateway.backend->server(); }
    // Counts requests received, including those answered with a scripted failure: a failed
    // question and its retry make 2.
    int chats() { return server().count("POST", "/ai/chat"); }
    // The handler keeps its own copy of the answer, because it runs when a request arrives, after
    // this function has returned.
    void answerWith(QJsonObject answer) {
        server().route("POST", "/ai/chat",
                       [answer](const dev::Request&) { return dev::Response::json(answer); });
    }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        installDetailRoutes();
    }
    void init() {
        timescale::set(0);
        // A failed start ends init here, and Qt Test then does not run the test function.
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        // The store outlives a page, so without this the conversations of an earlier test would
        // show up in this one; the history test, for instance, expects exactly two threads.
        AiThreads::resetForTests();
        // Pictures of repositories linked in replies live on GitHub; here they are asked of
        // the loopback backend, which refuses them.
        const QUrl site(server().site());
        // Done before each run because the host and port are read from the backend just started,
        // while the loader and its manager stay the same.
        NetImageLoader::I().manager()->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, site.host(), site.port()));
    }
    void cleanup() {
        // Waits for a toast still showing before the time scale changes and the backend stops, so
        // that it cannot reach into the next test, which shares the queue.
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
        _gateway.stop();
    }
    void cleanupTestCase() { Api::resetForTests(); }

    // The panel needs both the option and enough width. Its width is 0.32 of the page, up to 410,
    // and the form changes where that share reaches 360.
    void formByWidth_data() {
        QTest::addColumn<bool>("sidePanel");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<double>("panelWidth");
        QTest::newRow("899 is a bubble") << true << 899 << false << 0.0;
        // A panel of 0.32 W narrower than an answer's app row would cut its names.
        QTest::newRow("1124 is still a bubble") << true << 1124 << false << 0.0;
        // 0.32 * 1125 = 360, the first whole width to reach it: 0.32 * 1124 is 359.68.
        QTest::newRow("1125 is a panel of 0.32 W") << true << 1125 << true << 360.0;
        // 0.32 * 1600 would be 512, so the cap of 410 applies.
        QTest::newRow("1600 stops at 410") << true << 1600 << true << 410.0;
        // Wide enough for a panel, yet the option decides first.
        QTest::newRow("no panel asked") << false << 1600 << false << 0.0;
    }
    void formByWidth() {
        QFETCH(bool, sidePanel);
        QFETCH(int, width);
        QFETCH(bool, panel);
        QFETCH(double, panelWidth);
        Open o({.desktopSidePanel = sidePanel}, QSize(width, 760));
        // The form and the boxes follow from the page's width, so they are read after the page has
        // taken the pane's size.
        QTRY_COMPARE(o.page->width(), width);
        QCOMPARE(o.page->form() == AiPage::Form::SidePanel, panel);
        const QRectF box = o.page->frameBox();
        if (panel) {
            // QCOMPARE on doubles is fuzzy, so the product 0.32 * 1125 need not be exactly 360.
            QCOMPARE(box.width(), panelWidth);
            // The 96 to the right of the panel is the cat's side. At width 1125 the box runs from
            // 669 to 1029.
            QCOMPARE(box.right(), width - 96.0);
            QCOMPARE(box.top(), 58.0);
            QCOMPARE(box.bottom(), 760 - 28.0);
            QCOMPARE(o.page->cat()->catSize(), 78.0);
        } else {
            // The bubble keeps 10 at the sides, 8 above and 166 below. In a pane 760 high that
            // leaves a height of 586, ending at 594.
            QCOMPARE(box, QRectF(10, 8, width - 20, 760 - 8 - 166));
            QCOMPARE(o.page->cat()->catSize(), 80.0);
        }
        // The frame holds the box whole (with its shadow or tail around it).
        QVERIFY(QRectF(o.page->frame()->geometry()).contains(box));
    }

    // The panel sits on the cat's side; the form follows the width when the pane changes.
    void panelSideAndResize() {
        // With the cat on the left the 96 lies on the left as well, so the panel starts there
        // instead of ending 96 before the right edge.
        Open o({.desktopSidePanel = true, .catOnLeft = true}, QSize(1200, 760));
        QTRY_COMPARE(o.page->width(), 1200);
        QCOMPARE(o.page->frameBox().left(), 96.0);
        QCOMPARE(o.page->cat()->x(), 10);
        o.pane.window.resize(880, 760);
        // The navigator is given its new size by hand along with the window. At 880 the page is
        // below the 1125 a panel needs, so it must turn into a bubble although the panel is still
        // asked for.
        o.pane.nav->setGeometry(0, 0, 880, 760);
        QTRY_COMPARE(o.page->form(), AiPage::Form::Bubble);
        QCOMPARE(o.page->frameBox().left(), 10.0);
        QCOMPARE(o.page->cat()->catSize(), 80.0);
    }

    // In a window 1000 wide the side panel is 320 wide and starts at 1000 - 96 - 320 = 584, or at
    // 96 with the cat on the left. The history box shares that left edge and takes 230.4, which is
    // 0.72 of 320. Its height is what 58 above and 28 below leave, 800 - 86. For the bubble 8 and
    // 166 leave 800 - 174.
    void historyGeometry_data() {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("catOnLeft");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("panel, cat right") << true << false << QRectF(1000 - 96 - 320, 58, 230.4, 800 - 86);
        QTest::newRow("panel, cat left") << true << true << QRectF(96, 58, 230.4, 800 - 86);
        QTest::newRow("bubble") << false << false << QRectF(10, 8, 270, 800 - 174);
    }
    void historyGeometry() {
        QFETCH(bool, panel);
        QFETCH(bool, catOnLeft);
        QFETCH(QRectF, box);
        // The form is handed in and not worked out from the size: a side panel is laid out here at
        // 1000, a width at which the page itself would choose the bubble.
        QCOMPARE(AiPage::historyRect(panel ? AiPage::Form::SidePanel : AiPage::Form::Bubble, QSize(1000, 800),
                                     catOnLeft),
                 box);
        // It slides in from beyond the left edge to its place.
        const Transition t = AiHistory::transition(AiPage::Form::Bubble, box, 1000);
        // The offset is a fraction of the width, 1000 here. For the bubble the box ends at 280, so
        // the start is -0.284: the box and 4 more lie beyond the left edge.
        QCOMPARE(t.enter(0, false).offset.x() * 1000 + box.right() + 4, 0.0);
        QCOMPARE(t.enter(1, false).offset.x(), 0.0);
        const double half = t.enter(0.5, false).offset.x() * 1000;
        // Halfway it must be strictly between both ends, whatever easing curve is used.
        QVERIFY(half < 0 && half > -(box.right() + 4));
        // A narrow window: 0.62 of it.
        QCOMPARE(AiPage::historyRect(AiPage::Form::Bubble, QSize(400, 800), false).width(), 248.0);
    }

    void stepLines_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("line");
        QTest::newRow("site") << "search_site"
                              << "· 搜索了Brivane站内「录屏」";
        QTest::newRow("github") << "search_github"
                                << "· 搜索了 GitHub「录屏」";
        QTest::newRow("docs") << "search_project_docs"
                              << "· 查找了官方文档与社区资料「录屏」";
        QTest::newRow("other") << "get_repo"
                               << "· 查看了仓库「录屏」";
    }
    // The tool's name picks the wording and the query goes between the brackets. A name other than
    // the three search tools is tried with get_repo, which gives the repository wording.
    void stepLines() {
        QFETCH(QString, tool);
        QFETCH(QString, line);
        QCOMPARE(AiPage::stepLine(QJsonObject{{"tool", tool}, {"query", "录屏"}}), line);
    }

    // A prompt is trimmed before use. It ends up either in the input or in a request, not in both,
    // and a blank one starts nothing even with autoSend set.
    void opening_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("sent");
        QTest::newRow("prompt waits") << "  问问这个  " << false << "问问这个" << 0;
        QTest::newRow("prompt sent at once") << "  问问这个  " << true << "" << 1;
        QTest::newRow("blank prompt neither fills nor sends") << "   " << true << "" << 0;
    }
    void opening() {
        QFETCH(QString, prompt);
        QFETCH(bool, autoSend);
        QFETCH(QString, input);
        QFETCH(int, sent);
        // Set before the page opens, because with autoSend the question may go out as soon as it
        // does.
        answerWith(reply("好的"));
        Open o({.prompt = prompt, .autoSend = autoSend});
        if (sent) {
            QVERIFY(server().waitForRequests("POST", "/ai/chat", sent));
            QTRY_VERIFY(o.idle());
            const QJsonArray messages =
                server().last("POST", "/ai/chat")->json()[QStringLiteral("messages")].toArray();
            // The request carries a list of messages, of which the new question is the last,
            // already trimmed.
            QCOMPARE(messages.last()[QStringLiteral("content")].toString(), prompt.trimmed());
        } else {
            // Past the first frame: nothing was sent.
            QTRY_VERIFY(o.page->isVisible());
            // Gives work queued by the opening a chance to run, so that an unwanted request would
            // have been started before the count is checked.
            QCoreApplication::processEvents();
        }
        QCOMPARE(o.inputText(), input);
        QCOMPARE(chats(), sent);
        // The welcome shows exactly when the conversation is empty.
        QCOMPARE(o.shown("aiWelcome").size(), sent ? 0 : 1);
    }

    // A chip asks its question: the row shows at once, the status line while waiting, then
    // the reply with its steps and the result card; the input box is emptied.
    void conversation() {
        // The delay of 300 ms keeps the question out long enough to look at the waiting state
        // below; an immediate reply could replace it before the checks run.
        server().route("POST", "/ai/chat", [](const dev::Request&) {
            return dev::Response::json(reply("## 推荐\n- **OBS Studio**：录屏 <b>免费</b>\n详见 "
                                             "https://github.com/obsproject/obs-studio。",
                                             QJsonArray{obj("{'id': 2, 'title': 'OBS Studio', 'icon': ''}")},
                                             {}, QJsonArray{obj("{'tool': 'search_site', 'query': '录屏'}")}))
                .withDelay(300);
        });
        Open o({});
        // A draft is put in first so that the check for an empty input further down proves
        // something.
        o.page->input()->setPlainText(QStringLiteral("草稿"));
        QList<PickChip*> chips = o.shown<PickChip>("aiExample");
        QCOMPARE(chips.size(), 6);
        QCOMPARE(chips[0]->labelWidget()->text(), AiPage::examples()[0]);
        tap(chips[0]);
        QTRY_COMPARE(o.shown("aiUserRow").size(), 1);
        // Checked without waiting: once the question's row is there, the page must already count
        // as busy.
        QVERIFY(o.page->state()->busy());
        QTRY_COMPARE(o.shown("aiBusy").size(), 1);
        QCOMPARE(o.shown<ElidedLabel>("aiStatus").value(0)->text(), QStringLiteral("正在理解你的需求"));
        QCOMPARE(o.page->cat()->mood(), CatMood::normal);
        QCOMPARE(o.inputText(), QString());

        // Two messages are the question and its reply.
        QTRY_VERIFY(o.answered(2));
        QTRY_COMPARE(o.shown("aiReplyRow").size(), 1);
        QCOMPARE(o.shown("aiBusy").size(), 0);
        QCOMPARE(o.shown("aiWelcome").size(), 0);
        QCOMPARE(o.page->cat()->mood(), CatMood::happy);
        QCOMPARE(o.shown<ElidedLabel>("aiStep").value(0)->text(),
                 QStringLiteral("· 搜索了Brivane站内「录屏」"));
        auto* text = o.shown<HtmlView>("aiReplyText").value(0);
        QVERIFY(text);
        // Markup in a reply is text; the Markdown subset is not.
        QVERIFY(text->toPlainText().contains(QStringLiteral("<b>免费</b>")));
        QVERIFY(!text->toPlainText().contains(QStringLiteral("**")));
        QVERIFY(!text->toPlainText().contains(QStringLiteral("## ")));
        QVERIFY(text->toPlainText().contains(QStringLiteral("• ")));
        // The app from the answer and the repository linked in the text.
        auto* found = o.shown<AiFound>("aiFound").value(0);
        QVERIFY(found);
        // One result is the app in the answer. The answer's repository list is empty, so the other
        // comes from the address in the text.
        QCOMPARE(found->titleText(), QStringLiteral("为你找到 2 个结果"));
        // rowOf finds a row by its message's id, here that of the first message, the question.
        QCOMPARE(o.page->rowOf(json::str(o.page->state()->messages().at(0).toObject(), "id")),
                 o.shown("aiUserRow").value(0));
    }

    // An address in a reply opens the leave-the-app sheet.
    void replyLinkOpensTheSheet() {
        answerWith(reply("看这里 https://example.org/x"));
        Open o({.prompt = "问", .autoSend = true});
        QTRY_VERIFY(o.answered(2));
        QTRY_COMPARE(o.shown<HtmlView>("aiReplyText").size(), 1);
        HtmlView* text = o.shown<HtmlView>("aiReplyText")[0];
        // The signal is emitted directly, so this covers what the page does with a clicked address
        // and not where in the text the link lies.
        Q_EMIT text->anchorClicked(QUrl(QStringLiteral("https://example.org/x")));
        QTRY_VERIFY(o.pane.nav->findChild<OutsideLinkSheet*>());
        QCOMPARE(o.pane.nav->findChild<OutsideLinkSheet*>()->link().address,
                 QStringLiteral("https://example.org/x"));
    }

    // A failed request shows its text in the error colour with "重新发送", which asks the
    // same question again as the last one.
    void failureAndRetry() {
        // The scripted error serves the first request; the retry then gets the answer of the route
        // set below.
        server().script("POST", "/ai/chat", dev::Response::error(500, QStringLiteral("服务器开小差了")));
        answerWith(reply("这次好了"));
        Open o({.prompt = "找个录屏软件", .autoSend = true});
        // A failure is stored as a message too, with its error flag set, so two messages are
        // reached although no answer came.
        QTRY_VERIFY(o.answered(2));
        QTRY_COMPARE(o.shown("aiRetry").size(), 1);
        QVERIFY(o.page->state()->messages().last().toObject().value("error").toBool());
        auto* retry = o.shown<PillBtn>("aiRetry")[0];
        QCOMPARE(retry->label(), QStringLiteral("重新发送"));
        tap(retry);
        QTRY_COMPARE(chats(), 2);
        // The count alone cannot show that the retry is done, since it is 2 before and after. The
        // cleared error flag on the last message tells the two states apart.
        QTRY_VERIFY(o.answered(2) && !o.page->state()->messages().last().toObject().value("error").toBool());
        QTRY_COMPARE(o.shown("aiRetry").size(), 0);
        const QJsonArray messages = o.page->state()->messages();
        // The new reply takes the failed one's place and the question is not added a second time;
        // otherwise there would be three or four messages.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(json::str(messages[0].toObject(), "content"), QStringLiteral("找个录屏软件"));
        QCOMPARE(json::str(messages[1].toObject(), "content"), QStringLiteral("这次好了"));
        QCOMPARE(o.shown("aiUserRow").size(), 1);
        QCOMPARE(o.shown("aiReplyRow").size(), 1);
    }

    // Enter sends, Shift+Enter breaks the line; the send button sends what is typed; no
    // more than 500 characters go in, typed or pasted.
    void inputBox() {
        answerWith(reply("嗯"));
        Open o({});
        QPlainTextEdit* input = o.page->input();
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("one"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input, QStringLiteral("two"));
        QCOMPARE(o.inputText(), QStringLiteral("one\ntwo"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(server().waitForRequests("POST", "/ai/chat", 1));
        QTRY_VERIFY(o.answered(2));
        QCOMPARE(o.inputText(), QString());

        // One character over the limit: the text is cut to 500, not refused.
        input->setPlainText(QString(501, QLatin1Char('a')));
        QCOMPARE(o.inputText().size(), 500);
        input->clear();
        QTest::keyClicks(input, QStringLiteral("ht"));
        // Puts the cursor between h and t so that the paste has text on both sides.
        QTextCursor c = input->textCursor();
        c.setPosition(1);
        input->setTextCursor(c);
        // With the 2 characters present, 498 of the 600 fit, so the result is h, 498 times b, and
        // t. Cutting the end of the whole text instead would lose the t.
        QApplication::clipboard()->setText(QString(600, QLatin1Char('b')));
        input->paste();
        // What was pasted is cut, the text around it stays.
        QCOMPARE(o.inputText().size(), 500);
        QVERIFY(o.inputText().startsWith(QStringLiteral("hb")));
        QVERIFY(o.inputText().endsWith(QStringLiteral("bt")));

        tap(o.page->findChild<QWidget*>(QStringLiteral("aiSend")));
        QTRY_COMPARE(chats(), 2);
        // Four messages are two questions with their replies.
        QTRY_VERIFY(o.answered(4));

        // The box grows with the text up to four lines, then scrolls.
        const auto heightFor = [input](int lines) {
            // The height is read right after the text is set, so the box has to resize at once and
            // not on a later layout pass.
            input->setPlainText(QStringList(lines, QStringLiteral("x")).join(QLatin1Char('\n')));
            return input->height();
        };
        const int one = heightFor(1);
        QVERIFY(heightFor(2) > one);
        QVERIFY(heightFor(4) > heightFor(3));
        // Six lines must be no higher than four, which is where the growth ends.
        QCOMPARE(heightFor(6), heightFor(4));
    }

    // Idle, the cursor's blink repaints the input alone, not the page beneath the panel.
    void blinkRepaintsTheInputAlone_data() {
        QTest::addColumn<bool>("panel");
        QTest::newRow("side panel") << true;
        QTest::newRow("bubble") << false;
    }
    void blinkRepaintsTheInputAlone() {
        QFETCH(bool, panel);
        // The flash time belongs to the whole application, so the old value is kept and put back
        // at the end.
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(60);
        Open o({.desktopSidePanel = panel});
        // A text cursor blinks in a focused widget of the active window, so both conditions are
        // waited for before paints are counted.
        QApplication::setActiveWindow(&o.pane.window);
        QTRY_VERIFY(o.pane.window.isActiveWindow());
        QPlainTextEdit* input = o.page->input();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QTRY_VERIFY(o.page->isVisible());
        // Lets paints left over from the opening happen before the counters are attached; they
        // would otherwise count as repaints of the page beneath.
        QCoreApplication::processEvents();
        QWidget* window = &o.pane.window;
        // Both origins are mapped to the window and subtracted, which gives the input's place in
        // the coordinates of the pane's root, as the counter on that widget needs.
        const QPoint at = input->viewport()->mapTo(window, QPoint()) - o.pane.root->mapTo(window, QPoint());
        const QRect under(at, input->viewport()->size());
        PaintsInto beneath(o.pane.root, under);
        // The text edit paints on its viewport, so the blinks are counted there and not on the
        // input itself.
        PaintsInto blinks(input->viewport(), input->viewport()->rect());
        // This wait has to come first: a count of zero beneath the input means something only once
        // the cursor is known to have blinked.
        QTRY_VERIFY(blinks.count >= 4);
        QCOMPARE(beneath.count, 0);
        QApplication::setCursorFlashTime(flash);
    }

    // A new conversation starts empty under the same project and says so.
    void newConversation() {
        answerWith(reply("好"));
        // Created before the page so that it is in place when the toast appears. The whole list is
        // compared later, so a second toast would fail the test.
        bvtest::Toasts toasts;
        Open o({.prompt = "第一个", .autoSend = true});
        QTRY_VERIFY(o.answered(2));
        const QString before = o.page->state()->threadId();
        tap(o.page->findChild<QWidget*>(QStringLiteral("aiNewThread")));
        QTRY_COMPARE(toasts.texts, QStringList{QStringLiteral("已新建「Brivane助手」对话")});
        // A new id shows that another thread was begun, not that the old one was emptied.
        QVERIFY(o.page->state()->threadId() != before);
        QTRY_COMPARE(o.shown("aiWelcome").size(), 1);
        QCOMPARE(o.shown("aiUserRow").size(), 0);
        QCOMPARE(o.page->findChild<ElidedLabel*>(QStringLiteral("aiThreadTitle"))->text(),
                 QStringLiteral("新对话"));
    }

    // While a question is out the thread actions do nothing and the input keeps its text.
    void busyRefusesActions() {
        // The delay of 400 ms keeps the first question out while both buttons are tapped.
        server().route("POST", "/ai/chat",
                       [](const dev::Request&) { return dev::Response::json(reply("慢")).withDelay(400); });
        Open o({.prompt = "第一个", .autoSend = true});
        QTRY_VERIFY(o.page->state()->busy());
        o.page->input()->setPlainText(QStringLiteral("第二个"));
        tap(o.page->findChild<QWidget*>(QStringLiteral("aiSend")));
        tap(o.page->findChild<QWidget*>(QStringLiteral("aiNewThread")));
        QCOMPARE(o.inputText(), QStringLiteral("第二个"));
        QTRY_VERIFY(o.answered(2));
        // Checked after the reply has come, so a second question merely held back until then and
        // sent as the page became idle would be noticed if already under way.
        QCOMPARE(chats(), 1);
        QCOMPARE(o.page->state()->messages().size(), 2);
    }

    // The close button, a tap on the dim layer and Back each close it; the floating cat is
    // held hidden exactly while it shows.
    void closing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("close button") << 0;
        QTest::newRow("dim layer") << 1;
        QTest::newRow("back") << 2;
    }
    void closing() {
        QFETCH(int, how);
        bvtest::Pane pane;
        QVERIFY(!CatTalk::hidden().value());
        bool closed = false;
        // openAi finishes when the assistant is closed, so the flag set after the await marks that
        // moment.
        auto opened = [](QWidget* ctx, bool* done) -> QCoro::Task<> {
            co_await openAi(ctx, {});
            *done = true;
        };
        // A QCoro task starts running when called, so the page is pushed and the cat hidden by the
        // time this returns. That is why the next checks need no wait.
        auto task = opened(pane.root, &closed);
        QVERIFY(CatTalk::hidden().value());
        auto* page = qobject_cast<AiPage*>(pane.nav->top());
        QVERIFY(page);
        QTRY_VERIFY(!pane.nav->isAnimating());
        if (how == 0) tap(page->findChild<QWidget*>(QStringLiteral("aiClose")));
        // A point 20 above the bottom is outside the box in either form, since the bubble ends 166
        // above the bottom and the panel 28.
        if (how == 1) clickAt(page, QPoint(page->width() / 2, page->height() - 20));
        if (how == 2) pane.nav->maybePop();
        QTRY_VERIFY(closed);
        QVERIFY(!CatTalk::hidden().value());
        // Just the pane's first page is left, so the assistant was removed and not merely hidden.
        QCOMPARE(pane.nav->depth(), 1);
    }

    // Opening shows the end of a long conversation; a message brought into view sits at
    // 8 % of the visible height from the top.
    void scrolling() {
        // Even entries are questions with ids from 1000 on, odd ones are replies without an id.
        // The 80 extra characters in each make the list much taller than the page.
        QJsonArray messages;
        for (int i = 0; i < 30; ++i) {
            const QString text = QStringLiteral("第 %1 条：").arg(i) + QString(80, QChar(0x8bdd));
            messages.append(
                i % 2 ? QJsonObject{{"role", "assistant"}, {"content", text}}
                      : QJsonObject{{"id", QString::number(1000 + i)}, {"role", "user"}, {"content", text}});
        }
        AiThreads::I().ensureLoaded();
        // Placed in the store before the page opens, so that the page opens on this conversation.
        AiThreads::I().insertFront(AiThreads::makeThread("global", "Brivane助手", "", messages));
        Open o({}, QSize(700, 760));
        QScrollBar* bar = o.page->list()->verticalScrollBar();
        // An empty or not yet laid out list has value and maximum both 0, so the maximum must be
        // above 0 before equality says that the end is shown.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        // The entry for i = 10, a question far enough from both ends that the bar can reach the
        // wanted position.
        QWidget* row = o.page->rowOf(QStringLiteral("1010"));
        QVERIFY(row);
        o.page->_anchorMessage(QStringLiteral("1010"));
        // The row's y lies in the scrolled content, so taking off 8 % of the visible height gives
        // the bar's value. With 500 visible, the row sits 40 below the top edge.
        const int expected = row->y() - qRound(0.08 * o.page->list()->viewport()->height());
        QTRY_COMPARE(bar->value(), expected);
    }

    // A question sent at the end of a long conversation is brought to 8 % from the top,
    // with room below it for the answer, not to the top of the list.
    void sentQuestionIsAnchored() {
        QJsonArray messages;
        for (int i = 0; i < 30; ++i)
            messages.append(
                QJsonObject{{"id", QString::number(1000 + i)},
                            {"role", i % 2 ? "assistant" : "user"},
                            {"content", QStringLiteral("第 %1 条：").arg(i) + QString(80, QChar(0x8bdd))}});
        AiThreads::I().ensureLoaded();
        AiThreads::I().insertFront(AiThreads::makeThread("global", "Brivane助手", "", messages));
        // The delay leaves time to measure the question's place before the answer adds a row
        // beneath it.
        server().route("POST", "/ai/chat",
                       [](const dev::Request&) { return dev::Response::json(reply("好的")).withDelay(400); });
        Open o({}, QSize(700, 760));
        QScrollBar* bar = o.page->list()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        o.page->input()->setPlainText(QStringLiteral("新的问题"));
        QTest::keyClick(o.page->input(), Qt::Key_Return);
        QTRY_VERIFY(o.page->state()->busy());
        // While the page is busy the last message is still the question, as the answer is added
        // when it arrives.
        const QString id = o.page->state()->messages().last().toObject().value("id").toString();
        QWidget* row = o.page->rowOf(id);
        QVERIFY(row);
        const int at = qRound(0.08 * o.page->list()->viewport()->height());
        // Content position less scroll value is the place within the visible area. The question is
        // the last row, so the bar could not go this far unless the page made room below it.
        QTRY_COMPARE(row->y() - bar->value(), at);
        // The answer comes below it; the question stays where it was brought.
        QTRY_VERIFY(o.idle());
        QCoreApplication::processEvents();
        // The same row is measured again, so it has to survive the answer's arrival and not be
        // rebuilt.
        QCOMPARE(row->y() - bar->value(), at);
    }

    // The history panel sits on the root navigator; its box is measured there, so a title
    // bar above the navigator cuts nothing off.
    void historyPanelBelowATitleBar_data() {
        QTest::addColumn<bool>("sidePanel");
        QTest::addColumn<int>("top");
        QTest::newRow("bubble") << false << 8;
        QTest::newRow("side panel") << true << 58;
    }
    void historyPanelBelowATitleBar() {
        QFETCH(bool, sidePanel);
        QFETCH(int, top);
        // Built without Pane, because the navigator must not fill its window here: it starts 40
        // below the top and is 760 high.
        QWidget window;
        window.resize(1200, 800);
        constexpr int kTitleBar = 40;
        auto* nav = new Navigator(&window);
        nav->setGeometry(0, kTitleBar, 1200, 800 - kTitleBar);
        nav->push(new QWidget, noTransition());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = new AiPage({.desktopSidePanel = sidePanel});
        nav->push(page, AiPage::transition());
        QTRY_VERIFY(!nav->isAnimating());
        tap(page->findChild<QWidget*>(QStringLiteral("aiHistoryButton")));
        QTRY_VERIFY(page->history());
        QTRY_VERIFY(!nav->isAnimating());
        auto* panel = page->history()->findChild<QWidget*>(QStringLiteral("aiHistoryPanel"));
        QVERIFY(panel);
        // Measured in the navigator. If the page had measured its box in the window, the title
        // bar's 40 would be added and the bubble would give 48.
        QCOMPARE(panel->mapTo(nav, QPoint()).y(), top);
        // QRect::bottom() is one less than top plus height, hence the + 1, and the panel widget
        // reaches 4 below its box. That leaves 760 - 166 = 594 for the bubble and 760 - 28 = 732
        // for the side panel.
        QCOMPARE(QRect(panel->mapTo(nav, QPoint()), panel->size()).bottom() + 1 - 4,
                 nav->height() - (sidePanel ? 28 : 166));
        QWidget* close = page->history()->findChild<QWidget*>(QStringLiteral("aiHistoryClose"));
        QVERIFY(close->mapTo(nav, QPoint()).y() > top);
    }

    // A tap inside the bubble does not close it.
    void tapInsideStays() {
        Open o({});
        QTRY_VERIFY(!o.pane.nav->isAnimating());
        clickAt(o.page, o.page->frameBox().center().toPoint());
        // Lets a closing that the click might have queued take effect before the top page is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(o.pane.nav->top(), o.page);
    }

    // The history lists every scope's threads, newest first, finds by thread title and
    // project title in any case, and picks or clears.
    void history() {
        answerWith(reply("好"));
        {
            // In a block of its own so that this page and its pane are gone before the second
            // opens. Its thread stays in the store under another project.
            Open other({.prompt = "VLC 怎么装",
                        .projectKey = "app:7",
                        .projectTitle = "VLC Media",
                        .autoSend = true});
            QTRY_VERIFY(other.answered(2));
        }
        Open o({.prompt = "录屏软件", .autoSend = true});
        QTRY_VERIFY(o.answered(2));
        tap(o.page->findChild<QWidget*>(QStringLiteral("aiHistoryButton")));
        QTRY_VERIFY(o.page->history());
        auto* h = qobject_cast<AiHistory*>(o.page->history());
        QVERIFY(h);
        QTRY_VERIFY(!o.pane.nav->isAnimating());
        QCOMPARE(h->listedIds().size(), 2);
        // The open page's thread is the later of the two, so it comes first.
        QCOMPARE(h->listedIds().first(), o.page->state()->threadId());
        // Looks the rows up afresh at each call, because searching changes the list, and leaves
        // out rows that are hidden.
        const auto rows = [h] {
            QList<QWidget*> out;
            for (QWidget* w : h->findChildren<QWidget*>(QStringLiteral("aiHistoryRow")))
                if (w->isVisibleTo(h)) out << w;
            return out;
        };
        QTRY_COMPARE(rows().size(), 2);
        QVERIFY(rows()[0]->property("current").toBool());

        // Matches the project title VLC Media in lower case. The thread's own title does not
        // contain these words, so the hit comes from the project.
        h->search()->setText(QStringLiteral("vlc media"));
        QCOMPARE(h->listedIds().size(), 1);
        h->search()->setText(QStringLiteral("没有这个"));
        QVERIFY(h->listedIds().isEmpty());
        QTRY_VERIFY(h->findChild<QWidget*>(QStringLiteral("aiHistoryNone")));
        h->search()->setText(QString());
        QCOMPARE(h->listedIds().size(), 2);

        // Picking the other scope's thread shows it and closes only the panel.
        const QString otherId = h->listedIds()[1];
        // Waits for both rows to be back after the search was emptied; rows()[1] would be out of
        // range before that.
        QTRY_COMPARE(rows().size(), 2);
        tap(rows()[1]);
        QTRY_VERIFY(!o.page->history());
        QCOMPARE(o.pane.nav->top(), o.page);
        QCOMPARE(o.page->state()->threadId(), otherId);
        auto* threadTitle = o.page->findChild<ElidedLabel*>(QStringLiteral("aiThreadTitle"));
        QTRY_COMPARE(threadTitle->text(), QStringLiteral("VLC 怎么装"));

        tap(o.page->findChild<QWidget*>(QStringLiteral("aiHistoryButton")));
        QTRY_VERIFY(o.page->history());
        QTRY_VERIFY(!o.pane.nav->isAnimating());
        // Reached through history() again, because the panel behind h was closed by the pick and
        // this is a new one.
        tap(o.page->history()->findChild<QWidget*>(QStringLiteral("aiHistoryClear")));
        QTRY_VERIFY(!o.page->history());
        QVERIFY(o.page->state()->messages().isEmpty());
        QTRY_COMPARE(o.shown("aiWelcome").size(), 1);
    }

    // Each row gives the lists and the expected title, summary and pictures. Every entry counts as
    // a result, with or without a picture, and the pictures keep the order of apps before
    // repositories.
    void foundHeader_data() {
        QTest::addColumn<QJsonArray>("apps");
        QTest::addColumn<QJsonArray>("repos");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("icons");
        const QString a = "http://127.0.0.1:1/a.png", b = "http://127.0.0.1:1/b.png",
                      c = "http://127.0.0.1:1/c.png", d = "http://127.0.0.1:1/d.png";
        QTest::newRow("two apps") << QJsonArray{QJsonObject{{"id", 1}, {"title", "A"}, {"icon", a}},
                                                QJsonObject{{"id", 2}, {"title", "B"}, {"icon", b}}}
                                  << QJsonArray{} << "为你找到 2 个结果"
                                  << "2 个应用" << QStringList{a, b};
        // Four pictures are on offer and the first three are taken. A repository's picture may
        // come from avatar or from owner_avatar.
        QTest::newRow("app, repository and two links")
            << QJsonArray{QJsonObject{{"id", 1}, {"title", "A"}, {"icon", a}}}
            << QJsonArray{QJsonObject{{"repo", "o/r"}, {"name", "r"}, {"owner_avatar", b}},
                          QJsonObject{{"repo", "x/y"}, {"name", "y"}, {"avatar", c}, {"linkOnly", true}},
                          QJsonObject{{"repo", "x/z"}, {"name", "z"}, {"avatar", d}, {"linkOnly", true}}}
            << "为你找到 4 个结果"
            << "1 个应用 · 3 个 GitHub 项目" << QStringList{a, b, c};
        // An empty avatar counts as missing, so owner_avatar is used. The app without an icon adds
        // no picture but is still among the 2 results.
        QTest::newRow("pictures missing are skipped")
            << QJsonArray{QJsonObject{{"id", 1}, {"title", "A"}}}
            << QJsonArray{QJsonObject{{"repo", "o/r"}, {"name", "r"}, {"avatar", ""}, {"owner_avatar", d}}}
            << "为你找到 2 个结果"
            << "1 个应用 · 1 个 GitHub 项目" << QStringList{d};
        QTest::newRow("no pictures at all")
            << QJsonArray{} << QJsonArray{QJsonObject{{"repo", "o/r"}, {"name", "r"}}} << "为你找到 1 个结果"
            << "1 个 GitHub 项目" << QStringList{};
    }
    void foundHeader() {
        QFETCH(QJsonArray, apps);
        QFETCH(QJsonArray, repos);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QStringList, icons);
        AiFound card(apps, repos);
        card.resize(420, card.heightForWidth(420));
        card.show();
        QCOMPARE(card.titleText(), title);
        QCOMPARE(card.summaryText(), summary);
        QCOMPARE(card.iconUrls(), icons);
        QWidget* strip = card.findChild<QWidget*>(QStringLiteral("aiFoundIcons"));
        // Without pictures the strip is not created at all, rather than left empty.
        QCOMPARE(bool(strip), !icons.isEmpty());
        if (strip) {
            // Each picture adds 22 to the strip and the last one needs its full 34, so neighbours
            // overlap by 12. Three pictures make 22 * 2 + 34 = 78, a single one 34.
            QCOMPARE(strip->width(), 22 * (icons.size() - 1) + 34);
            QCOMPARE(strip->findChildren<QWidget*>(QStringLiteral("aiFoundIcon")).size(), icons.size());
        }
        QVERIFY(!card.isOpen());
        // A closed card has not even built its app rows; they are made on expansion.
        QVERIFY(card.findChildren<AppRow*>().isEmpty());
    }

    // Link-only repositories are asked for on the first expansion, once each: a loaded one
    // becomes a full card in place, a failed one is asked for again next time.
    void foundExpands() {
        // Counted apart, because the good repository must be asked for once in the whole test and
        // the failing one at both expansions.
        int askedGood = 0, askedBad = 0;
        server().route("GET", "/github/repo", [&askedGood, &askedBad](const dev::Request& r) {
            if (r.queryValue("repo") == "good/one") {
                ++askedGood;
                return dev::Response::json(QJsonObject{
                    {"repo", "good/one"}, {"name", "one"}, {"stars", 1200}, {"description", "好用"}});
            }
            ++askedBad;
            return dev::Response::error(500, QStringLiteral("坏了"));
        });
        const QJsonArray apps{QJsonObject{{"id", 5}, {"title", "App"}}};
        const QJsonArray repos{QJsonObject{{"repo", "good/one"},
                                           {"name", "one"},
                                           {"url", "https://github.com/good/one"},
                                           {"linkOnly", true}},
                               QJsonObject{{"repo", "bad/two"},
                                           {"name", "two"},
                                           {"url", "https://github.com/bad/two"},
                                           {"linkOnly", true}}};
        bvtest::Pane pane(QSize(600, 700));
        auto* card = new AiFound(apps, repos, pane.root);
        card->setGeometry(0, 0, 560, card->heightForWidth(560));
        card->show();
        // Kept to show that the card grows when opened and returns to precisely this height when
        // closed.
        const int closedHeight = card->heightForWidth(560);
        tap(card->findChild<QWidget*>(QStringLiteral("aiFoundHeader")));
        QVERIFY(card->isOpen());
        QTRY_COMPARE(askedGood, 1);
        QTRY_COMPARE(askedBad, 1);
        QTRY_VERIFY(card->details().contains("good/one"));
        // A failed request is taken off the requested list, which is what lets the next expansion
        // ask again.
        QTRY_VERIFY(!card->requested().contains("bad/two"));
        QTRY_COMPARE(card->findChildren<RepoCard*>(QStringLiteral("aiFoundRepo")).size(), 1);
        QTRY_COMPARE(card->findChildren<AppRow*>(QStringLiteral("aiFoundApp")).size(), 1);
        // Counts visible link rows only, so a row hidden when its full card took over would not
        // disturb the result.
        const auto links = [card] {
            int n = 0;
            for (QWidget* w : card->findChildren<QWidget*>(QStringLiteral("aiFoundLink")))
                n += w->isVisibleTo(card);
            return n;
        };
        // One link is left, the failed repository; the other has become a card.
        QTRY_COMPARE(links(), 1);
        // One app and two repositories: the total does not depend on which details could be
        // loaded.
        QCOMPARE(card->titleText(), QStringLiteral("为你找到 3 个结果"));
        QVERIFY(card->heightForWidth(560) > closedHeight);
        QCOMPARE(card->findChild<QWidget*>(QStringLiteral("aiFoundToggle"))->property("text").toString(),
                 QStringLiteral("收起"));

        tap(card->findChild<QWidget*>(QStringLiteral("aiFoundHeader")));
        QVERIFY(!card->isOpen());
        QTRY_COMPARE(card->heightForWidth(560), closedHeight);
        tap(card->findChild<QWidget*>(QStringLiteral("aiFoundHeader")));
        // The second expansion asks again for the failed one, while the loaded one is already
        // among the details and stays at 1.
        QTRY_COMPARE(askedBad, 2);
        QCOMPARE(askedGood, 1);
    }

    // A link row opens the leave-the-app sheet with the repository's address.
    void foundLinkRowOpens() {
        // Fails every request for details, so the row stays a link and cannot turn into a card
        // before it is tapped.
        server().route("GET", "/github/repo",
                       [](const dev::Request&) { return dev::Response::error(500, "x"); });
        bvtest::Pane pane(QSize(600, 700));
        auto* card = new AiFound(
            {},
            QJsonArray{QJsonObject{
                {"repo", "a/b"}, {"name", "b"}, {"url", "https://github.com/a/b"}, {"linkOnly", true}}},
            pane.root);
        card->setGeometry(0, 0, 560, 300);
        card->show();
        tap(card->findChild<QWidget*>(QStringLiteral("aiFoundHeader")));
        QWidget* row = nullptr;
        // The lookup is repeated on each try, since the row may appear only after the expansion
        // has been handled. A height above 0 means that it has been laid out and can be tapped.
        QTRY_VERIFY((row = card->findChild<QWidget*>(QStringLiteral("aiFoundLink"))) && row->isVisible() &&
                    row->height() > 0);
        tap(row);
        QTRY_VERIFY(pane.nav->findChild<OutsideLinkSheet*>());
        QCOMPARE(pane.nav->findChild<OutsideLinkSheet*>()->link().address,
                 QStringLiteral("https://github.com/a/b"));
    }

    // The real demo reply: apps it names exist, and the card lists them.
    void demoConversation() {
        // No chat route is set in this test, so the backend's demo data that init asked for gives
        // the answer.
        Open o({.prompt = "有没有免费好用的录屏软件？", .autoSend = true});
        // Waits up to 10 seconds instead of the 5 that QTRY_VERIFY allows.
        QTRY_VERIFY_WITH_TIMEOUT(o.answered(2), 10000);
        QTRY_COMPARE(o.shown("aiReplyRow").size(), 1);
        auto* found = o.shown<AiFound>("aiFound").value(0);
        QVERIFY(found);
        tap(found->findChild<QWidget*>(QStringLiteral("aiFoundHeader")));
        // Asks for at least one app row and not for a number, since the answer's content belongs
        // to the demo data.
        QTRY_VERIFY(!found->findChildren<AppRow*>().isEmpty());
    }
};

// Creates the application object and runs the slots. The .moc file included after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAiPage)
#include "test_ai_page.moc"
