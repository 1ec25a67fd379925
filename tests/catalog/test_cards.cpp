/*
 * Tests the catalogue's cards and tiles: the texts, colours and measures that the functions in
 * `cards` derive from an app's or category's JSON, and the widgets built from the same JSON. Tests
 * that need real pictures start a TestBackend serving small generated PNGs, and taps are tried in
 * a Pane whose navigator tells which page opened. The theme is global and switched with C::assign,
 * so the tests that turn it dark set it back to light for those after them. The last slot checks
 * no values of the cards; it writes them to image files when a folder is given.
 */
#include "catalog/cards.h"

#include "catalog/app_icon.h"
#include "catalog/cards_logic.h"
#include "community/member_page.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/detail.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/net_image.h"
#include "ui/refine_later.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// Text that does not parse, or is not an object, gives an empty object, so a typo in a literal
// shows up as missing fields.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A pane: a window holding a navigator with its first page.
struct Pane : bvtest::Pane {
    explicit Pane(QSize size = {900, 700}) : bvtest::Pane(size) {}
    // Places `w` on the first page at the given width.
    template <class W>
    W* place(W* w, int width) {
        // From here on the pane's first page owns the widget, so tests create it with new and do
        // not delete it.
        w->setParent(root);
        // A widget whose height depends on its width gets the height for exactly this width;
        // others fall back to their size hint.
        w->setGeometry(0, 0, width,
                       w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
        // setParent() hides a widget, so it has to be shown again even if it was visible before.
        w->show();
        return w;
    }
};

void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Encodes a plain one-coloured picture in memory, so the tests need no image files.
QByteArray png(QColor color, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before the image can be saved into it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves three coloured icons and a screenshot; answers the icons' addresses.
QStringList servePictures(bvtest::TestBackend& backend) {
    const auto serve = [&backend](const QString& path, const QByteArray& data) {
        dev::ServedFile file;
        file.data = data;
        file.contentType = "image/png";
        backend->serveFile(path, file);
    };
    // One colour for each icon lets them be told apart in the rendered gallery.
    const QList<QColor> colours{Qt::red, Qt::darkGreen, Qt::blue};
    QStringList icons;
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/i/%1.png").arg(i + 1);
        serve(path, png(colours[i], {64, 64}));
        // The full address is returned, not the path, so the list can go straight into a
        // category's "icons".
        icons << backend.server().url(path);
    }
    serve("/shot.png", png(QColor(0x88, 0xAA, 0xEE), {640, 400}));
    return icons;
}

}  // namespace

class TestCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test slot.
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }

    void osNames_data();
    void osNames();
    void osChipAndTile_data();
    void osChipAndTile();
    void appRowStats_data();
    void appRowStats();
    void rankColours();
    void appRowNarrowAndWide_data();
    void appRowNarrowAndWide();
    void appRowFullSummary();
    void heroAndWaterPositions();
    void miniCardStat();
    void folderIconsOfCategory_data();
    void folderIconsOfCategory();
    void folderTopUpFromIndex();
    void folderTileAsksIndexOnlyWhenShort();
    void folderIconPlacement();
    void resourceNameOneRowRule_data();
    void resourceNameOneRowRule();
    void tilesSharingIconsAllGetThem();
    void resizedTileCatchesUpOnALaterTurn();
    void cardsOpenDetailPage();
    void submitterBadgeOpensMemberPage();
    void renderGallery();
};

void TestCards::osNames_data() {
    QTest::addColumn<QString>("os");
    QTest::addColumn<QStringList>("names");
    // Names are matched whatever their case and keep their order. Duplicates stay, and "solaris",
    // which has no name, is dropped.
    QTest::newRow("mixed case, duplicates kept, unknown dropped")
        << R"(["Windows","macos","Windows","solaris"])" << QStringList{"Windows", "macOS", "Windows"};
    QTest::newRow("extend has no name") << R"(["extend","web","IOS"])" << QStringList{"网页", "iOS"};
    // A bare string is not taken as a list of one: it gives no names.
    QTest::newRow("not a list") << R"("windows")" << QStringList{};
    QTest::newRow("absent") << QString() << QStringList{};
}

