/*
 * Tests the membership page from loading its offer to the sheet shown after payment, along with
 * the order poll, the cashier page and the plan text helpers. The page tests put a VipPage in a
 * pane, tap its pay button, let an order open the cashier page and have the poll ask the backend
 * until the order counts as paid. Membership state is global and is cleared before each test,
 * because the page, the poll and the cashier all depend on it. Timing is steered by the time
 * scale: 0 removes the waits, 0.02 leaves room for a payment between checks, and 1 shows the real
 * periods.
 */
#include "account/pay_web_page.h"
#include "account/vip.h"
#include "account/vip_order_poll.h"
#include "account/vip_page.h"
#include "account/vip_parts.h"
#include "account/vip_plans.h"

#include "account/auth.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/time_scale.h"
#include "demo/admin.h"
#include "demo/vip.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/spinner.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

using bvtest::obj;
using bvtest::tap;

// Returns the global membership state to "nothing known yet". An active membership left by an
// earlier test would change the pay label and the way the cashier closes.
void resetVip() {
    Vip::enabled().set(false);
    Vip::mode().set("off");
    Vip::status().set(std::nullopt);
}

// Written with single quotes for obj(), which the tests use to parse it. The order carries
// meaning: the yearly plan is last and alipay is first, and those are the positions the page falls
// back to.
const char* const kOffer = R"({'enabled':true,'mode':'vip','status':{'vip':false},
  'plans':[{'key':'month','name':'月度会员','price':12,'per_month':12,'save':0},
           {'key':'quarter','name':'季度会员','price':30,'per_month':10,'save':6},
           {'key':'year','name':'年度会员','price':98,'per_month':8.2,'save':46}],
  'channels':[{'key':'alipay','name':'支付宝'},{'key':'wechat','name':'微信支付'}]})";

// The membership page in a pane, with the widgets the tests read.
struct Shown {
    bvtest::ToastPane pane;
    // The page is deleted along with its place in the navigator, and the guarded pointer then
    // turns null; the closing tests wait for exactly that.
    QPointer<VipPage> page = new VipPage;

    explicit Shown(QSize size = {1000, 760}) : pane(size) { pane.nav->push(page, noTransition()); }
    // False if no offer arrives in time, or if the page goes while waiting.
    bool loaded() const {
        return bvtest::waitFor([this] { return page && page->data().has_value(); });
    }
    // The shown one: a section built again leaves the old widgets until the next turn.
    template <class W = QWidget>
    QList<W*> all(const char* name) const {
        // Parts of a section built again show, and the old ones go, with posted events.
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents();
        // Deferred deletes have to be asked for by type, as a plain sendPostedEvents() may leave
        // them to the outer event loop and the replaced widgets would be found again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<W*> out;
        for (W* w : page->findChildren<W*>(QLatin1String(name)))
            if (w->isVisibleTo(page)) out << w;
        return out;
    }
    template <class W = QWidget>
    W* find(const char* name) const {
        // QList::value gives a null pointer for an empty list, so a name that is not shown yields
        // null rather than an out-of-range access.
        return all<W>(name).value(0);
    }
    // Gives an empty string when the label is not shown, so a comparison fails with a readable
    // message instead of a crash.
    QString text(const char* name) const {
        auto* l = find<ElidedLabel>(name);
        return l ? l->text() : QString();
    }
    // One flag per card, in the order the cards are found; the tests read them as month, quarter,
    // year.
    QList<bool> selectedCards() const {
        QList<bool> out;
        for (PlanCard* c : all<PlanCard>("planCard")) out << c->isSelected();
        return out;
    }
    // Null unless the cashier is the topmost page, so the tests use it both to wait for the
    // cashier and to reach it.
    PayWebPage* cashier() const { return qobject_cast<PayWebPage*>(pane.nav->top()); }
    QString payLabel() const { return page->payButton()->label(); }
};

// The offer is copied into the handler. Changing the caller's object later has no effect until
// this is called again, as paidWithoutStatusRefreshesFirst does.
void serveOffer(bvtest::TestBackend& backend, QJsonObject offer) {
    backend->route("GET", "/vip", [offer](const dev::Request&) { return dev::Response::json(offer); });
}

