#include "detail/detail.h"
#include "detail/detail_cat.h"
#include "detail/detail_logic.h"

#include "account/auth.h"
#include "catalog/cards.h"
#include "community/app_comments.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "demo/demo.h"
#include "detail/outside_link.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/folded_text.h"
#include "ui/html_view.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>

#include <memory>

namespace {

using bvtest::tap;
using bvtest::Toasts;

// A new gateway on the backend of the test (made after the backend, so it talks to it).
void startApi() {
    // Called a second time in one test, this also drops what the earlier gateway had cached, so
    // the next page fetches its record again. A failed QVERIFY in a helper records the failure and
    // returns from the helper alone; the calling test goes on.
    apitest::freshApi();
    QVERIFY(apitest::initApi());
}

// Text that does not parse, or whose top level is an array, gives an empty object and no error, so
// a slip in a literal shows up as a record without fields.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A page in a pane of the given width, shown.
struct Shown {
    bvtest::Pane pane;
    DetailPage* page;
    Shown(qint64 id, QJsonObject seed, int width = 800) : pane(QSize(width, 760)) {
        page = new DetailPage(id, std::move(seed));
        pane.nav->push(page, noTransition());
    }
    bool favourited() const {
        return page->topBar()
            ->findChild<QWidget*>(QStringLiteral("detailFav"))
            ->property("favourited")
            .toBool();
    }
    // Parts added to a shown layout appear with the next posted events, and a posted event
    // (a record arriving) can build the page again: posted events are sent until no new
    // part waits to be shown, so that two looks in a row see the same page.
    void settle() const {
        // The parts below the first screen follow one per turn.
        bvtest::waitFor([this] { return !page->building(); });
        for (int pass = 0; pass < 8; ++pass) {
            QCoreApplication::sendPostedEvents();
            const QList<QWidget*> all = page->findChildren<QWidget*>();
            const bool waiting = std::any_of(all.cbegin(), all.cend(), [](const QWidget* w) {
                return w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                       w->parentWidget() && w->parentWidget()->isVisible();
            });
            if (!waiting) return;
        }
    }
    // The shown one: a layout built again leaves the old widgets until the next turn.
    QWidget* find(const char* name) const {
        settle();
        for (QWidget* w : page->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(page)) return w;
        return nullptr;
    }
    template <class T>
    int count(const char* name = nullptr) const {
        settle();
        int n = 0;
        for (T* w : page->findChildren<T*>())
            if (w->isVisibleTo(page) && (!name || w->objectName() == QLatin1String(name))) ++n;
        return n;
    }
    // The page has shown `n` records (the shipped copy counts for apps the program has one).
    bool arrived(int n = 1) const {
        return bvtest::waitFor([this, n] { return page->records() >= n; });
    }
    QString pill(const char* name) const {
        auto* p = qobject_cast<PillBtn*>(find(name));
        return p ? p->label() : QString();
    }
    QString text(const char* name) const {
        auto* l = qobject_cast<ElidedLabel*>(find(name));
        return l ? l->text() : QString();
    }
};

// A record served for a per-test app id, with a card to seed the page.
void serveApp(bvtest::TestBackend& backend, qint64 id, QJsonObject record, int delayMs = 0) {
    // Puts the id into this function's own copy of the record. JSON numbers are doubles, which
    // hold ids exactly up to 2^53.
    record.insert("id", double(id));
    // The handler keeps a copy too: a caller that changes its object later has to serve it again.
    // The delay holds the answer back long enough to look at the page while it has just the seed.
    backend->route("GET", QStringLiteral("/apps/%1").arg(id), [record, delayMs](const dev::Request&) {
        return dev::Response::json(record).withDelay(delayMs);
    });
}

// The figures come in the order stars, forks, downloads, version. Without a card the list is
// empty, so the comparison fails with a readable difference.
QStringList statValues(const Shown& s) {
    QStringList out;
    QWidget* card = s.find("statsCard");
    if (!card) return out;
    for (QWidget* w : card->findChildren<QWidget*>(QStringLiteral("statValue")))
        out << w->property("shown").toString();
    return out;
}

// LocalSend's page on the demo backend with a user signed in.
struct Favouring {
    // Members are destroyed in reverse order: the page goes first, then the toast log, then the
    // backend they worked with. Keep the backend first and the page last.
    bvtest::TestBackend backend{bvtest::TestBackend::WithDemo};
    Toasts toasts;
    // A pointer, because the page may be made only after startApi and the sign-in in the
    // constructor's body. Signing in first also means that the page's first request is already
    // made for that user, and loaded() expects exactly one request.
    std::unique_ptr<Shown> shown;
    Favouring() {
        startApi();
        apitest::signInDemo(backend);
        shown = std::make_unique<Shown>(1124, obj(R"({"id":1124,"title":"LocalSend"})"));
    }
    // The network's record, which says whether this user favours the app, has arrived.
    bool loaded() {
        // Tests the type of favorited and not its value, since false is a proper answer as well.
        // The request count alone would be too early: it rises before the page has taken in the
        // answer.
        return bvtest::waitFor([this] {
            return backend->count("GET", "^/apps/1124$") == 1 &&
                   shown->page->data()->value("favorited").isBool();
        });
    }
};

}  // namespace

