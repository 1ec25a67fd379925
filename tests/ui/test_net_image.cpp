/*
 * Runs the picture loader and the NetImg widget against a local test backend, covering accepted
 * addresses, shared downloads, the memory cache, failures and the placing of a picture in its box.
 * The loader is one shared object reached through I(), so init() empties its memory before each
 * test, and a test that changes its budget or size cap puts the old value back. A NetImg starts
 * loading when it is built, and its state is polled while the event loop carries the download.
 * Request counts on the backend tell a cached picture from a fetched one.
 */
#include "ui/net_image.h"

#include "catalog/app_icon.h"
#include "core/api.h"
#include "support/support.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace {

// Encodes a plain picture in memory. PNG is lossless, so a test can compare a decoded pixel with
// the colour exactly.
QByteArray png(QColor color, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the whole file once save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

dev::ServedFile pngFile(QColor color, QSize size = {8, 8}) {
    dev::ServedFile servedFile;
    servedFile.data = png(color, size);
    servedFile.contentType = "image/png";
    return servedFile;
}

}  // namespace

class TestNetImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        // Empties the cache folder, so that nothing kept there by an earlier run can stand in for
        // a download that a test counts.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }
    // The loader outlives each test, and so would its decoded pictures.
    void init() { NetImageLoader::I().clearMemory(); }
    void cleanupTestCase() { Api::resetForTests(); }

    void onlyWebAddressesWithHost_data();
    void onlyWebAddressesWithHost();
    void fileAddressShowsFallback();
    void neverSendsTheSignInToken();
    void sharedDownloadAndMemoryCache();
    void memoryCacheKeepsToItsBudget();
    void loaderEndEndsEveryWait();
    void failuresFallBack_data();
    void failuresFallBack();
    void appIconKeepsShippedUntilNetworkArrives();
    void placement_data();
    void placement();
};

void TestNetImage::onlyWebAddressesWithHost_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::newRow("https") << "https://img.example.cn/a.png" << true;
    // Schemes are matched without regard to case.
    QTest::newRow("http upper case") << "HTTP://img.example.cn/a.png" << true;
    // Blanks at either end do not spoil an otherwise good address.
    QTest::newRow("blanks around") << "  https://img.example.cn/a.png " << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // A host alone is not enough: the scheme has to be http or https as well.
    QTest::newRow("file with host") << "file://server/share/a.png" << false;
    // Three slashes leave the host empty, so the web scheme does not help.
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("relative") << "/wp-content/a.png" << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    QTest::newRow("ftp") << "ftp://example.cn/a.png" << false;
    QTest::newRow("qrc") << "qrc:/icons/a.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNetImage::onlyWebAddressesWithHost() {
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QCOMPARE(NetImageLoader::acceptable(url), ok);
}

void TestNetImage::fileAddressShowsFallback() {
    // A readable local picture: the loader must still refuse it.
    const QString path = bvtest::testHome() + "/local.png";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png(Qt::red));
    f.close();
    const QString url = QUrl::fromLocalFile(path).toString();
    // A refused address still completes the task, with a null picture, so a caller waiting for it
    // is not left hanging.
    QVERIFY(QCoro::waitFor(NetImageLoader::I().load(url)).isNull());
    auto* placeholder = new QLabel(QStringLiteral("无图"));
    NetImg img({.url = url, .width = 40, .height = 40, .placeholder = placeholder});
    // The widget takes the same path as for a failed download and shows its placeholder.
    QTRY_COMPARE(img.state(), NetImg::State::Fallback);
    QVERIFY(img.image().isNull());
}