void TestCards::osNames() {
    QFETCH(QString, os);
    QFETCH(QStringList, names);
    QJsonObject app;
    // The value is wrapped in an array and taken out again, so that a bare string such as
    // "windows" can be parsed as well. An empty column leaves the "os" key out entirely.
    if (!os.isEmpty()) app.insert("os", QJsonDocument::fromJson(("[" + os + "]").toUtf8()).array().first());
    QCOMPARE(cards::osList(app), names);
}

void TestCards::osChipAndTile_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QRgb>("chipColor");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QRgb>("tileColor");
    QTest::addColumn<QString>("tileLabel");
    // "名字" is the name passed to the tile, so rows expecting it check that the tile keeps the
    // given name, while the others check that the slug brings its own label.
    QTest::newRow("Windows") << "Windows"
                             << "Win" << 0xFF3D8BFFu << "window" << 0xFF0B6BD8u << "名字";
    // C::ink and the other theme colours are read when the rows are built, so the rows hold only
    // for the theme active at that moment.
    QTest::newRow("macos") << "macos"
                           << "Mac" << C::ink.rgba() << "laptop" << 0xFF6B7280u << "macOS";
    QTest::newRow("ios") << "ios"
                         << "iOS" << C::ink2.rgba() << "phone" << 0xFF15171Cu << "iOS";
    QTest::newRow("android") << "android"
                             << "安卓" << 0xFF3DDC84u << "android" << 0xFF2EB872u << "名字";
    // The chip has no wording for this key and shows it as written, whereas the tile does know it.
    QTest::newRow("Extend") << "Extend"
                            << "Extend" << C::ink3.rgba() << "puzzle" << 0xFF8B6CFFu << "浏览器插件";
    // An unknown system keeps its own text on the chip and gets a general glyph, with the same
    // tile colour as Windows.
    QTest::newRow("unknown") << "BeOS"
                             << "BeOS" << C::ink3.rgba() << "devices" << 0xFF0B6BD8u << "名字";
}

void TestCards::osChipAndTile() {
    QFETCH(QString, key);
    QFETCH(QString, chip);
    QFETCH(QRgb, chipColor);
    QFETCH(QString, glyph);
    QFETCH(QRgb, tileColor);
    QFETCH(QString, tileLabel);
    OsChip c(key);
    QCOMPARE(c.label(), chip);
    QCOMPARE(c.color().rgba(), chipColor);
    OsTile tile(QJsonObject{{"slug", key}, {"name", "名字"}, {"count", 12}}, {});
    QCOMPARE(tile.glyph(), glyph);
    QCOMPARE(tile.tileColor(), tileColor);
    QCOMPARE(tile.label(), tileLabel);
}

void TestCards::appRowStats_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("stats");
    // The date lies exactly three days before the fixed `now` of the test. Counts of zero are left
    // out, and only two of the three platforms are named.
    QTest::newRow("new, no counts, platforms")
        << R"({"date":"2026-12-23 02:00:00","downloads":0,"stars":0,"os":["windows","linux","web"]})"
        << "new"
        << "3 天前上架 · Windows / Linux";
    // The stars come as text here and are shown just like a number.
    QTest::newRow("counts") << R"({"downloads":1234,"stars":"56","os":["windows"]})"
                            << "" << fmt::numFmt(1234) + " 次下载 · ★ 56";
    QTest::newRow("date ignored outside new") << R"({"date":"2026-12-23 02:00:00","os":["macos"]})"
                                              << ""
                                              << "macOS";
    QTest::newRow("nothing") << "{}"
                             << ""
                             << "";
}