class TestDetail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void releaseRecord_data();
    void releaseRecord();
    void stats_data();
    void stats();
    void adminFlag_data();
    void adminFlag();
    void greetingByTheSecond();
    void shareData();
    void platformsKeepKnownOnes();

    void seedFirstThenTheRecord();
    void seenOncePerVisit();
    void noSeedShowsSkeleton();
    void introductionStates_data();
    void introductionStates();
    void longHtmlIsCut();
    void hugeTextsAreBounded();
    void layoutByWidth();
    void belowTheFirstScreenAfterTheSlide_data();
    void belowTheFirstScreenAfterTheSlide();
    void relatedApps();
    void usageNotice();
    void titleRevealAfter90();
    void favouriteSignInDeclined();
    void favouriteAddsAndRemoves();
    void favouriteFailureIsUndone();
    void favouriteBeforeTheRecordKeepsTheCache();
    void adminSync();
    void screenshotOpensTheViewer();
    void screenshotStripWheel();
    void endClearsTheCornerCat();
    void catStepsAsideForTheControlsBeneath();
};

void TestDetail::releaseRecord_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("release");
    QTest::newRow("github only") << R"({"github":{"url":"g","stars":5,"assets":[{"name":"a"}]}})"
                                 << R"({"url":"g","stars":5,"assets":[{"name":"a"}]})";
    QTest::newRow("gitee only") << R"({"gitee":{"url":"e","stars":3,"assets":[{"name":"b"}]}})"
                                << R"({"url":"e","stars":3,"assets":[{"name":"b"}]})";
    // On a shared key github wins and gitee fills the gaps: stars stay 5 and not 3, forks 2 come
    // from gitee. The assets are the exception, as both lists are joined with github's first: a,
    // then b and c.
    QTest::newRow("both")
        << R"({"github":{"url":"g","stars":5,"assets":[{"name":"a"}]},
                                 "gitee":{"url":"e","forks":2,"stars":3,"assets":[{"name":"b"},{"name":"c"}]}})"
        << R"({"url":"g","stars":5,"forks":2,"assets":[{"name":"a"},{"name":"b"},{"name":"c"}]})";
    QTest::newRow("both, github without files")
        << R"({"github":{"url":"g"},"gitee":{"assets":[{"name":"b"}]}})"
        << R"({"url":"g","assets":[{"name":"b"}]})";
    // A source that is not an object counts as absent. Here nothing is left and the result is an
    // empty object; in the next row the array under gitee leaves github's data as it was.
    QTest::newRow("github not a map") << R"({"github":"x"})"
                                      << "{}";
    QTest::newRow("gitee not a map") << R"({"github":{"url":"g"},"gitee":[1]})"
                                     << R"({"url":"g"})";
    QTest::newRow("gitee empty") << R"({"github":{"url":"g"},"gitee":{}})"
                                 << R"({"url":"g"})";
    QTest::newRow("neither") << "{}"
                             << "{}";
}

void TestDetail::releaseRecord() {
    QFETCH(QString, app);
    QFETCH(QString, release);
    // Compared as JSON objects, so the order of keys does not matter, while the order of the
    // assets does.
    QCOMPARE(detail::releaseRecord(obj(app.toUtf8())), obj(release.toUtf8()));
}

void TestDetail::stats_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<QStringList>("shown");  // stars, forks, downloads, version
    // The release data beats the app's own fields: 15400 stars win over 1, and v3.0 over 0.9.
    // Counts from 10000 up are shown in 万 with one decimal (982000 becomes 98.2万), thousands in k
    // (3210 becomes 3.2k), and a number given as text counts as a number.
    QTest::newRow("release data")
        << R"({"stars":1,"version":"0.9","github":{"stars":15400,"forks":"3210","release_downloads":982000,"latest_tag":"v3.0"}})"
        << QStringList{"1.5万", "3.2k", "98.2万", "v3.0"};
    QTest::newRow("no release data") << R"({"stars":"820","version":"2.1"})"
                                     << QStringList{"820", "—", "—", "2.1"};
    QTest::newRow("nothing at all") << R"({})" << QStringList{"—", "—", "—", "—"};
    QTest::newRow("tag null: the app's version")
        << R"({"version":"1.2","github":{"stars":3,"latest_tag":null}})" << QStringList{"3", "—", "—", "1.2"};
    // A word, a boolean and a negative number are all taken as unknown and shown as a dash, never
    // as 0.
    QTest::newRow("texts that are not numbers")
        << R"({"github":{"stars":"many","forks":true,"release_downloads":-4}})"
        << QStringList{"—", "—", "—", "—"};
}

void TestDetail::stats() {
    QFETCH(QString, app);
    QFETCH(QStringList, shown);
    const QJsonObject a = obj(app.toUtf8());
    // The functions run in the page's order: merge the sources, then work out the figures.
    // countText turns an unknown count into a dash by itself; an empty version gets its dash from
    // the test.
    const detail::Stats s = detail::stats(a, detail::releaseRecord(a));
    QCOMPARE(
        (QStringList{detail::countText(s.stars), detail::countText(s.forks), detail::countText(s.downloads),
                     s.version.isEmpty() ? QStringLiteral("—") : s.version}),
        shown);
}

void TestDetail::adminFlag_data() {
    QTest::addColumn<QString>("user");  // "" = signed out
    QTest::addColumn<bool>("admin");
    QTest::newRow("true") << R"({"is_admin":true})" << true;
    // Just the JSON value true makes an administrator. The text "true" and the number 1 are
    // refused, so a loosely typed record cannot bring up the sync pill.
    QTest::newRow("text true") << R"({"is_admin":"true"})" << false;
    QTest::newRow("one") << R"({"is_admin":1})" << false;
    QTest::newRow("false") << R"({"is_admin":false})" << false;
    QTest::newRow("absent") << R"({"name":"x"})" << false;
    QTest::newRow("signed out") << "" << false;
}

