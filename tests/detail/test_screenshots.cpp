/*
 * Tests screenshot thumbnails, the paged viewer and saving a picture, with images generated in
 * memory and served by a test backend. A test registers bytes under a path, gives the resulting
 * URL to a FitShot, a ShotPage or the viewer, and polls until loading has settled before it
 * measures or clicks. The save tests follow a picture from download through the private temp
 * folder to a fake gallery. The time scale and the Api are global state, so the fixture resets
 * them between or after the tests.
 */
#include "detail/screenshots.h"
#include "detail/shot_saver.h"

#include "core/image_loader.h"
#include "core/private_folder.h"
#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/net_image.h"
#include "ui/routes.h"
#include "ui/save_feedback.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Draws a plain image of the given size and encodes it in memory. The buffer writes straight into
// bytes, which is declared first and so outlives it.
QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3d, 0x7b, 0xd8));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The content type is independent of the data, which lets the save test label the same PNG bytes
// as several formats.
void serve(bvtest::TestBackend& backend, const QString& path, QByteArray data, QByteArray type) {
    dev::ServedFile file;
    file.data = std::move(data);
    file.contentType = std::move(type);
    backend->serveFile(path, file);
}

// Gives an empty string when there is no card or no label, so a comparison in a test fails with a
// readable message instead of dereferencing null.
QString feedbackText() {
    QWidget* card = currentFeedbackCard();
    if (!card) return QString();
    const auto labels = card->findChildren<ElidedLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The cast yields null while any other page is on top, so callers can poll it until the viewer has
// arrived.
ShotViewer* viewerIn(bvtest::Pane& pane) {
    return qobject_cast<ShotViewer*>(pane.nav->top());
}

// List index i belongs to the file numbered i + 1: index 2 is /v/3.png and shows as "3 / 5".
QStringList fiveShots(bvtest::TestBackend& backend) {
    QStringList urls;
    for (int i = 1; i <= 5; ++i) {
        const QString path = QStringLiteral("/v/%1.png").arg(i);
        serve(backend, path, encoded({320, 200}, "PNG"), "image/png");
        urls << backend.server().url(path);
    }
    return urls;
}

// Delivers the event directly and synchronously, so the new scale can be read as soon as this
// returns. A positive delta zooms in and a negative one zooms out.
void wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(w->rect().center()), w->mapToGlobal(QPointF(w->rect().center())), {}, {0, delta},
                  Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

class TestScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }
    // Runs before each test function and data row, so the scale of 1 set by the save tests does
    // not leak, even when a failed check ends one of them early.
    void init() { timescale::set(0); }
    // The gallery test resets the Api in its last line, which a failed check would skip; this
    // covers that case.
    void cleanupTestCase() { Api::resetForTests(); }

    void widths_data();
    void widths();
    void thumbnailLearnsItsRatio();
    void viewerCounterAndBounds();
    void viewerClosesOutsideTheCard();
    void pictureFitsItsPageAndZooms();
    void saveGoesToTheGallery_data();
    void saveGoesToTheGallery();
    void failedSaveSaysWhy_data();
    void failedSaveSaysWhy();
    void demoScreenshotsComeInSeveralShapes();
};

void TestScreenshots::widths_data() {
    QTest::addColumn<double>("ratio");  // < 0: not known
    QTest::addColumn<double>("width");
    // At height 226 the ratio 10 is capped at 2.2, giving 226 × 2.2 = 497.2, the same width as the
    // row exactly at the bound.
    QTest::newRow("very wide") << 10.0 << 497.2;
    // A ratio of 0.1 is raised to 0.42, giving 226 × 0.42 = 94.92, so a tall picture keeps a
    // visible width.
    QTest::newRow("very tall") << 0.1 << 94.92;
    // An unknown ratio is treated as 1.4, giving 226 × 1.4 = 316.4.
    QTest::newRow("unknown") << -1.0 << 316.4;
    QTest::newRow("square") << 1.0 << 226.0;
    QTest::newRow("at the upper bound") << 2.2 << 497.2;
}

void TestScreenshots::widths() {
    QFETCH(double, ratio);
    QFETCH(double, width);
    const std::optional<double> r = ratio < 0 ? std::nullopt : std::optional(ratio);
    // The widths are products of inexact doubles, so an exact comparison could fail.
    QVERIFY(qFuzzyCompare(FitShot::widthFor(r, 226), width));
}