// The demo cashier as the browser would use it: the page, then its button.
bool payInBrowser(const QUrl& payUrl) {
    // Declared before the replies and so destroyed after them, as QNetworkAccessManager must not
    // go while a reply it made is still held here.
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> page(net.get(QNetworkRequest(payUrl)));
    if (!bvtest::waitFor([&] { return page->isFinished(); })) return false;
    const QString html = QString::fromUtf8(page->readAll());
    const QString order = QUrlQuery(payUrl).queryItemValue("order");
    // The page has to show both the confirm button's text and this very order number before
    // anything is paid.
    if (!html.contains(QStringLiteral("确认支付")) || !html.contains(order)) return false;
    QUrl confirm = payUrl;
    // Keeps the host and port, changes the path and drops the query. A pay address ending in
    // /dev/pay?order=BV1 becomes a post to /dev/pay/confirm with the body order=BV1.
    confirm.setPath("/dev/pay/confirm");
    confirm.setQuery(QString());
    QNetworkRequest req(confirm);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> paid(net.post(req, "order=" + QUrl::toPercentEncoding(order)));
    if (!bvtest::waitFor([&] { return paid->isFinished(); })) return false;
    // Only status 200 counts as paid; any other answer, like a timeout above, makes the function
    // return false.
    return paid->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// A settled order that also carries the new membership, so the receiver can update its status
// without asking for the offer again.
QJsonObject paidAnswer(const char* until = "2027-03-01 23:59:59") {
    return QJsonObject{{"status", "paid"},
                       {"vip", QJsonObject{{"vip", true}, {"until", until}, {"days_left", 60}}}};
}

}  // namespace

class TestVipPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Clears the API and the membership before each test and drops the waits. Tests that depend on
    // timing set their own scale afterwards.
    void init() {
        apitest::freshApi();
        resetVip();
        timescale::set(0);
    }
    void cleanup() {
        // Waits for the shared toast queue at the test's own scale, then restores normal speed, so
        // no toast runs on into the next test.
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void planTexts_data();
    void planTexts();
    void shownPlanFallsBackToTheLast();
    void pageOpensOnYearAndFirstChannel();
    void tappingCardsChangesTheBar();
    void noYearPlanNoChannels();
    void failedLoadKeepsTheSpinner();
    void guestIsAskedToSignInFirst();
    void orderPollPaidFlow();
    void memberRenews();
    void closingWhileOrderingOpensNothing();
    void closingMidPollStopsPolling();
    void paidWithoutStatusRefreshesFirst();
    void orderFailureIsToasted();

    void pollIsSingleFlightAndBoundToItsOrder();
    void pollGivesUpAndResumes();
    void pollPeriods();

    void cashierOpensTheBrowser();
    void cashierRefusesOddAddresses();
    void cashierClosesWhenMembershipStarts();
};

void TestVipPage::planTexts_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("best");
    QTest::addColumn<QString>("perMonth");
    QTest::newRow("saving") << R"({'name':'年度会员','price':98,'per_month':8.2,'save':46})"
                            << "¥98"
                            << "年度会员 · 省 ¥46"
                            << "最划算 · 省 ¥46"
                            << "约 ¥8.2/月";
    QTest::newRow("no saving") << R"({'name':'月度会员','price':12,'per_month':12,'save':0})"
                               << "¥12"
                               << "月度会员"
                               << "最划算"
                               << "约 ¥12/月";
    // Amounts that come as strings are printed unchanged: "98.00" keeps its zeros, and "46.5"
    // still counts as a saving because it is above zero.
    QTest::newRow("amounts as they come")
        << R"({'name':'年','price':'98.00','per_month':'8.17','save':'46.5'})"
        << "¥98.00"
        << "年 · 省 ¥46.5"
        << "最划算 · 省 ¥46.5"
        << "约 ¥8.17/月";
    // Only a saving above zero is mentioned, so -3 leaves the bare name. A missing monthly price
    // leaves its place in the text blank.
    QTest::newRow("negative saving") << R"({'name':'季','price':30,'save':-3})"
                                     << "¥30"
                                     << "季"
                                     << "最划算"
                                     << "约 ¥/月";
    // A missing price becomes a dash, which is also what the bar shows before an offer has loaded.
    QTest::newRow("no price") << R"({'name':'空'})"
                              << "—"
                              << "空"
                              << "最划算"
                              << "约 ¥/月";
}

void TestVipPage::planTexts() {
    QFETCH(QString, plan);
    QFETCH(QString, price);
    QFETCH(QString, line);
    QFETCH(QString, best);
    QFETCH(QString, perMonth);
    const QJsonObject p = obj(plan.toUtf8().constData());
    QCOMPARE(vipplans::priceText(p), price);
    QCOMPARE(vipplans::planLine(p), line);
    QCOMPARE(vipplans::bestLabel(p), best);
    QCOMPARE(vipplans::perMonthText(p), perMonth);
}