void TestDetail::adminFlag() {
    QFETCH(QString, user);
    QFETCH(bool, admin);
    // The column holds plain text, so the empty text stands for no user at all, which is a
    // different input from a user without the is_admin field.
    const std::optional<QJsonObject> u = user.isEmpty() ? std::nullopt : std::optional(obj(user.toUtf8()));
    QCOMPARE(detail::isAdmin(u), admin);
}

// The second picks the sentence, and the name is put into it. 58 and 59 are tried because they end
// the minute, and neighbouring seconds there still give two different texts.
void TestDetail::greetingByTheSecond() {
    QCOMPARE(detail::greeting(QStringLiteral("VLC"), 0), QStringLiteral("「VLC」看起来不错，先看看截图吧～"));
    QCOMPARE(detail::greeting(QStringLiteral("VLC"), 5), QStringLiteral("想要「VLC」？点「官方下载」最稳妥"));
    QCOMPARE(detail::greeting(QStringLiteral("VLC"), 58), QStringLiteral("「VLC」是开源的，可以放心用哦"));
    QCOMPARE(detail::greeting(QStringLiteral("VLC"), 59),
             QStringLiteral("用过「VLC」的话，去社区分享下心得吧"));
    // Without a name there is no greeting, so empty brackets are never shown.
    QCOMPARE(detail::greeting(QString(), 3), QString());
}

void TestDetail::shareData() {
    // The url is a single blank, which counts as missing, so the link is built from the store's
    // address and the id: ?p=1101. The summary has blanks around it to show that they are trimmed.
    const QJsonObject app = obj(R"({"title":"VLC","summary":" 万能播放器 ","url":" ","stars":15400,
        "os":["windows","Android"],"icon":"https://x/i.png","screenshots":["https://x/1.png","https://x/2.png"]})");
    const ShareData d = detail::shareOf(app, 1101, QStringLiteral("https://store.example/"));
    QCOMPARE(d.title, QStringLiteral("VLC"));
    QCOMPARE(d.text, QStringLiteral("万能播放器"));
    QCOMPARE(d.url, QStringLiteral("https://store.example/?p=1101"));
    // The platforms are written as the record has them, windows in small letters included, and not
    // with their display labels.
    QCOMPARE(d.subtitle, QStringLiteral("★ 1.5万 · windows / Android"));
    QCOMPARE(d.icon, QStringLiteral("https://x/i.png"));
    QCOMPARE(d.image, QStringLiteral("https://x/1.png"));
    QCOMPARE(d.kind, ShareKind::App);
    QCOMPARE(d.id, 1101);
    QCOMPARE(d.label, QStringLiteral("应用"));
    QVERIFY(d.refUrl.isEmpty() && !d.refMeta);

    // The app has its own url, so the empty store address is not needed. With the stars given as
    // text and no platforms, the subtitle is empty and no separator is left standing alone.
    const ShareData plain =
        detail::shareOf(obj(R"({"title":"x","url":"https://x.org","stars":"9","os":[]})"), 2, {});
    QCOMPARE(plain.url, QStringLiteral("https://x.org"));
    QCOMPARE(plain.subtitle, QString());
    QCOMPARE(plain.image, QString());
}

void TestDetail::platformsKeepKnownOnes() {
    // Known names keep their spelling and order; the unknown bsd and the number 5 are dropped.
    QCOMPARE(detail::platforms(obj(R"({"os":["Linux","bsd","web",5,"iOS"]})")),
             QStringList({"Linux", "web", "iOS"}));
    // The lookup of a single platform ignores case, and an unknown name serves as its own label,
    // so it is more lenient than the list above.
    QCOMPARE(detail::platform(QStringLiteral("MacOS")).label, QStringLiteral("macOS"));
    QCOMPARE(detail::platform(QStringLiteral("beos")).label, QStringLiteral("beos"));
}

void TestDetail::seedFirstThenTheRecord() {
    bvtest::TestBackend backend;
    startApi();
    serveApp(backend, 4201,
             obj(R"({"title":"Full name","summary":"long","content":"<p>介绍正文</p>","github":{"stars":12000,
                     "forks":300,"release_downloads":5000,"latest_tag":"v2"},"favorites":7})"),
             300);
    Shown s(4201, obj(R"({"id":4201,"title":"Card name","summary":"short","stars":42})"));
    // Checked within the 300 ms before the answer. The seed gives a title and 42 stars; the
    // figures it lacks show a dash, but missing favourites show as 0.
    QCOMPARE(s.page->title(), QStringLiteral("Card name"));
    QCOMPARE(statValues(s), QStringList({"42", "—", "—", "—"}));
    QVERIFY(s.text("favCount").startsWith(QLatin1String("0 ")));
    QCOMPARE(s.text("introSummary"), QStringLiteral("short"));
    // The title is the sign that the record is in. The figures come from the same record, so they
    // are compared without waiting again: 12000 gives 1.2万 and 5000 gives 5k.
    QTRY_COMPARE(s.page->title(), QStringLiteral("Full name"));
    QCOMPARE(statValues(s), QStringList({"1.2万", "300", "5k", "v2"}));
    QCOMPARE(s.text("favCount"), QStringLiteral("7 人收藏"));
    QVERIFY(s.find("introHtml"));
    // The record is a copy: the page's changes never reach the value it was given.
    QCOMPARE(s.page->seed().value("title").toString(), QStringLiteral("Card name"));
}