void TestScreenshots::thumbnailLearnsItsRatio() {
    bvtest::TestBackend backend;
    serve(backend, "/t/wide.png", encoded({1000, 100}, "PNG"), "image/png");
    serve(backend, "/t/tall.jpg", encoded({100, 1000}, "JPEG"), "image/jpeg");
    const QString wide = backend.server().url("/t/wide.png");
    const QString tall = backend.server().url("/t/tall.jpg");
    const QString missing = backend.server().url("/t/missing.png");
    bvtest::Pane pane;

    auto* first = new FitShot(wide, 226, pane.root);
    first->show();
    // Read before the event loop can deliver the picture: the width is still the one for an
    // unknown ratio, 316.4 rounded to 316.
    QCOMPARE(first->width(), 316);
    QTRY_COMPARE(first->width(), 497);
    QCOMPARE(first->height(), 226);
    // The remembered ratio is the true 10.0; the cap of 2.2 applies only when a width is worked
    // out from it.
    QVERIFY(qFuzzyCompare(*FitShot::knownRatio(wide), 10.0));

    // A second thumbnail of the same picture starts at its width, without moving.
    auto* second = new FitShot(wide, 226, pane.root);
    QCOMPARE(second->width(), 497);
    QVERIFY(!second->isAnimating());

    auto* narrow = new FitShot(tall, 226, pane.root);
    narrow->show();
    // 94.92 becomes 95, so widths are rounded and not cut off. The other two values, 316.4 and
    // 497.2, would not show the difference.
    QTRY_COMPARE(narrow->width(), 95);

    auto* broken = new FitShot(missing, 226, pane.root);
    broken->show();
    QTRY_COMPARE(broken->image()->state(), NetImg::State::Fallback);
    // A failed load must leave the ratio unset, so the thumbnail keeps the width for an unknown
    // shape.
    QVERIFY(!broken->ratio());
    QCOMPARE(broken->width(), 316);
}

void TestScreenshots::viewerCounterAndBounds() {
    bvtest::TestBackend backend;
    const QStringList urls = fiveShots(backend);
    bvtest::Pane pane;

    // An empty list must not open a viewer, which would have no page to show and nothing to count.
    showShots(pane.root, {}, 0);
    QCOMPARE(pane.nav->depth(), 1);

    routes::showShots(pane.root, urls, 2);
    ShotViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = viewerIn(pane)));
    QCOMPARE(viewer->counterText(), QStringLiteral("3 / 5"));
    QCOMPARE(viewer->findChild<ElidedLabel*>(QStringLiteral("shotCounter"))->text(), QStringLiteral("3 / 5"));
    ShotPager* pager = viewer->pager();
    // The viewer has to give the pager the focus by itself for real key presses to reach it. The
    // key clicks below are sent straight to the pager and would not reveal a missing focus.
    QTRY_VERIFY(pager->hasFocus());
    // Only the page in view is built.
    QVERIFY(pager->builtPage(2));
    QVERIFY(!pager->builtPage(0));
    QVERIFY(!pager->builtPage(4));

    QTest::keyClick(pager, Qt::Key_Right);
    QTest::keyClick(pager, Qt::Key_Right);
    QCOMPARE(viewer->counterText(), QStringLiteral("5 / 5"));
    // Already on the last page, so this press must change nothing; paging does not wrap round.
    QTest::keyClick(pager, Qt::Key_Right);
    QCOMPARE(viewer->counterText(), QStringLiteral("5 / 5"));
    QCOMPARE(pager->page(), 4);
    // Only four steps lead back from the fifth picture to the first, so the two extra presses test
    // the lower end.
    for (int i = 0; i < 6; ++i) QTest::keyClick(pager, Qt::Key_Left);
    QCOMPARE(viewer->counterText(), QStringLiteral("1 / 5"));
    QCOMPARE(viewer->findChild<ElidedLabel*>(QStringLiteral("shotCounter"))->text(), QStringLiteral("1 / 5"));
    QVERIFY(pager->builtPage(0)->isVisible());
    // Page 4 was built when it was visited and is kept hidden afterwards, which is why it can be
    // dereferenced here.
    QVERIFY(!pager->builtPage(4)->isVisible());

    // The mouse pages with the buttons on the pager's edges; none beyond the ends.
    QWidget* previous = viewer->findChild<QWidget*>(QStringLiteral("shotPrevious"));
    QWidget* next = viewer->findChild<QWidget*>(QStringLiteral("shotNext"));
    QVERIFY(previous && next);
    QVERIFY(!previous->isVisible());
    QVERIFY(next->isVisible());
    QVERIFY(pager->geometry().contains(next->geometry()));
    for (int i = 0; i < 4; ++i) QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
    QCOMPARE(viewer->counterText(), QStringLiteral("5 / 5"));
    QVERIFY(!next->isVisible());
    QTest::mouseClick(previous, Qt::LeftButton, {}, previous->rect().center());
    QCOMPARE(viewer->counterText(), QStringLiteral("4 / 5"));
    // Clicks on the paging buttons must not count as clicks outside the card, which would close
    // the viewer.
    QCOMPARE(pane.nav->depth(), 2);

    // An index past the end shows the last picture.
    pane.nav->pop();
    // Waits for the old viewer to leave; otherwise viewerIn could return it again, with its
    // counter at "4 / 5".
    QTRY_COMPARE(pane.nav->depth(), 1);
    showShots(pane.root, urls, 9);
    QTRY_VERIFY((viewer = viewerIn(pane)));
    QCOMPARE(viewer->counterText(), QStringLiteral("5 / 5"));
}

