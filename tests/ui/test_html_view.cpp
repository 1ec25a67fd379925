#include "ui/html_view.h"

#include "core/image_loader.h"
#include "core/picture_box.h"
#include "support/await.h"
#include "support/support.h"

#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>

#include <memory>

namespace {

// An article body of at least `units` code units: paragraphs of text with some markup.
QString articleOf(qsizetype units) {
    const QString para = QStringLiteral(
        "<p>这是一篇很长的文章，讲的是怎样挑选一款<b>适合自己</b>的开源软件：先看它能做什么，再看"
        "它的社区是否活跃、更新是否及时，最后看看有没有<a href=\"https://example.com\">中文文档</a>。</p>");
    QString out;
    out.reserve(units + para.size());
    while (out.size() < units) out += para;
    return out;
}

// A view in a page that scrolls, as the reader shows it.
struct Shown {
    QScrollArea page;
    HtmlView* view;
    explicit Shown(const QString& html, int width = 600, bool show = true) {
        page.setWidgetResizable(true);
        page.setFrameShape(QFrame::NoFrame);
        page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* column = new QWidget;
        auto* lay = new QVBoxLayout(column);
        lay->setContentsMargins(0, 0, 0, 0);
        view = new HtmlView({.html = html});
        lay->addWidget(view);
        lay->addStretch(1);
        page.setWidget(column);
        page.resize(width, 500);
        if (show) page.show();
    }
};

QList<QTextImageFormat> pictures(QTextDocument* doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) out << it.fragment().charFormat().toImageFormat();
    return out;
}