void TestVipPage::shownPlanFallsBackToTheLast() {
    const QJsonArray plans = vipplans::plans(obj(kOffer));
    QCOMPARE(json::str(vipplans::shownPlan(plans, "quarter"), "key"), QString("quarter"));
    // "lifetime" is not offered, so the last plan, year, stands in for it. With no plans at all
    // the result is an empty object.
    QCOMPARE(json::str(vipplans::shownPlan(plans, "lifetime"), "key"), QString("year"));
    QVERIFY(vipplans::shownPlan({}, "year").isEmpty());
    const QJsonArray channels = vipplans::channels(obj(kOffer));
    // The chosen channel is kept while it is still offered; an empty or unknown choice moves to
    // the first channel, and an empty list gives an empty key.
    QCOMPARE(vipplans::channelAfterLoad(channels, ""), QString("alipay"));
    QCOMPARE(vipplans::channelAfterLoad(channels, "wechat"), QString("wechat"));
    QCOMPARE(vipplans::channelAfterLoad(channels, "paypal"), QString("alipay"));
    QCOMPARE(vipplans::channelAfterLoad({}, ""), QString());
    QCOMPARE(vipplans::cashierTitle("alipay"), QString("支付宝支付"));
    QCOMPARE(vipplans::cashierTitle("wechat"), QString("微信支付"));
}

// Loads the demo backend's offer as a guest. The page opens on the yearly plan with the first
// channel selected, and only the yearly card carries the pill.
void TestVipPage::pageOpensOnYearAndFirstChannel() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    Shown s;
    QVERIFY(s.loaded());
    QCOMPARE(s.page->selectedPlan(), QString("year"));
    QCOMPARE(s.page->selectedChannel(), QString("alipay"));
    QCOMPARE(s.selectedCards(), (QList<bool>{false, false, true}));
    const QList<PlanCard*> cards = s.all<PlanCard>("planCard");
    QVERIFY(!cards[0]->bestPill() && !cards[1]->bestPill());
    QVERIFY(cards[2]->bestPill());
    QCOMPARE(s.text("vipBarPrice"), QString("¥98"));
    QCOMPARE(s.text("vipBarPlan"), QString("年度会员 · 省 ¥46"));
    QCOMPARE(s.payLabel(), QString("立即开通"));
    QCOMPARE(s.text("vipStatusLine"), QString("网盘高速下载不限次数，支持Brivane持续更新"));
    QVERIFY(!s.find("vipActiveBadge"));
    const QList<PayChannelChip*> chips = s.all<PayChannelChip>("payChannel");
    QCOMPARE(chips.size(), 2);
    QVERIFY(chips[0]->isSelected() && !chips[1]->isSelected());
    // The two channels are told apart by the glyph on each chip, so the glyph must follow the
    // channel and not the selection.
    QCOMPARE(chips[0]->findChild<PayGlyph*>()->text(), QString("支"));
    QCOMPARE(chips[1]->findChild<PayGlyph*>()->text(), QString("微"));
    QVERIFY(!s.find<Spinner>("vipLoading"));
}

void TestVipPage::tappingCardsChangesTheBar() {
    bvtest::TestBackend backend;
    serveOffer(backend, obj(kOffer));
    QVERIFY(apitest::initApi());
    Shown s;
    QVERIFY(s.loaded());
    // The tap goes to the card's inner box. The cards are looked up again after it, since a
    // section built anew replaces its widgets.
    tap(s.all<PlanCard>("planCard")[0]->box());
    QCOMPARE(s.page->selectedPlan(), QString("month"));
    QCOMPARE(s.selectedCards(), (QList<bool>{true, false, false}));
    QCOMPARE(s.text("vipBarPrice"), QString("¥12"));
    QCOMPARE(s.text("vipBarPlan"), QString("月度会员"));
    tap(s.all<PayChannelChip>("payChannel")[1]);
    QCOMPARE(s.page->selectedChannel(), QString("wechat"));
    QVERIFY(s.all<PayChannelChip>("payChannel")[1]->isSelected());
}

void TestVipPage::noYearPlanNoChannels() {
    bvtest::TestBackend backend;
    serveOffer(backend, obj(R"({'status':{},'plans':[{'key':'month','name':'月度会员','price':12},
                                 {'key':'quarter','name':'季度会员','price':30,'save':6}],'channels':[]})"));
    QVERIFY(apitest::initApi());
    Shown s;
    QVERIFY(s.loaded());
    // No card is marked because the default plan, year, is not offered. The bar still needs a plan
    // to show and takes the last one, quarter, at ¥30.
    QCOMPARE(s.selectedCards(), (QList<bool>{false, false}));
    QVERIFY(s.all<PlanCard>("planCard")[0]->bestPill() == nullptr);
    QCOMPARE(s.text("vipBarPrice"), QString("¥30"));
    QCOMPARE(s.text("vipBarPlan"), QString("季度会员 · 省 ¥6"));
    QCOMPARE(s.text("vipNoChannel"), QString("支付暂未开通，站长正在接入，稍后再来～"));
    tap(s.page->payButton());
    // Lets the event loop turn once, so a login sheet or an order wrongly started by the tap would
    // have a chance to appear.
    QTest::qWait(0);
    QVERIFY(!s.pane.nav->findChild<LoginSheet*>());
    QCOMPARE(backend->count("POST", "/vip/order"), 0);
}