void TestScreenshots::viewerClosesOutsideTheCard() {
    bvtest::TestBackend backend;
    const QStringList urls = fiveShots(backend);
    bvtest::Pane pane;
    showShots(pane.root, urls, 0);
    ShotViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = viewerIn(pane)));
    ShotPage* page = viewer->pager()->builtPage(0);
    // The card is laid out around the loaded picture, so clicks aimed at it wait until the picture
    // is shown.
    QTRY_COMPARE(page->image()->state(), NetImg::State::Shown);

    QTest::mouseClick(page->card(), Qt::LeftButton, {}, page->card()->rect().center());
    QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("shotZoom")), Qt::LeftButton);
    // Depth 2 is the root page plus the viewer: clicks on the card and on the picture itself must
    // not close it.
    QCOMPARE(pane.nav->depth(), 2);

    // A point near the page's corner lies outside the card, and clicking there closes the viewer.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_COMPARE(pane.nav->depth(), 1);

    showShots(pane.root, urls, 1);
    QTRY_VERIFY((viewer = viewerIn(pane)));
    QWidget* close = viewer->findChild<QWidget*>(QStringLiteral("shotClose"));
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    QTRY_COMPARE(pane.nav->depth(), 1);
}

void TestScreenshots::pictureFitsItsPageAndZooms() {
    bvtest::TestBackend backend;
    serve(backend, "/z/small.png", encoded({200, 100}, "PNG"), "image/png");
    serve(backend, "/z/big.png", encoded({4000, 1000}, "PNG"), "image/png");
    // This page has no parent and is never shown, so its layout must follow from the resize and
    // the finished load alone.
    ShotPage small(backend.server().url("/z/small.png"));
    small.resize(800, 500);
    QTRY_COMPARE(small.image()->state(), NetImg::State::Shown);
    QWidget* view = small.findChild<QWidget*>(QStringLiteral("shotZoom"));
    // Never blown up past its own size.
    QCOMPARE(view->size(), QSize(200, 100));

    ShotPage big(backend.server().url("/z/big.png"));
    big.resize(800, 500);
    QTRY_COMPARE(big.image()->state(), NetImg::State::Shown);
    view = big.findChild<QWidget*>(QStringLiteral("shotZoom"));
    // The picture is 4:1, so one pixel of rounding in the height shifts the matching width by
    // four, hence the tolerance.
    QVERIFY(qAbs(view->width() - 4 * view->height()) <= 4);
    // The card must end inside the 800 pixel page, while the lower limit on the width catches a
    // picture shrunk far more than needed.
    QVERIFY(big.card()->geometry().right() < 800 && view->width() > 700);

    // More steps than the zoom range needs, so landing exactly on the maximum shows that the scale
    // is clamped.
    for (int i = 0; i < 20; ++i) wheel(view, 120);
    QCOMPARE(big.scale(), ShotPage::kMaxScale);
    QVERIFY(qAbs(big.image()->width() - view->width() * ShotPage::kMaxScale) <= 1);
    // Twice as many steps as before, because this run starts at the maximum and has to cross the
    // whole range.
    for (int i = 0; i < 40; ++i) wheel(view, -120);
    QCOMPARE(big.scale(), ShotPage::kMinScale);
}

void TestScreenshots::saveGoesToTheGallery_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("ext");
    QTest::newRow("png") << QByteArray("image/png") << "png";
    QTest::newRow("jpeg") << QByteArray("image/jpeg") << "jpg";
    // The extension comes from the content type, and parameters after the semicolon must not stop
    // it from being recognised.
    QTest::newRow("webp with parameters") << QByteArray("image/webp; charset=binary") << "webp";
    // A type that names no picture falls back to jpg. The served path has no suffix that could
    // help.
    QTest::newRow("no picture type") << QByteArray("application/octet-stream") << "jpg";
}