void TestDetail::seenOncePerVisit() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    qint64 now = 1'700'000'000'000;
    // The clock reads now through a reference, so raising the variable moves the gateway's time at
    // once.
    Api::setClockForTests([&now] { return now; });
    {
        // The shipped copy and then the network's: two records, one history entry.
        Shown s(1123, obj(R"({"id":1123,"title":"Motrix"})"));
        QTRY_VERIFY(backend->count("GET", "^/apps/1123$") == 1);
        // Waiting for the request is not enough, as it is counted before its answer is shown. The
        // tag tells that the record with this release is on the page.
        QTRY_VERIFY(s.page->data()->value("github").toObject().value("latest_tag") ==
                    QStringLiteral("v1.8.19"));
        const QJsonArray seen = Api::I().localList(QString(prefkeys::seen));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().toObject().value("id").toInt(), 1123);
        QCOMPARE(seen.first().toObject().value("t").toDouble(), double(now));
        // A sign-in change watches again without adding the app again.
        now += 60'000;
        backend->clearLog();
        // Turns null when the card is deleted. A rebuild makes a new card, so the null pointer
        // below proves that the second answer was shown, which an unchanged text could not.
        const QPointer<QWidget> card = s.find("statsCard");
        Api::I().me.notify();
        QTRY_COMPARE(backend->count("GET", "^/apps/1123$"), 1);
        // The answer was shown (the page was built anew).
        QTRY_VERIFY(!card);
        // Still the time of the first record, one minute ago: the second watch belongs to the same
        // visit and leaves the entry alone.
        QCOMPARE(Api::I().localList(QString(prefkeys::seen)).first().toObject().value("t").toDouble(),
                 double(now - 60'000));
    }
    // The next visit adds it again, in front.
    now += 60'000;
    Shown again(1123, {});
    QTRY_COMPARE(Api::I().localList(QString(prefkeys::seen)).first().toObject().value("t").toDouble(),
                 double(now));
    // The entry for the same app was replaced, not joined by a second one: its time moved on by
    // two minutes in all and the list still has one element.
    QCOMPARE(Api::I().localList(QString(prefkeys::seen)).size(), 1);
    // The clock refers to a local variable and must not outlive it.
    Api::setClockForTests({});
}

void TestDetail::noSeedShowsSkeleton() {
    bvtest::TestBackend backend;
    startApi();
    // The empty content is deliberate: an empty text is a present introduction, unlike null or a
    // missing field, which fall back to the summary.
    serveApp(backend, 4202, obj(R"({"title":"Later","content":""})"), 400);
    Shown s(4202, {});
    QVERIFY(!s.page->data());
    QWidget* bars = s.find("introSkeleton");
    QVERIFY(bars);
    // Counted over the whole page, so these four bars are the only skeleton parts in view.
    QCOMPARE(s.count<Skel>(), 4);
    QCOMPARE(s.page->title(), QString());
    // No sign-in wanted while there is nothing to favour.
    tap(s.find("detailFav"));
    QVERIFY(!s.pane.nav->findChild<LoginSheet*>());
    QTRY_VERIFY(s.page->data());
    QVERIFY(!s.find("introSkeleton"));
    // Present but empty: the introduction is that empty text.
    auto* html = qobject_cast<HtmlView*>(s.find("introHtml"));
    QVERIFY(html);
    QCOMPARE(html->toPlainText(), QString());
}

void TestDetail::introductionStates_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("summary");  // "" = the HTML view
    // Null and a missing field are treated alike: the summary takes the place of the introduction.
    // With neither, a fixed text says that the details are still being synced.
    QTest::newRow("content null") << R"({"summary":"一句话","content":null})"
                                  << "一句话";
    QTest::newRow("content absent") << R"({"summary":"一句话"})"
                                    << "一句话";
    QTest::newRow("nothing") << R"({"title":"t"})"
                             << "详细介绍正在同步，请稍后刷新";
    QTest::newRow("content") << R"({"summary":"s","content":"<p>正文</p><p>undefined</p>"})"
                             << "";
}

void TestDetail::introductionStates() {
    QFETCH(QString, record);
    QFETCH(QString, summary);
    bvtest::TestBackend backend;
    // One width on either side of the 900 limit, since the narrow and the wide layout both have to
    // show the same introduction.
    for (int width : {800, 1000}) {
        // A new gateway for each width, so the second page cannot live on the record cached by the
        // first.
        startApi();
        serveApp(backend, 4203, obj(record.toUtf8()));
        Shown s(4203, obj(record.toUtf8()), width);
        QVERIFY(s.arrived());
        if (summary.isEmpty()) {
            auto* html = qobject_cast<HtmlView*>(s.find("introHtml"));
            QVERIFY(html);
            // Cleaned of the backend's placeholders.
            QCOMPARE(html->toPlainText(), QStringLiteral("正文"));
        } else {
            QCOMPARE(s.text("introSummary"), summary);
        }
        backend->clearLog();
    }
}

// The introduction and the usage notice are laid out within the same bound as an article,
// in both layouts, and say that they are cut.
void TestDetail::longHtmlIsCut() {
    bvtest::TestBackend backend;
    const QString huge = QStringLiteral("<p>") + QString(2 * HtmlView::kMaxUnits, QChar(u'长')) + "</p>";
    const QJsonObject record{
        {"title", "长文"}, {"content", huge}, {"usage_notice", QJsonObject{{"content", huge}}}};
    for (int width : {800, 1000}) {
        startApi();
        serveApp(backend, 4210, record);
        Shown s(4210, record, width);
        QVERIFY(s.arrived());
        for (const char* name : {"introHtml", "noticeHtml"}) {
            auto* html = qobject_cast<HtmlView*>(s.find(name));
            QVERIFY2(html, name);
            QVERIFY(html->cut());
            QVERIFY(html->toPlainText().endsWith(HtmlView::cutNote()));
            QVERIFY(html->document()->characterCount() < HtmlView::kMaxUnits + 64);
        }
    }
}