void TestVipPage::failedLoadKeepsTheSpinner() {
    bvtest::TestBackend backend;
    backend->route("GET", "/vip", [](const dev::Request&) { return dev::Response::error(500, "坏了"); });
    QVERIFY(apitest::initApi());
    Shown s;
    QVERIFY(backend->waitForRequests("GET", "/vip"));
    // The request has arrived, but its error still has to travel back; the pause lets the page
    // handle it before the state is read.
    QTest::qWait(50);
    QVERIFY(!s.page->data());
    QVERIFY(s.find<Spinner>("vipLoading"));
    QVERIFY(!s.find("payChannel") && !s.find("vipNoChannel"));
    QCOMPARE(s.text("vipBarPrice"), QString("—"));
    // Without an offer there is nothing to buy, so the button must do nothing at all: no toast and
    // no login, even for a guest.
    tap(s.page->payButton());
    QVERIFY(s.pane.toasts.isEmpty());
    QVERIFY(!s.pane.nav->findChild<LoginSheet*>());
}

void TestVipPage::guestIsAskedToSignInFirst() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    Shown s;
    QVERIFY(s.loaded());
    tap(s.page->payButton());
    LoginSheet* login = nullptr;
    QTRY_VERIFY((login = s.pane.nav->findChild<LoginSheet*>()));
    // Presses while the sign-in is open start nothing more.
    tap(s.page->payButton());
    // Dismisses the login without signing in. The page must come back ready for another try, with
    // no order sent and nothing left to poll.
    s.pane.nav->maybePop();
    QTRY_COMPARE(s.pane.nav->top(), static_cast<QWidget*>(s.page.data()));
    QTest::qWait(0);
    QVERIFY(!s.page->busy());
    QCOMPARE(s.payLabel(), QString("立即开通"));
    QCOMPARE(backend->count("POST", "/vip/order"), 0);
    QVERIFY(!s.page->poll()->pending());
}

void TestVipPage::orderPollPaidFlow() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    QVERIFY(apitest::signInDemo(backend));
    bvtest::FakeUrlLauncher launcher;
    // Checks every 60 ms: the tries last until the payment below.
    timescale::set(0.02);
    Shown s;
    QVERIFY(s.loaded());
    tap(s.all<PayChannelChip>("payChannel")[1]);
    // The label changes within the tap itself, before any answer. That busy state is also what
    // makes the second tap below send nothing.
    tap(s.page->payButton());
    QCOMPARE(s.payLabel(), QString("正在下单…"));
    tap(s.page->payButton());  // ignored while the order runs
    QTRY_VERIFY(s.cashier());
    QCOMPARE(backend->count("POST", "/vip/order"), 1);
    QCOMPARE(backend->last("POST", "/vip/order")->json().toObject(),
             (QJsonObject{{"plan", "year"}, {"channel", "wechat"}}));
    // Ordering is over once the cashier is open, so the button is free again while the poll goes
    // on in the background.
    QTRY_COMPARE(s.payLabel(), QString("立即开通"));
    PayWebPage* cashier = s.cashier();
    QCOMPARE(cashier->findChild<TopBar*>()->titleLabel()->text(), QString("微信支付"));
    QTRY_COMPARE(launcher.urls.size(), 1);
    QCOMPARE(cashier->headline(), QString("收银台已在浏览器打开"));
    // The pending order belongs to the page's poll, not to the cashier page, so the poll can
    // settle it however the cashier is closed.
    QVERIFY(s.page->poll()->pending());
    // Polled while unpaid.
    QVERIFY(backend->waitForRequests("GET", "/vip/order/.+", 3));

    // The spy and the guarded pointer are set up before the payment, because a check running every
    // few milliseconds could report it at once.
    QSignalSpy paid(s.page->poll(), &VipOrderPoll::paid);
    QPointer<PayWebPage> watched(cashier);
    QVERIFY(payInBrowser(launcher.urls.first()));
    // The cashier of a user who was not a member closes by itself, the sheet follows.
    QTRY_VERIFY(!watched);
    QTRY_VERIFY(bvtest::topSheet<VipSuccessSheet>(s.pane.nav));
    QCOMPARE(paid.count(), 1);
    QVERIFY(Vip::active());
    QVERIFY(!s.page->poll()->pending());
    QVERIFY(!s.page->poll()->polling());
    auto* sheet = bvtest::topSheet<VipSuccessSheet>(s.pane.nav);
    // The expected date is read from the global status, so the sheet is compared with what the
    // backend granted and not with a date worked out here.
    const QString until = json::str(*Vip::status().value(), "until");
    QCOMPARE(bvtest::child<ElidedLabel>(sheet, "vipSuccessUntil")->text(),
             QString("有效期至 %1，高速下载不限次数").arg(fmt::dateFmt(until)));
    const int checks = backend->count("GET", "/vip/order/.+");
    // A return to the foreground after the order is settled checks nothing.
    Api::I().pulse.set(Api::I().pulse.value() + 1);
    QTest::qWait(20);
    QCOMPARE(backend->count("GET", "/vip/order/.+"), checks);
    QCOMPARE(paid.count(), 1);
    tap(bvtest::child(sheet, "vipSuccessOk"));
    QTRY_COMPARE(s.pane.nav->top(), static_cast<QWidget*>(s.page.data()));
}

