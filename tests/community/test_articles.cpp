/*
 * Drives the article list, the article card and the reading page against a local test backend, and
 * checks what they show and what they ask for. A page test sets the backend's answers first, then
 * pushes a page into a pane and polls until the widgets and the request log reach the expected
 * state. The list tests work through scrolling and counted requests, the reading page tests
 * through a given record that a fuller answer later replaces. Handlers for opening links and
 * sharing are swapped for recorders and put back when the test ends.
 */
#include "community/articles.h"

#include "community/article_card.h"
#include "community/articles_logic.h"
#include "community/articles_state.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "downloads/package_picker.h"
#include "shell/feature_routes.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/html_view.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <memory>

using namespace apitest;
using bvtest::child;
using bvtest::tap;

namespace {

// Builds the smallest record the tests share, with the id repeated in the title and the link so a
// mix-up shows: id 7 gives "第 7 篇文章" and a link ending in /archives/7. Author, cover and content
// are left out; a test that needs them inserts them.
QJsonObject article(int id) {
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("第 %1 篇文章").arg(id)},
                       {"summary", QStringLiteral("一句话的摘要。")},
                       {"minutes", 3},
                       {"date", "2025-12-18 05:00:00"},
                       {"url", QStringLiteral("https://store.example/archives/%1").arg(id)}};
}

// Ids run without a gap from `first`, so someArticles(13, 12) gives 13 to 24.
QJsonArray someArticles(int first, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(article(first + i));
    return out;
}

// toInt() turns a missing or non-numeric value into 0, so a request without a page number would
// not pass for page 1.
int pageOf(const dev::Request& r) {
    return r.queryValue("page").toInt();
}

// The text of the list's empty state as shown, "" while there is none.
QString emptyText(QWidget* page) {
    // isHidden() looks at the widget's own flag and not at its parents, so the text is found even
    // while the page itself is not on screen.
    for (auto* e : page->findChildren<Empty*>(QStringLiteral("articlesEmpty")))
        if (!e->isHidden()) return e->textLabel()->text();
    return {};
}

// Whether a part of that name is on the page (parts of a rebuilt section go at the next turn).
bool showing(QWidget* in, const char* name) {
    // isVisibleTo() asks whether the part would be seen if `in` were shown, so the answer does not
    // depend on the window being up. A missing part counts as not showing.
    QWidget* w = child<QWidget>(in, name);
    return w && w->isVisibleTo(in);
}

}  // namespace