// A description and a title of megabytes show their start, cut where it says so, and no
// text of the page is laid out further than its lines show, in both layouts.
void TestDetail::hugeTextsAreBounded() {
    bvtest::TestBackend backend;
    QString huge;
    while (huge.size() < 2 * 1024 * 1024) huge += QStringLiteral("一个开源的播放器 plays every format. ");
    for (int width : {800, 1000}) {
        startApi();
        serveApp(backend, 4209, QJsonObject{{"title", huge}, {"summary", huge}});
        Shown s(4209, obj(R"({"id":4209,"title":"卡片上的名字"})"), width);
        QVERIFY(s.arrived());
        QTRY_COMPARE(s.page->title().size(), huge.size());
        QCOMPARE(s.text("introSummary"), huge.left(FoldedText::kFoldUnits) + QChar(0x2026));
        s.page->grab();
        for (ElidedLabel* label : s.page->findChildren<ElidedLabel*>())
            QVERIFY2(label->longestLaidOut() < 20000, qPrintable(label->objectName()));
    }
}

void TestDetail::layoutByWidth() {
    bvtest::TestBackend backend;
    startApi();
    // The picture does not have to load: the checks ask which strip is built, and the list of
    // addresses is enough for that.
    const QJsonObject app = obj(R"({"id":4204,"title":"T","screenshots":["http://127.0.0.1:1/a.png"],
                                    "os":["windows","linux"]})");
    serveApp(backend, 4204, app);
    {
        // 899 and 900 pin the limit to the pixel: the wide layout starts at exactly 900.
        Shown s(4204, app, 899);
        QVERIFY(s.arrived());
        QVERIFY(!s.page->isWide());
        QVERIFY(s.find("shotStripNarrow"));
        QVERIFY(!s.find("shotStripWide"));
        QCOMPARE(s.count<ResourceName>(), 1);
        // Null here although the narrow strip is on the page, so code that uses shotStrip() has to
        // allow for null.
        QVERIFY(!s.page->shotStrip());
        // The badges only in the statistics.
        QCOMPARE(s.count<QWidget>("osBadge"), 2);
    }
    Shown s(4204, app, 900);
    QVERIFY(s.arrived());
    QVERIFY(s.page->isWide());
    QVERIFY(s.find("shotStripWide"));
    QVERIFY(s.find("detailRight"));
    QCOMPARE(s.count<ResourceName>(), 0);
    QCOMPARE(s.text("detailWideTitle"), QStringLiteral("T"));
    // Twice: header and statistics.
    QCOMPARE(s.count<QWidget>("osBadge"), 4);
    // The comments block is one and the same across the layouts.
    AppComments* comments = s.page->comments();
    s.pane.window.resize(700, 760);
    // The navigator gets its new size by hand together with the window. At 700 the page falls
    // below the limit and rebuilds itself in the narrow form.
    s.pane.nav->setGeometry(0, 0, 700, 760);
    QTRY_VERIFY(!s.page->isWide());
    // Compares pointers: the rebuild has to move this very widget into the new layout, not make
    // another one.
    QCOMPARE(s.page->comments(), comments);
    QVERIFY(comments->isVisibleTo(s.page));
}

void TestDetail::belowTheFirstScreenAfterTheSlide_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 800;
    QTest::newRow("wide") << 1100;
}

// The click shows the top of the page at once; the introduction and the comments follow
// when the slide has ended. Once whole, the page is built whole again at once, so a record
// arriving later keeps where the user has scrolled to.
void TestDetail::belowTheFirstScreenAfterTheSlide() {
    QFETCH(int, width);
    bvtest::TestBackend backend;
    startApi();
    QString content;
    for (int i = 0; i < 60; ++i) content += QStringLiteral("<p>第 %1 段介绍。</p>").arg(i);
    const QJsonObject app{{"id", 4300}, {"title", "长介绍"}, {"content", content}};
    serveApp(backend, 4300, app);
    bvtest::Pane pane(QSize(width, 760));
    timescale::set(1);
    auto* page = new DetailPage(4300, app);
    pane.nav->push(page, slide());
    QVERIFY(pane.nav->isAnimating());
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
    QVERIFY(page->building());
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("detailHeader")));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("statsHolder")));
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("introHtml")));
    QVERIFY(!page->comments()->isVisibleTo(page));
    QTRY_VERIFY(!page->building());
    timescale::set(0);
    QVERIFY(!pane.nav->isAnimating());
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("introHtml")));
    QVERIFY(page->comments()->isVisibleTo(page));

    QScrollBar* bar = page->scroll()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 600);
    bar->setValue(600);
    const int records = page->records();
    Api::I().dataVersion.set(Api::I().dataVersion.value() + 1);
    QTRY_VERIFY(page->records() > records);
    QVERIFY(!page->building());
    QCOMPARE(bar->value(), 600);
}

void TestDetail::relatedApps() {
    bvtest::TestBackend backend;
    startApi();
    QJsonArray related;
    // One more than the wide layout shows: it stops at 10, while the narrow one lists all 11.
    for (int i = 0; i < 11; ++i)
        related.append(QJsonObject{{"id", 5000 + i}, {"title", QStringLiteral("R%1").arg(i)}});
    QJsonObject app{{"id", 4205}, {"title", "T"}, {"related", related}};
    serveApp(backend, 4205, app);
    {
        Shown narrow(4205, app, 800);
        QVERIFY(narrow.arrived());
        QVERIFY(narrow.arrived());
        QCOMPARE(narrow.count<AppRow>(), 11);
        Shown wide(4205, app, 1100);
        QVERIFY(wide.arrived());
        QVERIFY(wide.arrived());
        QCOMPARE(wide.count<AppRow>(), 10);
    }
    app.remove("related");
    // A new cache, so the record without related apps is fetched.
    startApi();
    serveApp(backend, 4205, app);
    Shown narrow(4205, app, 800);
    QVERIFY(narrow.arrived());
    // Without related apps the narrow layout drops the section, while the wide one keeps its place
    // and fills it with a sentence.
    QVERIFY(!narrow.find("relatedNarrow"));
    Shown wide(4205, app, 1100);
    QVERIFY(wide.arrived());
    QCOMPARE(wide.text("relatedEmpty"), QStringLiteral("暂时没有相似应用"));
}