void TestVipPage::memberRenews() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    QVERIFY(apitest::signInDemo(backend));
    {
        // The membership is written before the page loads, so the first offer it gets already
        // describes a member. The lock is released at the end of the block, before requests need
        // the same data.
        std::lock_guard g(backend->demo()->mutex());
        dev::vipOf(*backend->demo())
            .until.insert(json::integer(*Api::I().user(), "id"), QDate::currentDate().addDays(9));
    }
    bvtest::FakeUrlLauncher launcher;
    timescale::set(0.02);
    Shown s;
    QVERIFY(s.loaded());
    QVERIFY(s.page->member());
    QVERIFY(s.find("vipActiveBadge"));
    QVERIFY(s.text("vipStatusLine")
                .startsWith("有效期至 " + QDate::currentDate().addDays(9).toString(Qt::ISODate)));
    // Today is counted too, so an end date 9 days ahead reads as 10 days left.
    QVERIFY(s.text("vipStatusLine").endsWith("（还有 10 天）"));
    QCOMPARE(s.payLabel(), QString("立即续费"));
    QVERIFY(s.page->findChild<SecHead*>() != nullptr);
    bool renewHeading = false;
    // The page has several section headings, and one reading 续费 is enough, wherever it stands.
    for (SecHead* h : s.page->findChildren<SecHead*>()) renewHeading |= h->titleLabel()->text() == "续费";
    QVERIFY(renewHeading);

    tap(s.page->payButton());
    QTRY_VERIFY(s.cashier());
    QPointer<PayWebPage> cashier(s.cashier());
    // The cashier notes at its creation that the user was already a member. It therefore cannot
    // take an active membership as the sign of payment, and does not close itself.
    QVERIFY(cashier->wasVip());
    QTRY_COMPARE(launcher.urls.size(), 1);
    QVERIFY(payInBrowser(launcher.urls.first()));
    // The sheet opens above the cashier page, which stays for the user to close.
    QTRY_VERIFY(bvtest::topSheet<VipSuccessSheet>(s.pane.nav));
    QVERIFY(cashier);
    QVERIFY(s.pane.nav->contains(cashier));
    // A renewal is added to the time left: the new end is 12 months after the old one, not 12
    // months from today. The first 10 characters are the date without the time of day.
    QCOMPARE(json::str(*Vip::status().value(), "until").left(10),
             QDate::currentDate().addDays(9).addMonths(12).toString(Qt::ISODate));
    // The console's ledger has the order, paid.
    std::lock_guard g(backend->demo()->mutex());
    // The lock is held to the end of the test. It is declared after the backend and so released
    // before the backend is destroyed.
    const QJsonObject row = dev::adminOf(*backend->demo()).orders.first().toObject();
    QCOMPARE(row.value("plan").toString(), QString("year"));
    QCOMPARE(row.value("channel").toString(), QString("alipay"));
    QCOMPARE(row.value("kind").toString(), QString("vip"));
    QCOMPARE(row.value("status").toString(), QString("paid"));
    QCOMPARE(row.value("amount").toDouble(), 98.0);
}