void TestCards::appRowStats() {
    QFETCH(QString, app);
    QFETCH(QString, mode);
    QFETCH(QString, stats);
    // A fixed time keeps "3 天前" true on whatever day the test runs.
    const QDateTime now = QDateTime(QDate(2026, 12, 26), QTime(2, 0), Qt::UTC);
    QCOMPARE(cards::appRowStats(QJsonDocument::fromJson(app.toUtf8()).object(), mode, now), stats);
}

// Ranks are passed from 0 and shown from 1: index 2 is the last hot one and reads "3", index 3 has
// the plain colour and reads "4". Without a rank there is no label at all, not an empty one.
void TestCards::rankColours() {
    QCOMPARE(cards::rankColor(0).rgba(), cards::kRankHot);
    QCOMPARE(cards::rankColor(2).rgba(), cards::kRankHot);
    QCOMPARE(cards::rankColor(3).rgba(), C::ink3.rgba());
    AppRow third(obj(R"({"id":1,"title":"A"})"), 2);
    QCOMPARE(third.rankLabel()->text(), QStringLiteral("3"));
    AppRow fourth(obj(R"({"id":1,"title":"A"})"), 3);
    QCOMPARE(fourth.rankLabel()->text(), QStringLiteral("4"));
    AppRow none(obj(R"({"id":1,"title":"A"})"));
    QVERIFY(!none.rankLabel());
}

void TestCards::appRowNarrowAndWide_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("pill");
    QTest::addColumn<int>("lines");
    // The two widths sit on either side of the limit: 439 is still narrow, with the smaller icon
    // and button but two lines of summary, and 440 is wide.
    QTest::newRow("439") << 439 << true << 44 << 30 << 2;
    QTest::newRow("440") << 440 << false << 56 << 34 << 1;
}

void TestCards::appRowNarrowAndWide() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    QFETCH(int, icon);
    QFETCH(int, pill);
    QFETCH(int, lines);
    Pane pane;
    // Start on the other side of the threshold so the switch itself is exercised.
    auto* row =
        pane.place(new AppRow(obj(R"({"id":7,"title":"Row","summary":"一句话"})")), narrow ? 600 : 300);
    // The addresses are kept to show later that crossing the limit resizes the existing parts and
    // does not build new ones.
    AppIcon* const iconBefore = row->icon();
    PillBtn* const pillBefore = row->viewButton();
    row->resize(width, row->height());
    QCOMPARE(row->isNarrow(), narrow);
    QCOMPARE(qRound(row->icon()->boxRect().width()), icon);
    // The new button size is laid out on the next pass.
    QTRY_COMPARE(qRound(row->viewButton()->boxRect().height()), pill);
    QCOMPARE(row->summaryLabel()->maxLines(), lines);
    QCOMPARE(row->viewButton()->label(), QStringLiteral("查看"));
    // Resized in place, and alike to the parts of a row made at this width.
    QCOMPARE(row->icon(), iconBefore);
    QCOMPARE(row->viewButton(), pillBefore);
    // A row created at the target width serves as the reference, so anything left over from the
    // old width shows up as a difference.
    auto* fresh = pane.place(new AppRow(obj(R"({"id":7,"title":"Row","summary":"一句话"})")), width);
    QTRY_COMPARE(row->viewButton()->size(), fresh->viewButton()->size());
    QCOMPARE(row->icon()->size(), fresh->icon()->size());
    QCOMPARE(row->viewButton()->labelWidget()->font(), fresh->viewButton()->labelWidget()->font());
    QCOMPARE(row->viewButton()->contentRect(), fresh->viewButton()->contentRect());
}