void TestNetImage::neverSendsTheSignInToken() {
    bvtest::TestBackend backend;
    QVERIFY(backend.ok());
    Api::resetForTests();
    QCoro::waitFor(Api::I().init());
    // Someone has to be signed in, or the missing token below would prove nothing.
    QCoro::waitFor(Api::I().setAuth(
        QJsonObject{{"token", "secret-token-1"}, {"user", QJsonObject{{"id", 7}, {"name", "小明"}}}}));
    QVERIFY(Api::I().loggedIn());
    backend->serveFile("/wp-content/uploads/token.png", pngFile(Qt::blue));
    // The backend's own origin, where Api would send the token.
    NetImg img({.url = backend->url("/wp-content/uploads/token.png"), .width = 40, .height = 40});
    QTRY_COMPARE(img.state(), NetImg::State::Shown);
    const auto req = backend->last("GET", "/wp-content/uploads/token.png");
    QVERIFY(req);
    // Both ways of carrying the token are checked, its own header and the cookie.
    QVERIFY(!req->hasHeader("X-BV-Token"));
    QVERIFY(!req->header("Cookie").contains("secret-token-1"));
    // Shows that the request checked above did deliver the picture.
    QCOMPARE(img.image().pixelColor(2, 2), QColor(Qt::blue));
    // Api is shared as well, so the sign-in must not reach the tests that follow.
    QCoro::waitFor(Api::I().setAuth(QJsonValue()));
}

void TestNetImage::sharedDownloadAndMemoryCache() {
    bvtest::TestBackend backend;
    backend->serveFile("/img/shared.png", pngFile(Qt::green));
    const QString url = backend->url("/img/shared.png");
    NetImg a({.url = url, .width = 20, .height = 20});
    // Built before the event loop has run, so its request comes while the first is still under way
    // and has to join it: two widgets, one hit.
    NetImg b({.url = url, .width = 20, .height = 20});
    QTRY_COMPARE(a.state(), NetImg::State::Shown);
    QTRY_COMPARE(b.state(), NetImg::State::Shown);
    QCOMPARE(backend->hits("/img/shared.png"), 1);
    // Scrolled back into view: shown at once from memory.
    NetImg c({.url = url, .width = 20, .height = 20});
    // Compared without a retry: the state must already be Shown when the constructor returns, so
    // no loading state appears in between.
    QCOMPARE(c.state(), NetImg::State::Shown);
    QCOMPARE(backend->hits("/img/shared.png"), 1);
}

// Pictures beyond the budget push out the ones least recently used; a page's worth of
// pictures never piles up in memory after the page has gone.
void TestNetImage::memoryCacheKeepsToItsBudget() {
    // Whatever the screen, the budget derived from it stays between 16 and 96 MB.
    QVERIFY(NetImageLoader::screenBudget() >= 16LL * 1024 * 1024);
    QVERIFY(NetImageLoader::screenBudget() <= 96LL * 1024 * 1024);
    bvtest::TestBackend backend;
    // 256 × 256 pixels at 4 bytes each make 262144 bytes.
    const QSize size(256, 256);  // 256 KB decoded
    QStringList urls;
    for (int i = 0; i < 6; ++i) {
        const QString path = QStringLiteral("/img/budget-%1.png").arg(i);
        backend->serveFile(path, pngFile(QColor(i * 40, 0, 0), size));
        urls << backend->url(path);
    }
    NetImageLoader& loader = NetImageLoader::I();
    // Kept so that the shared loader can get its own budget back at the end.
    const qint64 budget = loader.memoryBudget();
    // Room for exactly three of the six pictures.
    loader.setMemoryBudget(3 * 256 * 1024);
    // Loaded one after another, so the order of use is the order of the list: the first three are
    // pushed out and the last three stay.
    for (const QString& url : urls) QVERIFY(!QCoro::waitFor(loader.load(url)).isNull());
    QCOMPARE(loader.memoryBytes(), 3 * 256 * 1024);
    QVERIFY(loader.cached(urls.first()).isNull());
    QVERIFY(!loader.cached(urls.last()).isNull());
    // A picture pushed out comes back when asked for again.
    QVERIFY(!QCoro::waitFor(loader.load(urls.first())).isNull());
    QVERIFY(!loader.cached(urls.first()).isNull());
    // Bringing the first picture back costs one of the three that were held, so the total does not
    // grow.
    QCOMPARE(loader.memoryBytes(), 3 * 256 * 1024);
    loader.setMemoryBudget(budget);
}