void TestScreenshots::saveGoesToTheGallery() {
    QFETCH(QByteArray, type);
    QFETCH(QString, ext);
    // The confirmation card stays its 2 s.
    timescale::set(1);
    bvtest::TestBackend backend;
    apitest::freshApi();
    QVERIFY(apitest::initApi());
    // Logging in gives the Api a token it could send. Without one, the header check at the end
    // would prove nothing.
    apitest::await(
        Api::I().setAuth(QJsonObject{{"token", "secret-token"}, {"user", QJsonObject{{"id", 1}}}}));
    QVERIFY(Api::I().loggedIn());
    // The bytes are PNG in every row, whatever type is announced, so the gallery must receive them
    // unchanged and not re-encoded.
    const QByteArray bytes = encoded({640, 400}, "PNG");
    serve(backend, "/s/pic", bytes, type);
    serve(backend, "/s/other.png", encoded({20, 20}, "PNG"), "image/png");
    bvtest::FakeGallerySaver gallery;
    bvtest::Pane pane;
    // Opens on the second picture, so saving the first one of the list by mistake would be
    // noticed.
    showShots(pane.root, {backend.server().url("/s/other.png"), backend.server().url("/s/pic")}, 1);
    ShotViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = viewerIn(pane)));

    QWidget* save = viewer->findChild<QWidget*>(QStringLiteral("shotSave"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // Read without polling, so the flag must already be up when the clicks return. That flag is
    // what holds off the second click.
    QVERIFY(viewer->saving());
    QTRY_VERIFY(!viewer->saving());
    QCOMPARE(feedbackText(), QStringLiteral("已保存到图片库 · Brivane开源集"));
    // The repeated tap waited for the first save.
    QCOMPARE(gallery.saved.size(), 1);
    QCOMPARE(gallery.saved[0].bytes, bytes);
    QVERIFY(gallery.saved[0].fileName.startsWith(QLatin1String("bv_image_")));
    QCOMPARE(QFileInfo(gallery.saved[0].fileName).suffix(), ext);

    const auto request = backend->last("GET", "^/s/pic$");
    QVERIFY(request);
    // Pictures may come from any host, so the login token must stay out of their requests.
    QVERIFY(!request->hasHeader(QStringLiteral("X-BV-Token")));
    // The private copy is gone once the gallery has its own.
    QVERIFY(QDir(privateTempFolder()).entryList(QDir::Files).isEmpty());
    Api::resetForTests();
}

void TestScreenshots::failedSaveSaysWhy_data() {
    QTest::addColumn<QString>("path");  // "" = an address that is not http(s)
    QTest::addColumn<QString>("galleryError");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not found") << "/f/missing.png"
                               << ""
                               << "保存失败：请求失败（404）";
    // This file does exist, so the download succeeds and only the gallery can fail. Its message
    // must reach the user word for word.
    QTest::newRow("gallery refuses") << "/f/ok.png"
                                     << "没有访问图片库的权限"
                                     << "保存失败：没有访问图片库的权限";
    QTest::newRow("not a web address") << ""
                                       << ""
                                       << "保存失败：图片地址不正确";
}

void TestScreenshots::failedSaveSaysWhy() {
    QFETCH(QString, path);
    QFETCH(QString, galleryError);
    QFETCH(QString, shown);
    timescale::set(1);
    bvtest::TestBackend backend;
    serve(backend, "/f/ok.png", encoded({40, 40}, "PNG"), "image/png");
    bvtest::FakeGallerySaver gallery;
    gallery.failWith = galleryError;
    bvtest::Pane pane;
    const QString url = path.isEmpty() ? QStringLiteral("file:///etc/hostname") : backend.server().url(path);
    showShots(pane.root, {url}, 0);
    ShotViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = viewerIn(pane)));
    // Calls save() directly, as the button itself is covered by the gallery test.
    viewer->save();
    QTRY_VERIFY(!viewer->saving());
    QCOMPARE(feedbackText(), shown);
    QVERIFY(gallery.saved.isEmpty());
    QVERIFY(!viewer->saving());
    // No private copy may stay behind after a failure either, including when the download worked
    // and the gallery then refused it.
    QVERIFY(QDir(privateTempFolder()).entryList(QDir::Files).isEmpty());
}

void TestScreenshots::demoScreenshotsComeInSeveralShapes() {
    // In this mode the backend supplies the pictures itself, so nothing is registered with
    // serve().
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    const struct {
        const char* path;
        QSize size;
        QByteArray type;
    } shots[] = {{"/shots/1101-1.png", {1280, 800}, "image/png"},
                 {"/shots/1101-2.png", {1600, 900}, "image/png"},
                 {"/shots/1101-3.jpg", {720, 1520}, "image/jpeg"},
                 {"/shots/1101-4.webp", {2520, 1080}, "image/webp"}};
    for (const auto& shot : shots) {
        const QImage image = apitest::await(NetImageLoader::I().load(backend.server().url(shot.path)));
        QCOMPARE(image.size(), shot.size);
        // Confirms that the picture was really requested from the backend and did not come from an
        // earlier load.
        const auto request = backend->last("GET", QStringLiteral("^") + shot.path + "$");
        QVERIFY(request);
    }
    // Picture 1101-1 exists only as png, so another suffix must not find it. The failed load
    // arrives as a null image.
    QVERIFY(apitest::await(NetImageLoader::I().load(backend.server().url("/shots/1101-1.gif"))).isNull());
}

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