void TestCards::appRowFullSummary() {
    const QJsonObject blank{{"summary", "   "}};
    // With the full summary asked for, text of only spaces counts as missing and gets the
    // placeholder. In the short form a missing summary simply stays empty.
    QCOMPARE(cards::appRowSummary(blank, true), QStringLiteral("暂无一句话简介"));
    QCOMPARE(cards::appRowSummary(QJsonObject(), false), QString());
    // Forty characters exceed the 30 of the short form, so the two forms must differ: one keeps
    // the text whole, the other cuts it.
    const QString longText = QString(40, QChar(u'字'));
    QCOMPARE(cards::appRowSummary(QJsonObject{{"summary", longText}}, true), longText);
    QCOMPARE(cards::appRowSummary(QJsonObject{{"summary", longText}}, false), fmt::oneLine(longText, 30));
    // The last argument asks for the full summary, which also allows a second line.
    AppRow row(obj(R"({"id":1})"), std::nullopt, {}, true);
    QCOMPARE(row.summaryLabel()->text(), QStringLiteral("暂无一句话简介"));
    QCOMPARE(row.summaryLabel()->maxLines(), 2);
}

void TestCards::heroAndWaterPositions() {
    const QJsonObject app = obj(R"({"id":3,"title":"Hero","screenshots":[]})");
    // Only the first position carries the editor's badge; position 1 already has the shorter one.
    QCOMPARE(HeroCard(app, 0).badgeText(), QStringLiteral("编辑精选"));
    QCOMPARE(HeroCard(app, 1).badgeText(), QStringLiteral("精选"));
    QCOMPARE(HeroCard(app, 7).headerColor(), 0xFFC9F4E6u);
    // Position -1 takes the colour at index 5. In C++ a plain -1 % n stays negative, so a negative
    // position needs care before it can index the palette.
    QCOMPARE(HeroCard(app, -1).headerColor(), cards::kPastels[5]);
    QVERIFY(!HeroCard(app, 0).showsScreenshot());
    const QJsonObject shot{{"screenshots", QJsonArray{"http://127.0.0.1:1/s.png"}}};
    // The card is asked right after construction, so the answer comes from the JSON and does not
    // wait for a picture.
    QVERIFY(HeroCard(shot, 0).showsScreenshot());

    const QJsonObject water =
        obj(R"({"id":4,"title":"W","cats":["工具"],"os":["windows","linux","web","ios"]})");
    const QList<QRgb> bands{cards::kPastels[0], cards::kPastels[1], cards::kPastels[2]};
    for (int i = 0; i < 3; ++i) {
        // Positions 0, 3 and 6 have a coloured header, and the colour moves on by one with each of
        // them: 0, 1, 2.
        WaterCard card(water, i * 3);
        QVERIFY(card.hasHeader());
        QCOMPARE(card.headerColor(), bands[i]);
        QVERIFY(!card.sideIcon());
    }
    // The positions in between have no header and show a small icon at the side instead.
    for (int i : {1, 2}) {
        WaterCard card(water, i);
        QVERIFY(!card.hasHeader());
        QVERIFY(card.sideIcon());
        QCOMPARE(qRound(card.sideIcon()->boxRect().width()), 38);
    }
    // The category first, then the first three platform names.
    QCOMPARE(WaterCard(water, 1).tagTexts(), QStringList({"工具", "Windows", "Linux", "网页"}));
    const int lines = cards::waterLook(water, 0).summaryLines;
    QVERIFY(lines >= 2 && lines <= 4);
    // The remainder is 0, 1 or 2, so the summary gets 2 to 4 lines. It depends on the title alone,
    // so an app keeps its look between runs.
    QCOMPARE(lines, 2 + fmt::hashColor("W") % 3);
    // The tilt changes sign between neighbouring positions.
    QCOMPARE(cards::waterLook(water, 1).iconAngle, 0.06);
    QCOMPARE(cards::waterLook(water, 0).iconAngle, -0.06);
}