void TestDetail::usageNotice() {
    bvtest::TestBackend backend;
    startApi();
    // A content of blanks counts as no notice, and the url alone does not bring up the card.
    const QJsonObject blank = obj(R"({"id":4206,"usage_notice":{"content":"  ","url":"https://x.org"}})");
    serveApp(backend, 4206, blank);
    {
        Shown s(4206, blank);
        QVERIFY(s.arrived());
        QVERIFY(!s.find("noticeCard"));
    }
    const QJsonObject notice =
        obj(R"({"id":4206,"usage_notice":{"content":"<p>先备份</p>","url":" https://ventoy.example/doc "}})");
    // Drops the cached blank notice, so the new page gets the record served next.
    startApi();
    serveApp(backend, 4206, notice);
    Shown s(4206, notice, 800);
    QVERIFY(s.arrived());
    QVERIFY(s.find("noticeCard"));
    QCOMPARE(s.text("noticeAddress"), QStringLiteral("https://ventoy.example/doc"));
    tap(s.find("noticeOpen"));
    OutsideLinkSheet* sheet = nullptr;
    // The search runs again at each try, because the sheet appears some time after the tap; sheet
    // keeps the last result.
    QTRY_VERIFY((sheet = s.pane.nav->findChild<OutsideLinkSheet*>()));
    QCOMPARE(sheet->link().title, QStringLiteral("相关内容"));
    QCOMPARE(sheet->link().address, QStringLiteral("https://ventoy.example/doc"));
    s.pane.nav->maybePop();
    // A closed sheet may be deleted or just hidden at this moment, and both count as closed.
    QTRY_VERIFY(!s.pane.nav->findChild<OutsideLinkSheet*>() ||
                !s.pane.nav->findChild<OutsideLinkSheet*>()->isVisible());
}

void TestDetail::titleRevealAfter90() {
    bvtest::TestBackend backend;
    startApi();
    QJsonArray related;
    // Filler that makes the page longer than its pane, so that there is something to scroll.
    for (int i = 0; i < 8; ++i) related.append(QJsonObject{{"id", 6000 + i}, {"title", "R"}});
    const QJsonObject app{{"id", 4207}, {"title", "长页面"}, {"related", related}};
    serveApp(backend, 4207, app);
    Shown s(4207, app, 800);
    QVERIFY(s.arrived());
    QScrollBar* bar = s.page->scroll()->verticalScrollBar();
    // A scroll bar cuts values to its maximum. On a page not yet laid out, 90 and 91 would both
    // end up at the same lower value and the limit could not be tested.
    QTRY_VERIFY(bar->maximum() > 200);
    // Uses findChild because s.find skips parts that are not visible, and the text has to be right
    // before the title is revealed.
    QCOMPARE(s.page->findChild<ElidedLabel*>(QStringLiteral("detailTitle"))->text(),
             QStringLiteral("长页面"));
    // The limit itself does not count: 90 keeps the title away and 91 shows it. Going back to 10
    // takes it away again.
    bar->setValue(90);
    QVERIFY(!s.page->showTitle());
    bar->setValue(91);
    QVERIFY(s.page->showTitle());
    bar->setValue(10);
    QVERIFY(!s.page->showTitle());
}

void TestDetail::favouriteSignInDeclined() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    Shown s(1124, obj(R"({"id":1124,"title":"LocalSend"})"));
    // The seed has no content, so its presence means that a full record has replaced the card.
    QTRY_VERIFY(s.page->data()->contains("content"));
    tap(s.find("detailFav"));
    LoginSheet* login = nullptr;
    QTRY_VERIFY((login = s.pane.nav->findChild<LoginSheet*>()));
    s.pane.nav->maybePop();
    // Two pages are left, the pane's first one and the detail page, so going back closed the sheet
    // and nothing else.
    QTRY_COMPARE(s.pane.nav->depth(), 2);
    QVERIFY(!s.favourited());
    // The star stands for any method: neither adding nor removing was sent.
    QCOMPARE(backend->count("*", "^/apps/1124/favorite$"), 0);
}

void TestDetail::favouriteAddsAndRemoves() {
    Favouring f;
    QVERIFY(f.loaded());
    auto& [backend, toasts, shown] = f;
    Shown& s = *shown;
    const double before = s.page->data()->value("favorites").toDouble();

    const QSize square = s.find("detailFav")->size();
    QCOMPARE(square.height(), 42);
    tap(s.find("detailFav"));
    QVERIFY(s.favourited());  // at once, before the answer
    // Taps while the request runs are ignored.
    tap(s.find("detailFav"));
    QTRY_COMPARE(toasts.texts, QStringList{"已收藏"});
    QCOMPARE(backend->count("POST", "^/apps/1124/favorite$"), 1);
    QCOMPARE(backend->count("DELETE", "^/apps/1124/favorite$"), 0);
    QVERIFY(s.favourited());
    // The star changes inside the same square.
    s.settle();
    QCOMPARE(s.find("detailFav")->size(), square);
    QCOMPARE(s.page->data()->value("favorites").toDouble(), before + 1);
    QCOMPARE(s.text("favCount"), QStringLiteral("%1 人收藏").arg(before + 1));
    // The cache has the change, so the next watch within 30 s shows it.
    const auto row = apitest::await(Api::I()._row(QStringLiteral("/apps/1124")));
    QVERIFY(row);
    QCOMPARE(row->value.toObject().value("favorited"), QJsonValue(true));
    QVERIFY(row->value.toObject().contains("content"));

    tap(s.find("detailFav"));
    QVERIFY(!s.favourited());
    QTRY_COMPARE(toasts.texts.size(), 2);
    QCOMPARE(toasts.texts.last(), QStringLiteral("已取消收藏"));
    QCOMPARE(backend->count("DELETE", "^/apps/1124/favorite$"), 1);
    QVERIFY(!s.favourited());
    QCOMPARE(s.page->data()->value("favorites").toDouble(), before);
}

void TestDetail::favouriteFailureIsUndone() {
    Favouring f;
    QVERIFY(f.loaded());
    auto& [backend, toasts, shown] = f;
    Shown& s = *shown;
    // The refusal carries its own text, and that text becomes the toast. The heart first fills as
    // usual and is taken back when the answer fails, in the button and in the data.
    backend->script("POST", "^/apps/1124/favorite$",
                    dev::Response::error(503, QStringLiteral("收藏服务维护中")));
    tap(s.find("detailFav"));
    QVERIFY(s.favourited());
    QTRY_COMPARE(toasts.texts, QStringList{"收藏服务维护中"});
    QVERIFY(!s.favourited());
    QCOMPARE(s.page->data()->value("favorited"), QJsonValue(false));
}

void TestDetail::favouriteBeforeTheRecordKeepsTheCache() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    QVERIFY(apitest::signInDemo(backend));
    Toasts toasts;
    // An app the program ships nothing for, whose record is slow to come.
    serveApp(backend, 4208, obj(R"({"title":"Slow","content":"<p>x</p>"})"), 3000);
    backend->route("POST", "/apps/4208/favorite", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"favorited", true}, {"favorites", 1}});
    });
    Shown s(4208, obj(R"({"id":4208,"title":"Slow"})"));
    tap(s.find("detailFav"));
    QTRY_COMPARE(toasts.texts, QStringList{"已收藏"});
    QVERIFY(s.favourited());
    // The card is not stored as the app's record.
    QVERIFY(!apitest::await(Api::I()._row(QStringLiteral("/apps/4208"))));
}