namespace {
// Waits for one picture and stores it. The optional tells a wait still open (no value) from one
// that ended with a null picture. Both parameters are taken by value, because the coroutine may
// outlive the caller's statement and a reference could dangle.
QCoro::Task<> loadInto(QString url, std::shared_ptr<std::optional<QImage>> out) {
    // Awaited apart.
    QCoro::Task<QImage> loaded = NetImageLoader::I().load(url);
    *out = co_await std::move(loaded);
}
}  // namespace

// A loader that goes (with the application) while a download is stalled ends the download
// and every wait for it: no coroutine is left behind.
void TestNetImage::loaderEndEndsEveryWait() {
    bvtest::TestBackend backend;
    dev::ServedFile stalled = pngFile(Qt::red);
    // The server stops before sending any of the picture, so the download stays open until the
    // loader goes.
    stalled.stallAfter = 0;
    backend->serveFile("/img/stalled.png", stalled);
    const QString url = backend->url("/img/stalled.png");
    auto first = std::make_shared<std::optional<QImage>>();
    auto second = std::make_shared<std::optional<QImage>>();
    // The returned tasks are dropped on purpose: the coroutines run on by themselves and report
    // through the shared optionals.
    loadInto(url, first);
    loadInto(url, second);
    // The request must have reached the server first, or the loader would go before there was a
    // download to end.
    QVERIFY(backend->waitForRequest("GET", "^/img/stalled.png$"));
    QVERIFY(!first->has_value() && !second->has_value());
    // Deleted through QObject, whose destructor is virtual, so the loader's own runs too. The next
    // init() calls I() again, which then has to supply a live loader.
    delete static_cast<QObject*>(&NetImageLoader::I());
    // No event loop runs between the deletion and these checks, so the waits must end within the
    // destructor.
    QVERIFY(first->has_value() && (*first)->isNull());
    QVERIFY(second->has_value() && (*second)->isNull());
}

void TestNetImage::failuresFallBack_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("cap");
    // A cap of 0 leaves the loader's default in place.
    QTest::newRow("not found") << 404 << QByteArray() << qint64(0);
    QTest::newRow("not a picture") << 200 << QByteArray("<html>nope</html>") << qint64(0);
    // 400 × 400 pixels stay above 200 bytes even at deflate's best ratio of about 1000 to 1, so
    // the cap is sure to be exceeded.
    QTest::newRow("over the size cap") << 200 << png(Qt::red, {400, 400}) << qint64(200);
}

void TestNetImage::failuresFallBack() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, cap);
    bvtest::TestBackend backend;
    // Gives each row its own path, such as /img/fail-not-found.png, so no row can meet the result
    // of another.
    const QString path =
        "/img/fail-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png";
    dev::ServedFile servedFile;
    servedFile.data = body;
    servedFile.contentType = "image/png";
    servedFile.status = status == 200 ? 0 : status;
    backend->serveFile(path, servedFile);
    // Must come before the widget is built, since that is when the download starts.
    if (cap > 0) NetImageLoader::I().setMaxBytes(cap);
    auto* placeholder = new QLabel(QStringLiteral("无图"));
    NetImg img({.url = backend->url(path), .width = 40, .height = 40, .placeholder = placeholder});
    QCOMPARE(img.state(), NetImg::State::Loading);
    img.show();
    // The widget is shown first because a child of a hidden parent never counts as visible; the
    // placeholder has to be held back by the loading state itself.
    QVERIFY(!placeholder->isVisible());
    QTRY_COMPARE(img.state(), NetImg::State::Fallback);
    QVERIFY(placeholder->isVisible());
    NetImageLoader::I().setMaxBytes(NetImageLoader::kDefaultMaxBytes);
}