void TestVipPage::closingWhileOrderingOpensNothing() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    QVERIFY(apitest::signInDemo(backend));
    // The answer is held back for 200 ms so that the page can be closed after the request was
    // received but before its result is known.
    backend->script("POST", "/vip/order",
                    dev::Response::json(QJsonObject{{"order_no", "BV1"}, {"pay_url", "http://127.0.0.1/pay"}})
                        .withDelay(200));
    bvtest::FakeUrlLauncher launcher;
    Shown s;
    QVERIFY(s.loaded());
    tap(s.page->payButton());
    QVERIFY(backend->waitForRequests("POST", "/vip/order"));
    s.pane.nav->pop();
    QTRY_VERIFY(!s.page);
    // Longer than the 200 ms delay, so the late answer has come in by now. It must open no cashier
    // or browser and start no poll.
    QTest::qWait(300);
    QCOMPARE(s.pane.nav->depth(), 1);
    QCOMPARE(backend->count("GET", "/vip/order/.+"), 0);
    QVERIFY(launcher.urls.isEmpty());
}

void TestVipPage::closingMidPollStopsPolling() {
    bvtest::TestBackend backend;
    serveOffer(backend, obj(kOffer));
    backend->route("POST", "/vip/order", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"order_no", "BV7"}, {"pay_url", "http://127.0.0.1/pay"}});
    });
    QVERIFY(apitest::initApi());
    bvtest::await(Api::I().setAuth(obj("{'token':'t','user':{'id':1}}")));
    // Reports the order paid on the first check, but 200 ms late, which leaves time to close the
    // page while that check is running.
    backend->route("GET", "/vip/order/BV7",
                   [](const dev::Request&) { return dev::Response::json(paidAnswer()).withDelay(200); });
    bvtest::FakeUrlLauncher launcher;
    Shown s;
    QVERIFY(s.loaded());
    tap(s.page->payButton());
    QVERIFY(backend->waitForRequests("GET", "/vip/order/BV7"));
    // The window goes while a check is on its way.
    s.pane.nav->popToFirst();
    QTRY_VERIFY(!s.page);
    // Outlasts the delayed answer. No second check may follow and no sheet may open, though the
    // answer itself is still used.
    QTest::qWait(300);
    QCOMPARE(backend->count("GET", "/vip/order/BV7"), 1);
    QVERIFY(!s.pane.sheet());
    // What the backend said about the membership still counts.
    QVERIFY(Vip::active());
}

void TestVipPage::paidWithoutStatusRefreshesFirst() {
    bvtest::TestBackend backend;
    QJsonObject offer = obj(kOffer);
    serveOffer(backend, offer);
    backend->route("POST", "/vip/order", [](const dev::Request&) {
        // The order number is a JSON number here, and the poll must turn it into the path
        // /vip/order/31.
        return dev::Response::json(QJsonObject{{"order_no", 31}, {"pay_url", "http://127.0.0.1/pay"}});
    });
    // Says only that the order is paid and carries no membership, so the page has to fetch that
    // itself before it can show an end date.
    backend->route("GET", "/vip/order/31", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"status", "paid"}});
    });
    QVERIFY(apitest::initApi());
    bvtest::await(Api::I().setAuth(obj("{'token':'t','user':{'id':1}}")));
    bvtest::FakeUrlLauncher launcher;
    Shown s;
    QVERIFY(s.loaded());
    // The offer changes after the page has loaded, so only a second fetch can find the membership
    // active.
    offer["status"] = QJsonObject{{"vip", true}, {"until", "2028-01-05 23:59:59"}, {"days_left", 365}};
    serveOffer(backend, offer);
    tap(s.page->payButton());
    QTRY_VERIFY(bvtest::topSheet<VipSuccessSheet>(s.pane.nav));
    // One request for opening the page and one after the payment. The sheet's date below proves
    // that the second was finished before the sheet opened.
    QCOMPARE(backend->count("GET", "/vip"), 2);
    QVERIFY(Vip::active());
    QCOMPARE(
        bvtest::child<ElidedLabel>(bvtest::topSheet<VipSuccessSheet>(s.pane.nav), "vipSuccessUntil")->text(),
        QString("有效期至 %1，高速下载不限次数").arg(fmt::dateFmt("2028-01-05 23:59:59")));
}

void TestVipPage::orderFailureIsToasted() {
    bvtest::TestBackend backend;
    serveOffer(backend, obj(kOffer));
    QVERIFY(apitest::initApi());
    bvtest::await(Api::I().setAuth(obj("{'token':'t','user':{'id':1}}")));
    Shown s;
    QVERIFY(s.loaded());
    // An error shows the server's own text. An answer of the wrong shape, or one without an order
    // number, is useless even with a pay address and gets the general text.
    const QList<QPair<dev::Response, QString>> cases = {
        {dev::Response::error(400, "套餐不存在，请刷新后再试"), "套餐不存在，请刷新后再试"},
        {dev::Response::json(QJsonArray{}), "下单失败，请稍后再试"},
        {dev::Response::json(QJsonObject{{"pay_url", "http://127.0.0.1/pay"}}), "下单失败，请稍后再试"},
    };
    for (const auto& [answer, toast] : cases) {
        backend->script("POST", "/vip/order", answer);
        tap(s.page->payButton());
        QTRY_VERIFY(s.pane.toasts.contains(toast));
        // Taps are ignored while an order runs, so the next case has to wait until the page is
        // free. The toasts are then cleared because the last two cases expect the same text, and
        // the old one would satisfy the check.
        QTRY_VERIFY(!s.page->busy());
        s.pane.toasts.clear();
    }
    QCOMPARE(s.pane.nav->top(), static_cast<QWidget*>(s.page.data()));
    QVERIFY(!s.page->poll()->pending());
}