void TestCards::miniCardStat() {
    // Stars gained this week win over the total, however large that is, and are marked as growth
    // with a plus.
    MiniCard week(obj(R"({"id":1,"title":"M","stars_7d":1234,"stars":99999})"));
    QCOMPARE(week.statLabel()->text(), "+" + fmt::numFmt(1234) + "★");
    QCOMPARE(cards::miniStat(QJsonObject{{"stars_7d", 1234}}).growth, true);
    // A week with 0 new stars falls back to the total, as a missing weekly count does below.
    MiniCard total(obj(R"({"id":1,"title":"M","stars_7d":0,"stars":321})"));
    QCOMPARE(total.statLabel()->text(), QStringLiteral("★ 321"));
    QCOMPARE(cards::miniStat(QJsonObject{{"stars", 321}}).growth, false);
}

void TestCards::folderIconsOfCategory_data() {
    QTest::addColumn<QString>("icons");
    // Icons may also come as one text with words separated by spaces; words that are not web
    // addresses are dropped.
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("text, only the http word")
        << R"("a.png http://x/b.png c")" << QStringList{"http://x/b.png"};
    QTest::newRow("list, duplicates and cap")
        << R"(["http://a","https://b","http://a","ftp://c","http://d","http://e"])"
        << QStringList{"http://a", "https://b", "http://d"};
    QTest::newRow("double space keeps an empty word out")
        << R"("http://a  http://b")" << QStringList{"http://a", "http://b"};
    QTest::newRow("absent") << QString() << QStringList{};
}

void TestCards::folderIconsOfCategory() {
    QFETCH(QString, icons);
    QFETCH(QStringList, kept);
    QJsonObject cat{{"name", "工具"}};
    if (!icons.isEmpty())
        cat.insert("icons", QJsonDocument::fromJson(("[" + icons + "]").toUtf8()).array().first());
    QCOMPARE(cards::folderIcons(cat), kept);
}

void TestCards::folderTopUpFromIndex() {
    // Each entry that must be skipped fails for one reason: another type, another category,
    // categories given as text, an icon without a web address, or an icon the folder already has.
    const QJsonArray index = QJsonDocument::fromJson(R"([
        {"type":"app","cats":["工具"],"icon":"http://i/1"},
        {"type":"game","cats":["工具"],"icon":"http://i/game"},
        {"type":"app","cats":["其他"],"icon":"http://i/other"},
        {"type":"app","cats":"工具","icon":"http://i/notalist"},
        {"type":"app","cats":["工具"],"icon":"local.png"},
        {"type":"app","cats":["工具"],"icon":"http://have"},
        {"type":"app","cats":["系统","工具"],"icon":"http://i/2"},
        {"type":"app","cats":["工具"],"icon":"http://i/3"}
    ])")
                                 .array();
    // The folder's own icon stays first. Entries 1 and 2 fill the two free places in index order,
    // so entry 3 comes too late.
    QCOMPARE(cards::topUpFolderIcons({"http://have"}, index, "工具", "apps"),
             QStringList({"http://have", "http://i/1", "http://i/2"}));
    QCOMPARE(cards::topUpFolderIcons({}, index, "工具", "games"), QStringList({"http://i/game"}));
    // A folder that already has three icons is returned unchanged; its own entries are not checked
    // again here.
    QCOMPARE(cards::topUpFolderIcons({"a", "b", "c"}, index, "工具", "apps"), QStringList({"a", "b", "c"}));
}