void TestDetail::adminSync() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    Toasts toasts;
    {
        // Release data missing, but not an administrator: no pill.
        QVERIFY(apitest::signInDemo(backend));
        Shown s(1155, obj(R"({"id":1155,"title":"0 A.D."})"));
        QTRY_COMPARE(backend->count("GET", "^/apps/1155$"), 1);
        QTRY_VERIFY(!s.page->data()->contains("github"));
        QVERIFY(!s.find("syncPill"));
    }
    QVERIFY(apitest::signInDemo(backend, dev::kDemoAdmin));
    // Starts the count afresh, so the one request below is the administrator's page and not the
    // earlier one.
    backend->clearLog();
    Shown s(1155, obj(R"({"id":1155,"title":"0 A.D."})"));
    QTRY_COMPARE(backend->count("GET", "^/apps/1155$"), 1);
    // On a loaded machine the page can take longer than the usual wait to show it.
    QTRY_COMPARE_WITH_TIMEOUT(s.pill("syncPill"), QStringLiteral("GitHub 数据未同步 · 立即抓取"), 15000);
    // Replaces one answer of the demo backend. The delay of 1.5 s leaves time to see the running
    // state and to tap again.
    backend->script("POST", "^/admin/apps/1155/sync$",
                    dev::Response::json(QJsonObject{{"repo", "0ad/0ad"}}).withDelay(1500));
    tap(s.find("syncPill"));
    QVERIFY(s.page->syncing());
    QTRY_COMPARE(s.pill("syncPill"), QStringLiteral("正在抓取 GitHub 数据…"));
    // Taps while it runs do nothing.
    tap(s.find("syncPill"));
    QTRY_VERIFY(!s.page->syncing());
    QCOMPARE(backend->count("POST", "^/admin/apps/1155/sync$"), 1);
    QCOMPARE(toasts.texts, QStringList{"已同步 0ad/0ad"});
    // Not synced by the scripted answer: the record still has no release data.
    QTRY_COMPARE(s.pill("syncPill"), QStringLiteral("GitHub 数据未同步 · 立即抓取"));

    // The real sync brings the release data, and the pill goes.
    tap(s.find("syncPill"));
    QTRY_COMPARE(toasts.texts.size(), 2);
    QTRY_VERIFY(!s.page->syncing());
    QVERIFY(s.page->data()->contains("github"));
    QTRY_VERIFY(!s.find("syncPill"));
    // The cached row has the release data as well, so a later visit does not bring the pill back.
    QVERIFY(apitest::await(Api::I()._row(QStringLiteral("/apps/1155")))->value.toObject().contains("github"));
}

void TestDetail::screenshotOpensTheViewer() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    Shown s(1102, obj(R"({"id":1102,"title":"OBS Studio"})"), 800);
    // The seed has no screenshots, so three of them mean that the full record is in. The names of
    // the cards count from 0, which makes shotCard1 the second.
    QTRY_VERIFY(s.page->data()->value("screenshots").toArray().size() == 3);
    QWidget* second = nullptr;
    QTRY_VERIFY((second = s.find("shotCard1")));
    tap(second);
    // The pane's first page, the detail page and the viewer on top of them.
    QTRY_COMPARE(s.pane.nav->depth(), 3);
    QCOMPARE(s.pane.nav->top()->objectName(), QStringLiteral("shotViewer"));
}