void TestVipPage::pollIsSingleFlightAndBoundToItsOrder() {
    bvtest::TestBackend backend;
    QVERIFY(apitest::initApi());
    backend->route("GET", "/vip/order/A",
                   [](const dev::Request&) { return dev::Response::json(paidAnswer()).withDelay(250); });
    backend->route("GET", "/vip/order/B", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"status", "pending"}});
    });
    VipOrderPoll poll;
    QSignalSpy paid(&poll, &VipOrderPoll::paid);
    // A's answer takes 250 ms, so the three checks that follow all fall within the first request
    // and must not send another.
    poll.start("A");
    poll.check();
    poll.check();
    poll.check();
    QVERIFY(poll.checking());
    QVERIFY(backend->waitForRequests("GET", "/vip/order/A"));
    // A new order replaces A while A's check is still out.
    timescale::set(1);
    poll.start("B");
    poll.check();
    QVERIFY(backend->waitForRequests("GET", "/vip/order/B"));
    // Waits past A's 250 ms. Its paid answer now belongs to a replaced order, so it may neither
    // emit the signal nor touch the membership.
    QTest::qWait(350);
    QCOMPARE(backend->count("GET", "/vip/order/A"), 1);
    QCOMPARE(paid.count(), 0);
    QVERIFY(!Vip::status().value());
    QCOMPARE(poll.pending(), std::optional<QString>("B"));

    // Paid once, however many checks see it.
    backend->route("GET", "/vip/order/B",
                   [](const dev::Request&) { return dev::Response::json(paidAnswer()); });
    timescale::set(0);
    poll.resume();
    QTRY_COMPARE(paid.count(), 1);
    // Once the order is settled nothing is pending, so neither call may check again or report a
    // second payment.
    poll.check();
    poll.resume();
    QTest::qWait(20);
    QCOMPARE(paid.count(), 1);
    QVERIFY(!poll.pending());
    QVERIFY(!poll.polling());
}

void TestVipPage::pollGivesUpAndResumes() {
    bvtest::TestBackend backend;
    QVERIFY(apitest::initApi());
    // Shared and atomic, so the handler can keep counting independently of this function and of
    // the thread it runs on.
    auto served = std::make_shared<std::atomic<int>>(0);
    backend->route("GET", "/vip/order/N1", [served](const dev::Request&) {
        // Failed checks count as tries too.
        if (++*served % 10 == 0) return dev::Response::error(502, "坏了");
        return dev::Response::json(QJsonObject{{"status", "pending"}});
    });
    VipOrderPoll poll;
    QSignalSpy gaveUp(&poll, &VipOrderPoll::gaveUp);
    poll.start("N1");
    // Even without pauses, this many request round trips take a while, hence a timeout longer than
    // the default.
    QTRY_COMPARE_WITH_TIMEOUT(gaveUp.count(), 1, 20000);
    // The poll gives up on the try that goes past the limit, and that try has still sent its
    // request: the backend counts kMaxTries + 1 as well.
    QCOMPARE(poll.tries(), VipOrderPoll::kMaxTries + 1);
    QVERIFY(!poll.polling());
    // Giving up stops the timer but keeps the order, which is what allows resume() to take it up
    // again.
    QCOMPARE(poll.pending(), std::optional<QString>("N1"));
    QTest::qWait(20);
    QCOMPARE(backend->count("GET", "/vip/order/.+"), VipOrderPoll::kMaxTries + 1);
    poll.resume();
    QVERIFY(poll.polling());
    QCOMPARE(poll.period(), VipOrderPoll::kResumePollMs);
    // A low number shows that resume() counts from the start again; continuing the old count would
    // already be past the limit.
    QTRY_VERIFY(poll.tries() >= 1 && poll.tries() < 50);
}