// The exact request counts below hold only when each test starts with an empty request log; this
// class does no resetting itself and leaves that to its base.
class TestArticles : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // `pages` pages of `perPage`; "pages" is sent when `tell` is set.
    void serveList(int pages, int perPage, bool tell) {
        // The lambda copies its three numbers, because it runs long after serveList() has
        // returned.
        backend().route("GET", "/articles", [pages, perPage, tell](const dev::Request& r) {
            const int page = pageOf(r);
            // Pages start at 1 and ids continue across them: with perPage 12, page 2 starts at (2
            // - 1) * 12 + 1 = 13. A page past the last gets an empty list, not an error.
            QJsonObject answer{
                {"items", page <= pages ? someArticles((page - 1) * perPage + 1, perPage) : QJsonArray()}};
            if (tell) answer.insert("pages", pages);
            return dev::Response::json(answer);
        });
    }

    // The navigator takes the page over, so the returned pointer is good only while the pane lives
    // and the page stays pushed. Without a transition the tests need not wait for an animation.
    static ArticlesPage* pushList(bvtest::Pane& pane) {
        auto* page = new ArticlesPage;
        pane.nav->push(page, noTransition());
        return page;
    }

    // The first page of 12 is shown and the list can scroll.
    static bool firstPageShown(ArticlesPage* page) {
        // Rows alone are not enough: the scroll range grows only once they are laid out. A range
        // above 500 also means the list, still at its top, is well away from its end, so the next
        // request has to come from a scroll.
        return bvtest::waitFor([page] {
            return page->rows().size() == 12 && page->scroll()->verticalScrollBar()->maximum() > 500;
        });
    }

    void scrollToEnd(ArticlesPage* page) {
        // Jumps to the end as it is now; rows added later move the maximum on. A bar already there
        // does not change its value, and Qt then sends no valueChanged.
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

private Q_SLOTS:

    // ---------------------------------------------------------------- texts

    void texts_data() {
        // The three text columns hold the same record as worded by cardMeta(), rowMeta() and
        // pageMeta(), in that order.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("page");
        QTest::newRow("whole") << QJsonObject{{"minutes", 6},
                                              {"date", "2025-12-20 09:30:00"},
                                              {"author", "编辑部"}}
                               << "6 分钟读完 · 2025-12-20"
                               << "6 分钟 · 2025-12-20"
                               << "编辑部 · 2025-12-20 · 6 分钟读完";
        // The package picker's own record: an id, a title and a link only.
        QTest::newRow("fixed record")
            << QJsonObject{{"id", 3421}, {"title", "GitHub资源下载攻略"}} << "1 分钟读完 · —"
            << "1 分钟 · —"
            << " · — · 1 分钟读完";
        // Minutes sent as the text "12" count as 12, and a date that cannot be read becomes a
        // dash. The missing author leaves its place empty, so the page's text starts with the
        // separator.
        QTest::newRow("minutes as text")
            << QJsonObject{{"minutes", "12"}, {"date", "bad"}} << "12 分钟读完 · —"
            << "12 分钟 · —"
            << " · — · 12 分钟读完";
    }
    void texts() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, card);
        QFETCH(QString, row);
        QFETCH(QString, page);
        QCOMPARE(articles::cardMeta(record), card);
        QCOMPARE(articles::rowMeta(record), row);
        QCOMPARE(articles::pageMeta(record), page);
        // The card's label must carry the same text as cardMeta(), which ties the widget to the
        // logic tested above.
        QCOMPARE(ArticleCard(record).metaLabel()->text(), card);
    }

    void shareData() {
        // The summary holds a tag and a second sentence of 20 * 7 + 1 = 141 characters. The shared
        // text must be the first sentence alone, without its tag.
        QJsonObject a = article(42);
        a.insert("summary", QStringLiteral("<p>第一句。</p>") +
                                QString(QStringLiteral("很长的第二句，")).repeated(20) + "。");
        a.insert("cover", "https://store.example/c.png");
        const ShareData d = articles::shareData(a);
        QCOMPARE(d.title, QString("第 42 篇文章"));
        QCOMPARE(d.text, QString("第一句。"));
        QCOMPARE(d.url, QString("https://store.example/archives/42"));
        QCOMPARE(d.image, QString("https://store.example/c.png"));
        QCOMPARE(d.kind, ShareKind::Article);
        QCOMPARE(d.id, 42);
        QCOMPARE(d.label, QString("文章"));
        // Fields that an article does not fill must stay empty, so that the share sheet gets
        // nothing left over from another kind.
        QVERIFY(d.icon.isEmpty() && d.subtitle.isEmpty() && d.refUrl.isEmpty() && !d.refMeta);
        QVERIFY(articles::shareData(article(1)).image.isEmpty());
    }

    // ---------------------------------------------------------------- list

    void threePagesLoadAsTheListNearsItsEnd() {
        serveList(3, 12, true);
        bvtest::Pane pane(QSize(900, 700));
        auto* page = pushList(pane);
        QVERIFY(firstPageShown(page));
        // A request would have begun at once.
        QCoreApplication::processEvents();
        QVERIFY(!page->state()->loading());
        QCOMPARE(backend().count("GET", "/articles"), 1);
        // The scroll is repeated at each poll because the maximum moves while new rows are laid
        // out. The inner parentheses keep the comma from splitting the macro's arguments.
        QTRY_VERIFY((scrollToEnd(page), page->rows().size() == 24));
        QTRY_VERIFY((scrollToEnd(page), page->rows().size() == 36));
        // After page 3 of 3 the list knows it is done, so the extra scroll that follows must start
        // no request and the count stays at 3.
        QTRY_VERIFY((scrollToEnd(page), page->state()->done() && !page->state()->loading()));
        scrollToEnd(page);
        QVERIFY(!page->state()->loading());
        QCOMPARE(backend().count("GET", "/articles"), 3);
        const QList<dev::Request> asked = backend().requests("GET", "/articles");
        // Requests are logged in order, so index 0 must be page 1, index 1 page 2 and index 2 page
        // 3; a skipped or doubled page breaks the match.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pageOf(asked.at(i)), i + 1);
            QCOMPARE(asked.at(i).queryValue("per_page"), QString("12"));
        }
    }

    void anAnswerWithoutPagesIsTheOnlyPage() {
        // The backend could serve 36 articles, but it does not say so. The list must then take the
        // first 12 as complete and not probe for page 2.
        serveList(3, 12, false);
        bvtest::Pane pane(QSize(900, 700));
        auto* page = pushList(pane);
        QVERIFY(firstPageShown(page));
        scrollToEnd(page);
        QVERIFY(!page->state()->loading());
        QCOMPARE(backend().count("GET", "/articles"), 1);
        QVERIFY(page->state()->done());
    }

    // A list too short to scroll goes on filling it.
    void aShortListFillsThePage() {
        // Six rows in a pane 1400 high leave nothing to scroll, so no scroll event can ask for
        // more. The list has to go on by itself: 2 + 2 + 2 rows in three requests.
        serveList(3, 2, true);
        bvtest::Pane pane(QSize(900, 1400));
        auto* page = pushList(pane);
        QTRY_COMPARE(page->rows().size(), 6);
        QCOMPARE(backend().count("GET", "/articles"), 3);
    }

    void failuresAndTheEmptyList() {
        backend().route("GET", "/articles",
                        [](const dev::Request&) { return dev::Response::error(500, "文章服务暂不可用"); });
        {
            // The inner scope destroys this page before the route changes, so the second half
            // starts with a new page and not with a retry of the failed one.
            bvtest::Pane pane(QSize(900, 700));
            auto* page = pushList(pane);
            QTRY_COMPARE(emptyText(page), QString("文章服务暂不可用"));
            // Not asked again on its own.
            QCoreApplication::processEvents();
            QVERIFY(!page->state()->loading());
            QCOMPARE(backend().count("GET", "/articles"), 1);
        }
        // A good answer with no items has its own text, distinct from the server's error message
        // shown above.
        backend().route("GET", "/articles", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray()}});
        });
        bvtest::Pane pane(QSize(900, 700));
        auto* page = pushList(pane);
        QTRY_COMPARE(emptyText(page), QString("还没有文章"));
    }

    // With rows shown a failed page is silent; the next scroll asks for the same page.
    void aFailedLaterPageIsAskedAgain() {
        serveList(3, 12, true);
        bvtest::Pane pane(QSize(900, 700));
        auto* page = pushList(pane);
        QVERIFY(firstPageShown(page));
        // The scripted error is used for one request and comes before the route; the request after
        // it gets the normal page 2 again.
        backend().script("GET", "/articles", dev::Response::error(502, "网关超时"), 1);
        scrollToEnd(page);
        QTRY_COMPARE(backend().count("GET", "/articles"), 2);
        QTRY_VERIFY(!page->state()->loading());
        QCOMPARE(page->rows().size(), 12);
        QCOMPARE(emptyText(page), QString());
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        // The bar already stands at its maximum, and setting the same value again would send no
        // signal. Going one step back is a real change and still near the end, so it sets off the
        // retry.
        bar->setValue(bar->maximum() - 1);
        QTRY_COMPARE(page->rows().size(), 24);
        const QList<dev::Request> asked = backend().requests("GET", "/articles");
        // Index 1 is the failed request and index 2 the retry. Both must be page 2, since moving
        // on after a failure would lose articles 13 to 24.
        QCOMPARE(pageOf(asked.at(1)), 2);
        QCOMPARE(pageOf(asked.at(2)), 2);
    }

    void aRowAndACardOpenTheArticle() {
        serveList(1, 3, true);
        // The id is taken from the path, so each article opened answers with its own record.
        backend().route("GET", "/articles/([0-9]+)", [](const dev::Request& r) {
            QJsonObject a = article(r.captures.value(0).toInt());
            a.insert("content", "<p>正文</p>");
            return dev::Response::json(a);
        });
        bvtest::Pane pane(QSize(900, 700));
        auto* list = pushList(pane);
        QTRY_COMPARE(list->rows().size(), 3);
        // Row index 1 is the second article, which has id 2 because ids start at 1.
        tap(list->rows().at(1)->findChild<Brutal*>("articleRow"));
        QTRY_VERIFY(qobject_cast<ArticlePage*>(pane.nav->top()));
        QCOMPARE(json::integer(qobject_cast<ArticlePage*>(pane.nav->top())->shown(), "id"), 2);
        auto* card = new ArticleCard(article(9));
        pane.root->setLayout(new QVBoxLayout);
        pane.root->layout()->addWidget(card);
        // The page opened from the row has to go first; otherwise the check after the card's tap
        // would already pass on that old page.
        pane.nav->popToFirst();
        QTRY_COMPARE(pane.nav->depth(), 1);
        card->show();
        tap(card);
        QTRY_VERIFY(qobject_cast<ArticlePage*>(pane.nav->top()));
        QCOMPARE(json::integer(qobject_cast<ArticlePage*>(pane.nav->top())->shown(), "id"), 9);
    }

    // ---------------------------------------------------------------- reading page

    void theGivenRecordUntilTheFullOneArrives() {
        backend().route("GET", "/articles/3421", [](const dev::Request&) {
            QJsonObject a = article(3421);
            a.insert("title", "GitHub资源下载攻略");
            a.insert("author", "编辑部");
            a.insert("content",
                     "<h2>第一步</h2><p>看系统</p><p>undefined</p><ul><li>看架构</li></ul>"
                     "<p><a href=\"/archives/3402\">下载加速</a></p>");
            // The delay keeps the answer away long enough to see the given record and the spinner
            // before they are replaced.
            return dev::Response::json(a).withDelay(300);
        });
        // What the package picker opens, through the routes.
        const QJsonObject fixed{
            {"id", 3421}, {"title", "GitHub资源下载攻略"}, {"url", "https://store.example/archives/3421"}};
        QWidget* made = routes::articlePage(fixed);
        auto* page = qobject_cast<ArticlePage*>(made);
        QVERIFY(page);
        bvtest::Pane pane(QSize(900, 700));
        pane.nav->push(page, noTransition());
        QCOMPARE(child<ElidedLabel>(page, "articleTitle")->text(), QString("GitHub资源下载攻略"));
        QCOMPARE(child<ElidedLabel>(page, "articleMeta")->text(), QString(" · — · 1 分钟读完"));
        QVERIFY(showing(page, "articleSpinner"));
        QTRY_VERIFY(page->loaded());
        QCOMPARE(child<ElidedLabel>(page, "articleMeta")->text(),
                 QString("编辑部 · 2025-12-18 · 3 分钟读完"));
        QVERIFY(page->body());
        const QString plain = page->body()->toPlainText();
        QVERIFY(plain.contains("看系统") && plain.contains("看架构"));
        // A paragraph holding just the word "undefined" is dropped, while its neighbours stay.
        QVERIFY(!plain.contains("undefined"));

        // A link asks before it leaves, with its address made whole.
        QStringList opened;
        // The open handler is global and refers to the local `opened`. The guard is declared after
        // that list and so runs before it is destroyed, which leaves no handler pointing at a dead
        // list.
        const auto restore = qScopeGuard([] { installFeatureRoutes(); });
        routes::setOpenUrl([&opened](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            opened << url;
            // The outer lambda is a plain function that records at the call; the coroutine it
            // returns captures nothing, so its task does not depend on the lambda's lifetime.
            return []() -> QCoro::Task<> { co_return; }();
        });
        // The link is signalled directly, without a click. A path gains the host of the article's
        // own link, and a whole address passes through unchanged.
        Q_EMIT page->body()->anchorClicked(QUrl("/archives/3402"));
        Q_EMIT page->body()->anchorClicked(QUrl("https://github.com/videolan/vlc"));
        QCOMPARE(opened,
                 (QStringList{"https://store.example/archives/3402", "https://github.com/videolan/vlc"}));
    }

    // The package picker's "如何区分版本？" opens the reading page of its guide above itself.
    void thePickersGuideOpensTheArticle() {
        backend().route("GET", "/articles/3421", [](const dev::Request&) {
            QJsonObject a = article(3421);
            a.insert("title", "GitHub资源下载攻略");
            a.insert("content", "<h2>第一步：看系统</h2><p>文件名里通常带着系统的名字。</p>");
            return dev::Response::json(a);
        });
        bvtest::Pane pane(QSize(900, 700));
        // The task is kept and polled, not awaited: it ends when the picker closes, and the test
        // still has to work with the open picker.
        auto task = showDownloadPackages(pane.root, {}, false, QStringLiteral("官方下载"));
        DownloadPackagePicker* picker = nullptr;
        QTRY_VERIFY((picker = pane.nav->findChild<DownloadPackagePicker*>()));
        tap(picker->findChild<QWidget*>(QStringLiteral("versionGuide")));
        ArticlePage* page = nullptr;
        QTRY_VERIFY((page = qobject_cast<ArticlePage*>(pane.nav->top())));
        // QPointer turns null when its widget is destroyed, so `below` proves that the picker
        // survives under the article and `reading` that the popped page is really gone.
        const QPointer<DownloadPackagePicker> below(picker);
        QVERIFY(below && !task.isReady());
        QCOMPARE(json::integer(page->shown(), "id"), 3421);
        QCOMPARE(child<ElidedLabel>(page, "articleTitle")->text(), QString("GitHub资源下载攻略"));
        QTRY_VERIFY(page->loaded());
        QVERIFY(page->body()->toPlainText().contains("看系统"));
        QCOMPARE(backend().requests("GET", "/articles/3421").size(), 1);
        const QPointer<ArticlePage> reading(page);
        pane.nav->pop();
        QTRY_VERIFY(!reading);
        QVERIFY(below && !task.isReady());
        // Neither opening nor leaving the guide may finish the picker's task; closing the picker
        // does.
        closeSheet(picker);
        QTRY_VERIFY(task.isReady());
    }

    // Pictures of the body come from the web only: a local file or another scheme is never
    // read, and the web one is shown once it has arrived.
    void onlyWebPicturesAreFetched() {
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The route keeps its own copy of the bytes, and the count at the end uses it to show that
        // the picture was fetched once.
        backend().routeRaw("GET", "/article-img/1\\.png",
                           [png](const dev::Request&) { return dev::Response::text(png, 200, "image/png"); });
        const QString web = backend().url("/article-img/1.png");
        backend().route("GET", "/articles/5", [web](const dev::Request&) {
            QJsonObject a = article(5);
            a.insert("content", QStringLiteral("<p>图一</p><p><img src=\"file:///etc/hostname\"/></p>"
                                               "<p><img src=\"ftp://127.0.0.1/a.png\"/></p>"
                                               "<p><img src=\"/article-img/1.png\"/></p>"
                                               "<p><img src=\"%1\"/></p><p>完</p>")
                                    .arg(web));
            return dev::Response::json(a);
        });
        bvtest::Pane pane(QSize(900, 700));
        auto* page = new ArticlePage(article(5));
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->loaded() && page->body());
        // Four sources are in the body, yet the list must hold exactly one address. The file, the
        // ftp link and the bare path add no entry of their own.
        QTRY_COMPARE(page->body()->askedPictures(), QStringList{web});
        QTextDocument* doc = page->body()->document();
        // Reads the size afresh from the document, since the picture stored under this address is
        // replaced when it arrives and again when the page narrows.
        const auto shownSize = [doc, web] {
            return doc->resource(QTextDocument::ImageResource, QUrl(web)).value<QImage>().size();
        };
        QTRY_COMPARE(shownSize(), QSize(640, 360));
        // The line holding the picture is as tall as the picture, not a multiple of it.
        QTextBlock block = doc->begin();
        // Looks for the block whose first fragment is the web picture. If none matches, the loop
        // ends on an invalid block, which the next check catches.
        for (; block.isValid(); block = block.next()) {
            const QTextFragment f = block.begin().fragment();
            if (f.isValid() && f.charFormat().isImageFormat() && f.charFormat().toImageFormat().name() == web)
                break;
        }
        QVERIFY(block.isValid());
        QVERIFY(block.next().isValid());
        // The distance between the tops of two neighbouring blocks includes spacing, so it may
        // exceed 360 but must stay under 360 * 1.25 = 450. That is why a block after the picture
        // is required.
        const double line = doc->documentLayout()->blockBoundingRect(block.next()).top() -
                            doc->documentLayout()->blockBoundingRect(block).top();
        QVERIFY2(line >= 360 && line < 360 * 1.25, qPrintable(QString::number(line)));
        // A narrower page fits the picture to its text width.
        pane.window.resize(420, 700);
        // The navigator is sized by hand along with the window. The picture must then fit the
        // narrower view but stay above 300 wide, and the count of 1 shows that refitting does not
        // fetch again.
        pane.nav->setGeometry(0, 0, 420, 700);
        QTRY_VERIFY(shownSize().width() <= page->body()->viewport()->width());
        QVERIFY(shownSize().width() > 300);
        QCOMPARE(backend().count("GET", "/article-img/.*"), 1);
    }

    // A body longer than the reader lays out shows what fits and says the rest is cut; one
    // past what the gateway reads fails with its text and is never cached.
    void hugeBodies_data() {
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<qint64>("cap");  // 0: the gateway's own
        QTest::addColumn<bool>("tooBig");
        // The character used takes three bytes in UTF-8, so a third of 5 MB in characters makes a
        // body of about 5 MB. The second row is about 300,000 bytes against a cap of 65,536.
        QTest::newRow("5 MB, cut") << qsizetype(5 << 20) / 3 << qint64(0) << false;
        QTest::newRow("past the gateway's cap") << qsizetype(100000) << qint64(64 * 1024) << true;
    }
    void hugeBodies() {
        QFETCH(qsizetype, units);
        QFETCH(qint64, cap);
        QFETCH(bool, tooBig);
        QJsonObject a = article(9);
        a.insert("content", QStringLiteral("<p>") + QString(units, QChar(u'字')) + QStringLiteral("</p>"));
        dev::ServedFile file;
        file.data = QJsonDocument(a).toJson(QJsonDocument::Compact);
        file.contentType = "application/json";
        // The path needs the API prefix here, unlike the paths given to route().
        backend().serveFile(QString::fromLatin1(dev::kApiPrefix) + "/articles/9", file);
        Api::I().setAnswerCapForTests(cap);
        bvtest::Pane pane(QSize(900, 700));
        auto* page = new ArticlePage(article(9));
        pane.nav->push(page, noTransition());
        if (tooBig) {
            QTRY_VERIFY(showing(page, "articleFailure"));
            QCOMPARE(child<ElidedLabel>(page, "articleFailure")->text(),
                     QStringLiteral("内容太大，无法显示"));
            // Asking for the row again must also give nothing; a copy kept from the refused answer
            // would show up here.
            QVERIFY(!await(Api::I()._row("/articles/9")));
            return;
        }
        QTRY_VERIFY(page->loaded() && page->body());
        QVERIFY(page->body()->cut());
        QVERIFY(page->body()->toPlainText().endsWith(HtmlView::cutNote()));
        // The 64 extra characters leave room for the closing note and block ends. The single
        // layout that follows shows that the long text is not laid out over and over.
        QVERIFY(page->body()->document()->characterCount() < HtmlView::kMaxUnits + 64);
        QTRY_COMPARE(page->body()->layouts(), 1);
    }

    void aFailedLoadKeepsTheGivenRecordAndSharesIt() {
        backend().route("GET", "/articles/7",
                        [](const dev::Request&) { return dev::Response::error(404, "文章不存在或已下线"); });
        QList<ShareData> shared;
        const auto restore = qScopeGuard([] { installFeatureRoutes(); });
        routes::setOpenShare([&shared](QWidget*, ShareData d) -> QCoro::Task<> {
            shared << d;
            return []() -> QCoro::Task<> { co_return; }();
        });
        QJsonObject given = article(7);
        // An empty cover must act like a missing one, so no cover area may appear.
        given.insert("cover", "");
        bvtest::Pane pane(QSize(900, 700));
        auto* page = new ArticlePage(given);
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->error());
        QCOMPARE(child<ElidedLabel>(page, "articleFailure")->text(), QString("文章不存在或已下线"));
        QVERIFY(!showing(page, "articleSpinner"));
        QCOMPARE(child<ElidedLabel>(page, "articleTitle")->text(), QString("第 7 篇文章"));
        QVERIFY(!showing(page, "articleCover"));
        tap(page->shareButton());
        QTRY_COMPARE(shared.size(), 1);
        // The full record never came, so the id and link shared can only be those of the given
        // record.
        QCOMPARE(shared.first().id, 7);
        QCOMPARE(shared.first().url, QString("https://store.example/archives/7"));
    }
};

// Supplies main(), which runs the private slots as tests and feeds a slot from the one of the same
// name ending in _data. The .moc include has to follow because a class with Q_OBJECT is declared
// in a .cpp file.
QTEST_MAIN(TestArticles)
#include "test_articles.moc"