// The narrow strip moves with a horizontal wheel or Shift and the wheel; a plain wheel
// over it is left to go on to the page.
void TestDetail::screenshotStripWheel() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    startApi();
    Shown s(1102, obj(R"({"id":1102,"title":"OBS Studio"})"), 420);
    QTRY_VERIFY(s.page->data()->value("screenshots").toArray().size() == 3);
    QTRY_VERIFY(s.find("shotCard2"));
    s.settle();
    QScrollArea* strip = nullptr;
    for (QWidget* w = s.find("shotCard0"); w && !strip; w = w->parentWidget())
        strip = qobject_cast<QScrollArea*>(w);
    QVERIFY(strip);
    QScrollBar* sideways = strip->horizontalScrollBar();
    QTRY_VERIFY(sideways->maximum() > 0);
    // Whether the strip took the wheel (a wheel left over goes on to the page).
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers mods) {
        QWidget* at = strip->viewport();
        const QPointF pos = at->rect().center();
        QWheelEvent e(pos, at->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QCoreApplication::sendEvent(at, &e);
        return e.isAccepted();
    };
    QVERIFY(!wheel(QPoint(0, -120), Qt::NoModifier));
    QCOMPARE(sideways->value(), 0);
    QVERIFY(wheel(QPoint(0, -120), Qt::ShiftModifier));
    QVERIFY(sideways->value() > 0);
    const int then = sideways->value();
    QVERIFY(wheel(QPoint(-120, 0), Qt::NoModifier));
    QVERIFY(sideways->value() > then);
    QVERIFY(wheel(QPoint(120, 0), Qt::NoModifier));
    QCOMPARE(sideways->value(), then);
}

// The narrow page of an app with comments and related apps, its corner cat shown.
struct NarrowWithCat {
    bvtest::TestBackend backend{bvtest::TestBackend::WithDemo};
    bool started = (startApi(), true);
    Shown s{1102, obj(R"({"id":1102,"title":"OBS Studio"})"), 600};
    bool ready() const {
        return bvtest::waitFor([this] { return s.find("relatedNarrow") && s.page->cornerCat(); });
    }
};

// Scrolled to its end, the narrow page leaves nothing of its own under the corner cat.
void TestDetail::endClearsTheCornerCat() {
    NarrowWithCat f;
    Shown& s = f.s;
    QVERIFY(f.ready());
    s.settle();
    auto* scroll = qobject_cast<QScrollArea*>(s.find("detailScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QWidget* related = s.find("relatedNarrow");
    const QRect shown(related->mapTo(s.page, QPoint()), related->size());
    QWidget* slot = s.find("detailCatSlot");
    const QRegion cat = slot->mask().translated(slot->pos());
    QVERIFY(!cat.isEmpty());
    QVERIFY(!cat.intersects(shown));
    QVERIFY(shown.bottom() < cat.boundingRect().top());
}

// Where the corner cat lies over a control of the page, the control keeps its taps: with the
// keyboard focus or the pointer on it the cat is out of the way, and it is back after.
void TestDetail::catStepsAsideForTheControlsBeneath() {
    NarrowWithCat f;
    Shown& s = f.s;
    QVERIFY(f.ready());
    QWidget* send = s.find("commentSend");
    QWidget* slot = s.find("detailCatSlot");
    QWidget* cat = s.page->cornerCat()->catWidget();
    auto* scroll = qobject_cast<QScrollArea*>(s.find("detailScroll"));
    const QPoint home = slot->pos();
    const QRegion covered = slot->mask().translated(home);
    const auto centre = [&s](QWidget* w) { return w->mapTo(s.page, w->rect().center()); };
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto under = [&](QWidget* w, QWidget* over) {
        bar->setValue(bar->value() + centre(w).y() - centre(over).y());
        s.settle();
        return covered.intersects(QRect(w->mapTo(s.page, QPoint()), w->size()));
    };

    // The keyboard in the input, with the cat's hint over the input's end.
    QPlainTextEdit* edit = qobject_cast<Field*>(s.find("commentInput"))->textEdit();
    QVERIFY(under(edit, s.page->cornerCat()->hintWidget()));
    s.pane.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.pane.window));
    edit->setFocus();
    QTRY_VERIFY(slot->y() >= s.page->height());
    edit->clearFocus();
    QTRY_COMPARE(slot->pos(), home);

    // The send button's middle under the cat's.
    QVERIFY(under(send, cat));
    const QPoint target = centre(send);
    QCOMPARE(s.page->childAt(target), cat);
    // The pointer on the button: a tap there is the button's, not the cat's.
    QWindow* window = s.pane.window.windowHandle();
    QTest::mouseMove(window, s.page->mapTo(&s.pane.window, target));
    QTRY_VERIFY(slot->y() >= s.page->height());
    QVERIFY(send->isAncestorOf(s.page->childAt(target)) || s.page->childAt(target) == send);
    QTest::mouseClick(window, Qt::LeftButton, {}, s.page->mapTo(&s.pane.window, target));
    QVERIFY(!s.page->cornerCat()->isOpen());
    QVERIFY(slot->y() >= s.page->height());
    // Off the controls the cat is back where it was.
    QTest::mouseMove(window, s.page->mapTo(&s.pane.window, QPoint(4, s.page->height() / 2)));
    QTRY_COMPARE(slot->pos(), home);
}

QTEST_MAIN(TestDetail)
#include "test_detail.moc"