void TestCards::folderTileAsksIndexOnlyWhenShort() {
    FolderTile full(
        obj(R"({"name":"工具","icons":["http://127.0.0.1:1/a","http://127.0.0.1:1/b","http://127.0.0.1:1/c"]})"),
        0, {}, "apps");
    // Three icons of its own are enough, so the tile is finished at once without a look at the
    // index.
    QVERIFY(!full.askedIndex());
    QVERIFY(full.topUpDone());
    // Without an opened gateway the index fails: the tile keeps its own icons.
    FolderTile shortOne(obj(R"({"name":"工具","icons":"x http://127.0.0.1:1/only y"})"), 7, {}, "apps");
    QVERIFY(shortOne.askedIndex());
    QTRY_VERIFY(shortOne.topUpDone());
    QCOMPARE(shortOne.icons(), QStringList{"http://127.0.0.1:1/only"});
    // Position 7 takes colour 1, so positions beyond the palette start over.
    QCOMPARE(shortOne.color(), cards::kFolderColors[1]);
    // The folder is 2 narrower than the tile: 130 - 2 = 128, 128 / 1.28 = 100, plus 2 again makes
    // 102.
    QCOMPARE(shortOne.heightForWidth(130), qRound(128 / 1.28 + 2));
}

void TestCards::folderIconPlacement() {
    const QSizeF size(128, 100);
    // A single icon stands upright in the middle: half of 128 is 64.
    const auto one = cards::folderIconPlaces(size, 1);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].angle, 0.0);
    QCOMPARE(one[0].rect.top(), 13.0);
    QCOMPARE(one[0].rect.center().x(), 64.0);
    const auto two = cards::folderIconPlaces(size, 2);
    // With two icons the first one leans left and sits 6 lower than the second, which stays
    // upright.
    QCOMPARE(two[0].angle, -0.2);
    QCOMPARE(two[1].angle, 0.0);
    QCOMPARE(two[0].rect.top(), 19.0);
    QCOMPARE(two[1].rect.top(), 13.0);
    // The row is centred on the folder.
    QCOMPARE((two[0].rect.center().x() + two[1].rect.center().x()) / 2, 64.0);
    const auto three = cards::folderIconPlaces(size, 3);
    QCOMPARE(three[2].angle, 0.2);
    // An icon is 22 % of the folder's width, here 28.16.
    QCOMPARE(three[1].rect.width(), 0.22 * 128);
    const QPainterPath outline = cards::folderOutline(size);
    QCOMPARE(outline.boundingRect(), QRectF(QPointF(0, 0), size));
    // The tab: the top edge is raised only on the left 42 %.
    QVERIFY(outline.contains(QPointF(20, 3)));
    // 42 % of 128 is 53.76, so at y = 3 the point at x = 20 is inside the tab and the one at x =
    // 100 is above the folder's lower edge.
    QVERIFY(!outline.contains(QPointF(100, 3)));
}

void TestCards::resourceNameOneRowRule_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneRow");
    QTest::newRow("199 wraps") << 199 << false;
    QTest::newRow("200 one row") << 200 << true;
}

void TestCards::resourceNameOneRowRule() {
    QFETCH(int, width);
    QFETCH(bool, oneRow);
    QCOMPARE(cards::resourceNameOneRow(width, 2, false), oneRow);
    // The third argument rules out one row at any width, even 1000.
    QVERIFY(!cards::resourceNameOneRow(1000, 2, true));
    // Without badges there is nothing to wrap, so even a width of 10 gives one row.
    QVERIFY(cards::resourceNameOneRow(10, 0, false));
    const QJsonObject app = obj(
        R"({"id":1,"title":"一个名字相当长的应用标题","submitted_by":{"id":5,"name":"小明"},"has_review":true})");
    ResourceName name(app);
    // One badge stands for the submitter, the other for the review.
    QCOMPARE(name.badges().size(), 2);
    name.resize(width, name.heightForWidth(width));
    QCOMPARE(name.isOneRow(), oneRow);
    // "has_review" counts only when exactly true.
    const QJsonObject looseReview{{"title", "t"}, {"has_review", 1}};
    QCOMPARE(ResourceName(looseReview).badges().size(), 0);
}

void TestCards::tilesSharingIconsAllGetThem() {
    // Declared before the tiles, the backend is destroyed after them and so outlives their
    // requests.
    bvtest::TestBackend backend;
    const QStringList icons = servePictures(backend);
    // Tiles asking for the same pictures at once wait for one download each.
    std::vector<std::unique_ptr<FolderTile>> tiles;
    // Tile i asks for the first i + 1 icons, so all three want the first picture, two the second
    // and one the third.
    for (int i = 0; i < 3; ++i) {
        QJsonObject cat{{"name", "工具"}, {"icons", QJsonArray::fromStringList(icons.mid(0, i + 1))}};
        tiles.push_back(std::make_unique<FolderTile>(cat, i, std::function<void()>(), "apps"));
    }
    for (int i = 0; i < 3; ++i) QTRY_COMPARE(tiles[i]->loadedIcons(), i + 1);
    // Three tiles wanted this picture, yet the server may see a single request.
    QCOMPARE(backend->count("GET", "^/i/1.png$"), 1);
}