void TestNetImage::appIconKeepsShippedUntilNetworkArrives() {
    bvtest::TestBackend backend;
    Api::resetForTests();
    QCoro::waitFor(Api::I().init());
    QVERIFY(!Api::I().iconIds().isEmpty());
    // Any id from the list will do: the test needs an app that has a shipped icon to fall back on.
    const qint64 id = *Api::I().iconIds().begin();
    backend->serveFile("/img/icon-ok.png", pngFile(Qt::magenta));
    dev::ServedFile gonePicture;
    gonePicture.status = 404;
    backend->serveFile("/img/icon-gone.png", gonePicture);
    AppIcon ok(QJsonObject{{"id", id}, {"title", "abc"}, {"icon", backend->url("/img/icon-ok.png")}}, 48);
    AppIcon gone(QJsonObject{{"id", id}, {"title", "abc"}, {"icon", backend->url("/img/icon-gone.png")}}, 48);
    // Read before the event loop has run, so this is what a user sees while the download is
    // pending.
    QCOMPARE(ok.picture(), AppIcon::Picture::Shipped);
    QCOMPARE(gone.picture(), AppIcon::Picture::Shipped);
    QTRY_COMPARE(ok.picture(), AppIcon::Picture::Network);
    // The failed download has been answered: the shipped icon stays.
    QVERIFY(backend->waitForRequests("GET", "/img/icon-gone.png"));
    // Starts as a real picture of one pixel, so a null one can only have come from load().
    QImage failed(1, 1, QImage::Format_ARGB32);
    QTRY_VERIFY(
        (failed = QCoro::waitFor(NetImageLoader::I().load(backend->url("/img/icon-gone.png")))).isNull());
    // Looked at after the loader has reported the failure, when the icon would have changed if it
    // were going to.
    QCOMPARE(gone.picture(), AppIcon::Picture::Shipped);
}

void TestNetImage::placement_data() {
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRectF>("expected");
    const QRectF box(0, 0, 100, 50);
    const int cover = int(BoxFit::Cover);
    const int contain = int(BoxFit::Contain);
    // Cover takes the larger of 100/10 and 50/10, so the picture grows to 100 × 100. Centring
    // splits the 50 pixels of overhang, which puts the top at -25.
    QTest::newRow("cover square, centred")
        << QSizeF(10, 10) << cover << int(Qt::AlignCenter) << QRectF(0, -25, 100, 100);
    QTest::newRow("cover square, top left")
        << QSizeF(10, 10) << cover << int(Qt::AlignTop | Qt::AlignLeft) << QRectF(0, 0, 100, 100);
    // Contain takes the smaller factor, 5, giving 50 × 50 with 25 pixels free on either side.
    QTest::newRow("contain square, centred")
        << QSizeF(10, 10) << contain << int(Qt::AlignCenter) << QRectF(25, 0, 50, 50);
    // The height limits here: 50/40 = 1.25, so the width becomes 12.5. The result is not rounded
    // to whole pixels.
    QTest::newRow("contain tall, top left")
        << QSizeF(10, 40) << contain << int(Qt::AlignTop | Qt::AlignLeft) << QRectF(0, 0, 12.5, 50);
    // Without a size there is no factor to work out, and the result is an empty rectangle.
    QTest::newRow("empty image") << QSizeF(0, 0) << cover << int(Qt::AlignCenter) << QRectF();
}

void TestNetImage::placement() {
    QFETCH(QSizeF, image);
    QFETCH(int, fit);
    QFETCH(int, alignment);
    QFETCH(QRectF, expected);
    // The box must match the one that placement_data() worked its expected values out for.
    QCOMPARE(NetImg::placement(image, QRectF(0, 0, 100, 50), BoxFit(fit), Qt::Alignment(alignment)),
             expected);
}

QTEST_MAIN(TestNetImage)
#include "test_net_image.moc"