void TestVipPage::pollPeriods() {
    bvtest::TestBackend backend;
    QVERIFY(apitest::initApi());
    backend->route("GET", "/vip/order/P", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"status", "pending"}});
    });
    // Needs normal speed: at scale 0 the first check would come at once, and the wait before it
    // could not be seen.
    timescale::set(1);
    VipOrderPoll poll;
    poll.resume();  // nothing pending: nothing happens
    QVERIFY(!poll.polling());
    poll.start("P");
    QCOMPARE(poll.period(), VipOrderPoll::kPollMs);
    QTest::qWait(50);
    // The first check waits for the period.
    QCOMPARE(poll.tries(), 0);
    QCOMPARE(backend->count("GET", "/vip/order/P"), 0);
    // A return to the foreground checks at once, then every 2 s.
    poll.resume();
    // Read directly after resume(), with no turn of the event loop between, so the try is counted
    // inside the call itself.
    QCOMPARE(poll.tries(), 1);
    QCOMPARE(poll.period(), VipOrderPoll::kResumePollMs);
    QVERIFY(backend->waitForRequests("GET", "/vip/order/P"));
}

void TestVipPage::cashierOpensTheBrowser() {
    bvtest::FakeUrlLauncher launcher;
    // The first attempt is made to fail. The toast appears and the headline stays at "opening",
    // since no browser took the address.
    launcher.succeed = false;
    bvtest::ToastPane pane;
    // The address comes with spaces around it and is expected trimmed, both for being accepted and
    // for being launched.
    auto* page = new PayWebPage("  https://pay.example.com/cashier?o=1  ", "alipay");
    pane.nav->push(page, noTransition());
    QCOMPARE(page->findChild<TopBar*>()->titleLabel()->text(), QString("支付宝支付"));
    QTRY_COMPARE(launcher.urls.size(), 1);
    QCOMPARE(launcher.urls.first(), QUrl("https://pay.example.com/cashier?o=1"));
    QTRY_COMPARE(pane.toasts, QStringList{"无法打开系统浏览器，请检查默认浏览器设置"});
    QCOMPARE(page->headline(), QString("正在打开收银台…"));
    launcher.succeed = true;
    // The launch happens within the tap, so the second address and the new headline can be checked
    // without waiting. The toast count stays at one because this try succeeds.
    tap(bvtest::child(page, "cashierReopen"));
    QCOMPARE(launcher.urls.size(), 2);
    QCOMPARE(page->headline(), QString("收银台已在浏览器打开"));
    QCOMPARE(bvtest::child<ElidedLabel>(page, "cashierHeadline")->text(), QString("收银台已在浏览器打开"));
    QCOMPARE(pane.toasts.size(), 1);
}

void TestVipPage::cashierRefusesOddAddresses() {
    // Stands for the kinds of address the cashier must not pass on: empty, a scheme other than
    // http or https, no scheme at all, and a web address without a host.
    const QStringList odd = {"",
                             "javascript:alert(1)",
                             "file:///etc/passwd",
                             "ftp://pay.example.com/x",
                             "pay.example.com/x",
                             "http:///nohost"};
    for (const QString& url : odd) {
        // A new launcher and pane for each address, so that the empty lists checked below speak
        // for this address alone.
        bvtest::FakeUrlLauncher launcher;
        bvtest::ToastPane pane;
        auto* page = new PayWebPage(url, "wechat");
        pane.nav->push(page, noTransition());
        // The cashier starts the browser a little after it is shown; one turn of the event loop
        // lets a wrong launch happen before the list is checked.
        QTest::qWait(0);
        QVERIFY2(!page->addressValid(), qPrintable(url));
        QCOMPARE(page->headline(), QString("收银台链接无效"));
        // Opening again could not help with an invalid address, so the button is hidden along with
        // the changed headline.
        QVERIFY(!bvtest::child(page, "cashierReopen")->isVisibleTo(page));
        QVERIFY(launcher.urls.isEmpty());
        QVERIFY(pane.toasts.isEmpty());
    }
}

void TestVipPage::cashierClosesWhenMembershipStarts() {
    bvtest::FakeUrlLauncher launcher;
    bvtest::Pane pane;
    QPointer<PayWebPage> page = new PayWebPage("https://pay.example.com/c", "alipay");
    pane.nav->push(page, noTransition());
    // The status is still unset, which counts as not being a member; this is what arms the page to
    // close itself later.
    QVERIFY(!page->wasVip());
    // A known status without membership is a change too, but not the awaited one, so the page must
    // survive it.
    Vip::status().set(QJsonObject{{"vip", false}});
    QTest::qWait(0);
    QVERIFY(page);
    // Any refresh that finds the membership active closes it, with no order of this page's.
    Vip::status().set(QJsonObject{{"vip", true}});
    QTRY_VERIFY(!page);
    QCOMPARE(pane.nav->depth(), 1);
}

QTEST_MAIN(TestVipPage)
#include "test_vip_page.moc"