void TestCards::resizedTileCatchesUpOnALaterTurn() {
    const QJsonObject cat{{"name", "效率工具"}, {"count", 12}};
    FolderTile tile(cat, 2, {}, "apps");
    tile.resize(200, 160);
    const QImage before = bvtest::grab(&tile);
    // The first drawing has no older picture to stretch, so it is complete at once.
    QVERIFY(!RefineLater::I().pending(&tile));
    // A new size shows the old picture stretched, and the tile is drawn anew on a later turn.
    tile.resize(240, 190);
    // The picture itself is not needed: drawing the tile at its new size is what puts the later
    // redraw in the queue.
    bvtest::grab(&tile);
    QVERIFY(RefineLater::I().pending(&tile));
    QTRY_VERIFY(!RefineLater::I().pending(&tile));
    FolderTile fresh(cat, 2, {}, "apps");
    fresh.resize(240, 190);
    // Once caught up, the tile must match one that had this size from the start, pixel by pixel.
    QCOMPARE(bvtest::grab(&tile), bvtest::grab(&fresh));
    // Another look is drawn at once.
    C::assign(true);
    // This is the size of `before` again, so the two pictures can differ only in their look and
    // not in their measurements.
    tile.resize(200, 160);
    const QImage dark = bvtest::grab(&tile);
    QVERIFY(!RefineLater::I().pending(&tile));
    C::assign(false);
    QVERIFY(dark != before);
}

void TestCards::cardsOpenDetailPage() {
    Pane pane;
    const QJsonObject app = obj(R"({"id":42,"title":"Forty-two","summary":"s"})");
    auto* row = pane.place(new AppRow(app), 600);
    tap(row);
    QTRY_COMPARE(pane.nav->depth(), 2);
    auto* page = qobject_cast<DetailPage*>(pane.nav->top());
    // The cast gives null when another kind of page was opened, so this has to be checked before
    // the page is used.
    QVERIFY(page);
    QCOMPARE(page->id(), 42);
    // The page receives the JSON the card was built from, which is how it knows the title straight
    // away.
    QCOMPARE(page->seed(), app);
    QCOMPARE(page->title(), QStringLiteral("Forty-two"));
    pane.nav->pop();
    // The row must be back on top before its button can be tapped.
    QTRY_COMPARE(pane.nav->depth(), 1);
    // The button opens the app as well.
    tap(row->viewButton());
    QTRY_COMPARE(pane.nav->depth(), 2);
    QCOMPARE(qobject_cast<DetailPage*>(pane.nav->top())->id(), 42);
}

void TestCards::submitterBadgeOpensMemberPage() {
    Pane pane;
    auto* name =
        pane.place(new ResourceName(obj(R"({"title":"t","submitted_by":{"id":5,"name":"小明"}})")), 300);
    // The submitter's badge comes first in the list.
    tap(name->badges().first());
    QTRY_COMPARE(pane.nav->depth(), 2);
    // The member's own page, with the submitter's id and the name the card knew.
    auto* page = qobject_cast<UserPage*>(pane.nav->top());
    QVERIFY(page);
    // The id is a number in the JSON and text on the page.
    QCOMPARE(page->id(), QStringLiteral("5"));
    QCOMPARE(page->shownName(), QStringLiteral("小明"));
}