QByteArray png(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestHtmlView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // What is laid out is bounded: a 5 MB body keeps its first kMaxUnits and says it is
    // cut; a body under the bound is shown whole, without the note.
    void longBodiesAreCut_data() {
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<bool>("cut");
        QTest::newRow("an ordinary article") << qsizetype(20000) << false;
        QTest::newRow("just under the bound") << HtmlView::kMaxUnits - 400 << false;
        QTest::newRow("5 MB") << qsizetype(5 << 20) << true;
    }
    void longBodiesAreCut() {
        QFETCH(qsizetype, units);
        QFETCH(bool, cut);
        QString html = articleOf(units);
        if (!cut) html.truncate(html.lastIndexOf(QStringLiteral("<p>")));
        HtmlView view({.html = html});
        QCOMPARE(view.cut(), cut);
        const QString text = view.toPlainText();
        QCOMPARE(text.endsWith(HtmlView::cutNote()), cut);
        QVERIFY(view.document()->characterCount() < HtmlView::kMaxUnits + 64);
        if (!cut) {
            QTextDocument whole;
            whole.setHtml(html);
            QCOMPARE(text, whole.toPlainText());
        }
    }

    // The text is laid out once per width: not when only the height changes, not for a
    // resize to the same width, not when the widget's font changes; again for a new width.
    void laysOutOnlyForANewWidth() {
        Shown s(articleOf(30000));
        QTRY_COMPARE(s.view->layouts(), 1);
        const int tall = s.view->height();
        QVERIFY(tall > 1000);
        s.page.resize(600, 700);
        QCoreApplication::processEvents();
        s.view->resize(s.view->width(), s.view->height());
        s.view->setFont(QFont(QStringLiteral("serif"), 30));
        QCoreApplication::processEvents();
        QCOMPARE(s.view->layouts(), 1);
        QCOMPARE(s.view->document()->defaultFont(), ui::font(15, 400));
        QCOMPARE(s.view->height(), tall);
        s.page.resize(400, 700);
        QTRY_COMPARE(s.view->layouts(), 2);
        QVERIFY(s.view->height() > tall);
    }

    // Picture boxes come from the real shape within the column (600 wide here), whatever the
    // width and height attributes say; before the picture is there, sane attributes keep a
    // box and others keep none.
    void pictureBoxesFromAttributes_data() {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QSizeF>("box");  // empty: no size of its own
        QTest::newRow("missing") << "" << true << QSizeF(600, 450);
        QTest::newRow("zero") << "width=\"0\" height=\"0\"" << true << QSizeF(600, 450);
        QTest::newRow("negative") << "width=\"-20\" height=\"-5\"" << true << QSizeF(600, 450);
        QTest::newRow("99999") << "width=\"99999\" height=\"99999\"" << true << QSizeF(600, 450);
        QTest::newRow("a smaller width") << "width=\"200\"" << true << QSizeF(200, 150);
        QTest::newRow("missing, not there yet") << "" << false << QSizeF();
        QTest::newRow("zero, not there yet") << "width=\"0\" height=\"0\"" << false << QSizeF();
        QTest::newRow("99999, not there yet")
            << "width=\"99999\" height=\"99999\"" << false << QSizeF(600, 600);
        QTest::newRow("tall claim, not there yet")
            << "width=\"600\" height=\"99999\"" << false
            << QSizeF(600 * kMaxPictureHeight / 99999, kMaxPictureHeight);
    }
    void pictureBoxesFromAttributes() {
        QFETCH(QString, attributes);
        QFETCH(bool, arrived);
        QFETCH(QSizeF, box);
        bvtest::TestBackend backend;
        backend->routeRaw("GET", "/pic/.*\\.png", [](const dev::Request&) {
            return dev::Response::text(png({800, 600}), 200, "image/png");
        });
        const QString url =
            backend->url(QStringLiteral("/pic/%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        if (arrived)
            QVERIFY(!bvtest::await(NetImageLoader::I().load(url)).isNull());
        else
            backend->routeRaw("GET", "/pic/.*",
                              [](const dev::Request&) { return dev::Response::dropped(60000); });
        Shown s(QStringLiteral("<p>图</p><p><img src=\"%1\" %2/></p><p>完</p>").arg(url, attributes));
        QTRY_COMPARE(s.view->layouts(), 1);
        QCOMPARE(s.view->viewport()->width(), 600);
        const QList<QTextImageFormat> shown = pictures(s.view->document());
        QCOMPARE(shown.size(), 1);
        if (box.isEmpty()) {
            QVERIFY(!shown[0].hasProperty(QTextFormat::ImageWidth));
            QVERIFY(!shown[0].hasProperty(QTextFormat::ImageHeight));
        } else {
            QCOMPARE(QSizeF(shown[0].width(), shown[0].height()), box);
        }
        QVERIFY(s.view->height() < 2 * 600 + 200 || box.height() == kMaxPictureHeight);
    }

    // A picture that cannot be had leaves no empty box, whatever its attributes claimed.
    void aFailedPictureLeavesNoBox() {
        bvtest::TestBackend backend;
        backend->routeRaw("GET", "/gone\\.png",
                          [](const dev::Request&) { return dev::Response::error(404, "x"); });
        Shown s(QStringLiteral("<p>图</p><p><img src=\"%1\" width=\"600\" height=\"99999\"/></p>")
                    .arg(backend->url(QStringLiteral("/gone.png"))));
        QTRY_COMPARE(s.view->layouts(), 1);
        QTRY_VERIFY(!pictures(s.view->document())[0].hasProperty(QTextFormat::ImageHeight));
        QTRY_VERIFY(s.view->height() < 200);
    }

    // A picture that another view brought in between this one's making and its first
    // layout takes its real shape too.
    void aPictureCachedMeanwhileTakesItsShape() {
        bvtest::TestBackend backend;
        backend->routeRaw("GET", "/meanwhile\\.png", [](const dev::Request&) {
            return dev::Response::text(png({300, 600}), 200, "image/png");
        });
        const QString url = backend->url(QStringLiteral("/meanwhile.png"));
        auto s = std::make_unique<Shown>(QStringLiteral("<p><img src=\"%1\"/></p>").arg(url), 600, false);
        QVERIFY(!bvtest::await(NetImageLoader::I().load(url)).isNull());
        s->page.show();
        QTRY_COMPARE(
            QSizeF(pictures(s->view->document())[0].width(), pictures(s->view->document())[0].height()),
            QSizeF(300, 600));
        QTRY_VERIFY(s->view->height() >= 600);
    }

    // A picture that arrives later takes its real shape; only then does its line grow.
    void aLatePictureTakesItsShape() {
        bvtest::TestBackend backend;
        backend->routeRaw("GET", "/late\\.png", [](const dev::Request&) {
            return dev::Response::text(png({400, 100}), 200, "image/png");
        });
        Shown s(QStringLiteral("<p><img src=\"%1\" width=\"99999\" height=\"99999\"/></p>")
                    .arg(backend->url(QStringLiteral("/late.png"))));
        QTRY_COMPARE(s.view->layouts(), 1);
        QTRY_COMPARE(
            QSizeF(pictures(s.view->document())[0].width(), pictures(s.view->document())[0].height()),
            QSizeF(600, 150));
        QTRY_VERIFY(s.view->height() < 300);
        QCOMPARE(s.view->layouts(), 1);
    }
};

QTEST_MAIN(TestHtmlView)
#include "test_html_view.moc"