// Writes the cards in both themes into BV_SHOT_DIR for a look; skipped without it.
void TestCards::renderGallery() {
    const QString dir = qEnvironmentVariable("BV_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("BV_SHOT_DIR not set");
    QDir().mkpath(dir);
    bvtest::TestBackend backend;
    const QStringList icons = servePictures(backend);
    // This app fills in nearly every optional field, so badges, counts, platforms and weekly stars
    // all appear in the picture.
    const QJsonObject app =
        obj(R"({"id":101,"title":"Obsidian 笔记","summary":"强大的本地知识库，支持双向链接和插件。",
        "downloads":12345,"stars":56789,"os":["windows","macos","linux"],"cats":["效率"],
        "submitted_by":{"id":5,"name":"小明"},"has_review":true,"stars_7d":321})");
    for (bool dark : {false, true}) {
        C::assign(dark);
        // The sheet is built anew for each theme after the switch. The cards added through its
        // layouts become its children and go with it at the end of the pass.
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, C::bg);
        sheet.setPalette(pal);
        auto* col = new QVBoxLayout(&sheet);
        col->addWidget(new AppRow(app, 0, "new"));
        auto* narrow = new AppRow(app, 5);
        // 400 lies below the limit of 440, so the narrow form of the row is shown next to the wide
        // one.
        narrow->setFixedWidth(400);
        col->addWidget(narrow);
        auto* row = new QHBoxLayout;
        QJsonObject withShot = app;
        withShot.insert("screenshots", QJsonArray{backend.server().url("/shot.png")});
        row->addWidget(new HeroCard(withShot, 0));
        QJsonObject noShot = app;
        // `app` has no screenshots, so this card shows the look without a picture, and here also
        // without a submitter.
        noShot.remove("submitted_by");
        row->addWidget(new HeroCard(noShot, 1));
        col->addLayout(row);
        auto* row2 = new QHBoxLayout;
        QList<WaterCard*> waters;
        for (int i = 0; i < 3; ++i) {
            auto* w = new WaterCard(app, i);
            waters << w;
            w->setFixedWidth(200);
            row2->addWidget(w, 0, Qt::AlignTop);
        }
        row2->addWidget(new MiniCard(app), 0, Qt::AlignTop);
        col->addLayout(row2);
        auto* row3 = new QHBoxLayout;
        for (int i = 0; i < 3; ++i) {
            const QJsonArray own = QJsonArray::fromStringList(icons.mid(0, i + 1));
            auto* f = new FolderTile(QJsonObject{{"name", "效率工具"}, {"count", 42}, {"icons", own}}, i, {},
                                     "apps");
            f->setFixedSize(150, f->heightForWidth(150));
            row3->addWidget(f);
        }
        for (const char* slug : {"windows", "extend", "android"}) {
            auto* t = new OsTile(QJsonObject{{"slug", slug}, {"name", slug}, {"count", 12}}, [] {});
            t->setFixedWidth(170);
            row3->addWidget(t, 0, Qt::AlignTop);
        }
        col->addLayout(row3);
        auto* row4 = new QHBoxLayout;
        for (const char* os : {"windows", "macos", "linux", "android", "ios", "web", "extend"})
            row4->addWidget(new OsChip(os));
        row4->addStretch(1);
        col->addLayout(row4);
        sheet.resize(900, 900);
        sheet.show();
        // The cards have to finish entering before the grab, or they would be caught halfway.
        for (WaterCard* w : waters) QTRY_VERIFY(!w->isEntering());
        // A picture is null until it has been loaded, so the grab waits for the screenshot and
        // then for the third icon.
        QTRY_VERIFY(!NetImageLoader::I().cached(backend.server().url("/shot.png")).isNull());
        QTRY_VERIFY(!NetImageLoader::I().cached(icons[2]).isNull());
        QVERIFY(bvtest::saveGrab(&sheet, dir + (dark ? "/cards-dark.png" : "/cards-light.png")));
    }
    // Light is restored only after the loop, whose second pass ends in the dark theme.
    C::assign(false);
}

QTEST_MAIN(TestCards)
#include "test_cards.moc"
