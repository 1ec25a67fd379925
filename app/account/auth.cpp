// The sign-in sheet and sign-in on demand.
#include "account/auth.h"

#include "account/auth_parts.h"
#include "core/api.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "platform/url_launcher.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr QRgb kWechatGreen = 0xFF07C160;
constexpr QRgb kLinkBlue = C::kBlue;
constexpr QRgb kErrorRed = C::kCoral;
// Doubles as a marker: reopenPage() clears the shown error only when it equals this text, so
// failures of another kind stay visible.
const QString kOpenFailed = QStringLiteral("无法打开微信登录页面，请检查系统默认浏览器设置");

// Read when a poll timer is created, so a change reaches the next startPolling() and not a timer
// that already runs.
int gPollMs = LoginSheet::kPollMs;

// One speech bubble of the WeChat mark.
class WxBubble : public QWidget {
public:
    WxBubble(int w, int h, QWidget* parent) : QWidget(parent) {
        setFixedSize(w, h);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The body takes the top 84 % of the height and the tail reaches down to the full height.
        // For the 18 x 15 bubble the body is 12.6 high and the tail's tip lies at (2.16, 15).
        p.drawEllipse(QRectF(0, 0, w, 0.84 * h));
        p.drawPolygon(
            QPolygonF({QPointF(0.22 * w, 0.65 * h), QPointF(0.12 * w, h), QPointF(0.42 * w, 0.77 * h)}));
        p.setBrush(QColor::fromRgba(kWechatGreen));
        p.drawEllipse(QPointF(0.36 * w, 0.38 * h), 1.2, 1.2);
        p.drawEllipse(QPointF(0.67 * w, 0.38 * h), 1.2, 1.2);
    }
};

// The WeChat mark: a large bubble with a smaller one over its bottom right.
class WechatIcon : public QWidget {
public:
    WechatIcon() {
        setFixedSize(25, 22);
        // Taps pass through the mark to the button that carries it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        new WxBubble(18, 15, this);
        auto* small = new WxBubble(15, 13, this);
        // Placed at (10, 9), so its right and bottom edges meet those of the 25 x 22 mark. It is
        // created second and therefore stacks above the large bubble.
        small->move(25 - 15, 22 - 13);
    }
};

// The agreement's check box.
class AgreeBox : public QWidget {
public:
    explicit AgreeBox(const bool* agree) : _agree(agree) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, rect(), 5, 2, *_agree ? QColor::fromRgba(kLinkBlue) : C::paper, C::edge);
        if (*_agree)
            LineIcon::paint(p, QRectF(2.5, 2.5, 13, 13), cardparts::glyphPaths(QStringLiteral("check")), {},
                            Qt::white, 3);
    }

private:
    // Points at the sheet's own flag instead of copying it. The box isn't told of changes, so
    // whoever flips the flag has to call update() on the box.
    const bool* _agree;
};

void openLegalPage(QWidget* from, bool terms) {
    // Does nothing when `from` has no navigator.
    if (Navigator* nav = Navigator::of(from)) nav->push(routes::legalPage(terms), slide());
}

// The agreement row; a tap outside its links toggles the box. `shift` moves it sideways.
class AgreeRow : public QWidget {
public:
    AgreeRow(const bool* agree, std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), _onToggle(std::move(onToggle)) {
        setObjectName(QStringLiteral("agreeRow"));
        setCursor(Qt::PointingHandCursor);
        // The content sits in an inner widget that no layout of the row manages, so place() can
        // push it sideways while the row keeps its own geometry.
        _inner = new QWidget(this);
        auto* row = new QHBoxLayout(_inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        _box = new AgreeBox(agree);
        _box->setObjectName(QStringLiteral("agreeBox"));
        row->addWidget(_box, 0, Qt::AlignVCenter);
        auto* flow = new cardparts::FlowLayout(0, 2, true);
        const auto plain = [](const QString& t) {
            auto* l = new ElidedLabel(t);
            l->setFontPx(12.5, 400);
            l->setColor(&C::ink2);
            l->setMaxLines(1);
            // Lets a tap on the plain words reach the row, which toggles the box; the links keep
            // their own taps.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            return l;
        };
        flow->addWidget(plain(QStringLiteral("已阅读并同意 ")));
        auto* terms = new authparts::LinkText(QStringLiteral("用户协议"), 12.5, 800,
                                              [this] { openLegalPage(this, true); });
        terms->setObjectName(QStringLiteral("termsLink"));
        flow->addWidget(terms);
        flow->addWidget(plain(QStringLiteral(" 和 ")));
        auto* privacy = new authparts::LinkText(QStringLiteral("隐私政策"), 12.5, 800,
                                                [this] { openLegalPage(this, false); });
        privacy->setObjectName(QStringLiteral("privacyLink"));
        flow->addWidget(privacy);
        row->addLayout(flow, 1);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The texts wrap on a narrow sheet, so the height depends on the width. The policy and the
        // overrides below forward the inner layout's answers, since the row itself has no layout
        // to supply them.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QWidget* box() const { return _box; }

    void setShift(double dx) {
        _dx = dx;
        place();
    }
    double shift() const { return _dx; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _inner->layout()->totalHeightForWidth(width); }
    QSize sizeHint() const override { return _inner->layout()->totalSizeHint(); }
    // A minimum width of 0 lets the sheet squeeze the row below its one-line width, which makes
    // the texts wrap.
    QSize minimumSizeHint() const override { return {0, 20}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // Accepting the press makes this row the receiver of the release. An ignored press would go on
    // to the parent, and the toggle would never run.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the row cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onToggle();
    }

private:
    void place() {
        _inner->setGeometry(QRect(qRound(_dx), 0, width(), height()));
        _box->update();
    }

    std::function<void()> _onToggle;
    QWidget* _inner = nullptr;
    QWidget* _box = nullptr;
    double _dx = 0;
};

}  // namespace

// ------------------------------------------------------------------------ requireLogin

QCoro::Task<bool> requireLogin(QWidget* context, QString reason) {
    // With a sign-in in place no sheet appears. Otherwise the answer is read from Api after the
    // sheet has closed, not from the sheet, so it holds for every way of closing.
    if (Api::I().loggedIn()) co_return true;
    // Awaited apart.
    QCoro::Task<> sheet = showLoginSheet(context, std::move(reason));
    co_await std::move(sheet);
    co_return Api::I().loggedIn();
}

QCoro::Task<> showLoginSheet(QWidget* context, QString reason) {
    // Guarded, because the opener can be destroyed while the sheet is up.
    QPointer<QWidget> opener(context);
    QPointer<LoginSheet> sheet;
    // Awaited apart.
    QCoro::Task<QVariant> shown = showSheet(context, [&sheet, opener, reason](QWidget*) {
        auto* content = new LoginSheet(reason, opener);
        sheet = content;
        return content;
    });
    co_await std::move(shown);
    // Closed by any means: nothing of this attempt goes on.
    if (sheet) sheet->dispose();
}

// -------------------------------------------------------------------------- LoginSheet

void LoginSheet::setPollIntervalForTests(int ms) {
    // Zero or a negative value restores the normal period.
    gPollMs = ms > 0 ? ms : kPollMs;
}

// The offset swings between right and left in six equal parts while its size falls linearly from 8
// to 0. At p = 0.1 it is 0.9 * 8 = 7.2; at p = 0.25, floor(1.5) = 1 is odd, giving -6; at p = 0.5,
// floor(3) = 3 gives -4.
double LoginSheet::shakeOffset(double p, bool running) {
    if (!running) return 0;
    const double s = int(std::floor(6 * p)) % 2 != 0 ? -1 : 1;
    return (1 - p) * 8 * s;
}

LoginSheet::LoginSheet(QString reason, QWidget* opener, QWidget* parent)
    : QWidget(parent), _reason(std::move(reason)), _opener(opener) {
    setObjectName(QStringLiteral("loginSheet"));
    // The consent given earlier is restored from the preferences; before Api is initialised it
    // counts as not given.
    if (Api::I().initialised()) _agree = Api::I().prefs().getBool(prefkeys::agree, false);
    _shake.setDuration(kShakeMs);
    _shake.setStartValue(0.0);
    _shake.setEndValue(1.0);
    _shake.setEasingCurve(QEasingCurve::Linear);
    const auto moveRow = [this] {
        // The header declares the row as a plain QWidget because its class is local to this
        // source, hence the cast. The row doesn't exist yet when the signals are connected, hence
        // the check.
        if (auto* row = static_cast<AgreeRow*>(_agreeRow))
            row->setShift(shakeOffset(_shake.currentValue().toDouble(), isShaking()));
    };
    connect(&_shake, &QVariantAnimation::valueChanged, this, moveRow);
    // When finished arrives the animation no longer runs, so shakeOffset() answers 0 and the row
    // ends exactly in place.
    connect(&_shake, &QVariantAnimation::finished, this, moveRow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addSpacing(18);
    _qrSection = new QWidget;
    _qrSection->setObjectName(QStringLiteral("qrSection"));
    column->addWidget(_qrSection);
    // Runs before buildButtons(), so the start error label is still null on this first call.
    buildQr();
    buildButtons(column);
    column->addSpacing(16);
    buildAgreement(column);
}

LoginSheet::~LoginSheet() {
    dispose();
}

// Setting _closed is what ends pending requests: the coroutines test it after each wait and then
// leave the widgets alone. Repeated calls do no harm, which matters because the closing paths and
// the destructor may all come here. A sign-in already being stored is not interrupted.
void LoginSheet::dispose() {
    _closed = true;
    if (_pollTimer) _pollTimer->stop();
    _shake.stop();
}

// The reason is an action placed inside the sentence: "收藏" gives "登录后才能收藏哦".
QString LoginSheet::title() const {
    return _reason.isEmpty() ? QStringLiteral("登录Brivane")
                             : QStringLiteral("登录后才能") + _reason + QStringLiteral("哦");
}

void LoginSheet::buildHeader(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    auto* heading = ui::label(title(), 20, 900, &C::ink, 0);
    heading->setObjectName(QStringLiteral("loginTitle"));
    texts->addWidget(heading);
    texts->addSpacing(4);
    texts->addWidget(ui::label(QStringLiteral("收藏、发帖、同步浏览记录，一键搞定"), 13.5, 400, &C::ink2, 0));
    row->addLayout(texts, 1);
    row->addWidget(new CatStill(64, CatMood::happy), 0, Qt::AlignBottom);
    column->addLayout(row);
}

void LoginSheet::buildQr() {
    // Rebuilds the section from _qrUrl, _pageOpened and _error, so call it after changing one of
    // them. The old layout goes first, since a widget takes a new one only when it has none. Only
    // direct children are listed: nested ones die with their parents and would otherwise be
    // deleted twice. Deletion is immediate, so code running inside a child's handler must defer
    // this call.
    delete _qrSection->layout();
    qDeleteAll(_qrSection->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // A hidden section takes no room, so the sheet stays compact until an address has arrived.
    _qrSection->setVisible(_qrUrl.has_value());
    if (_startError) {
        _startError->setText(_error.value_or(QString()));
        // Before any page was opened the failure stands on its own above the buttons.
        _startError->setVisible(!_qrUrl && _error);
    }
    if (!_qrUrl) return;
    auto* column = new QVBoxLayout(_qrSection);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new CatStill(88, CatMood::happy), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // The hint says the page is open: shown only once a browser has taken it.
    if (_pageOpened) {
        auto* hint = ui::label(QStringLiteral("微信官方登录页已打开\n请用微信扫描页面中的二维码"), 13.5, 800,
                               &C::ink, 0, 1.5);
        hint->setObjectName(QStringLiteral("qrHint"));
        hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(hint);
    }
    // Once there is an address, errors appear here and the label above the buttons stays hidden,
    // so a message is never shown twice.
    if (_error) {
        if (_pageOpened) column->addSpacing(6);
        auto* err = ui::label(*_error, 12, 400, ColorRef::rgba(kErrorRed), 0);
        err->setObjectName(QStringLiteral("qrError"));
        err->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(err);
    }
    column->addSpacing(8);
    auto* again = new authparts::LinkText(QStringLiteral("没有打开？重新打开微信登录页"), 12.5, 800,
                                          [this] { reopenPage(); });
    again->setObjectName(QStringLiteral("qrReopen"));
    again->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(again, 0, Qt::AlignHCenter);
}

void LoginSheet::reopenPage() {
    // When the browser refuses again nothing changes, and the earlier message and link remain.
    if (!_qrUrl || !urlLauncher().openUrl(QUrl(*_qrUrl))) return;
    // Deferred: the link that called this is rebuilt below.
    QTimer::singleShot(0, this, [this] {
        // The sheet may have closed before this runs. If the page had been opened earlier, the
        // hint and the polling are already there and opening the browser again was all that was
        // needed.
        if (!isOpen() || _pageOpened) return;
        _pageOpened = true;
        if (_error == kOpenFailed) _error.reset();
        // The first opening failed, so nobody is waiting for the scan yet.
        if (!polling()) startPolling();
        buildQr();
    });
}

void LoginSheet::startPolling() {
    // Replaces the timer of an earlier attempt, so at most one is ticking. The first poll comes
    // one full interval after the start.
    delete _pollTimer;
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(gPollMs);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Failures are therefore handled inside the coroutine.
    connect(_pollTimer, &QTimer::timeout, this, [this] { _pollWechatQr(); });
    _pollTimer->start();
}

void LoginSheet::buildButtons(QVBoxLayout* column) {
    _startError = ui::label(QString(), 12, 400, ColorRef::rgba(kErrorRed), 0);
    _startError->setObjectName(QStringLiteral("startError"));
    _startError->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _startError->setContentsMargins(0, 0, 0, 8);
    _startError->hide();
    column->addWidget(_startError);
    // Created without a tap handler; refreshWechatButton() supplies it together with the label.
    _wechatBtn = new PillBtn({.label = QStringLiteral("微信一键登录"),
                              .color = ColorRef::rgba(kWechatGreen),
                              .textColor = QColor(Qt::white),
                              .height = 52,
                              .icon = new WechatIcon});
    _wechatBtn->setObjectName(QStringLiteral("wechatButton"));
    column->addWidget(_wechatBtn);
    refreshWechatButton();
    column->addSpacing(12);
    auto* password = new PillBtn({.label = QStringLiteral("账号密码登录"),
                                  .color = &C::paper,
                                  .textColor = &C::ink,
                                  .onTap = [this] { _password(); },
                                  .height = 48});
    password->setObjectName(QStringLiteral("passwordButton"));
    column->addWidget(password);
}

void LoginSheet::refreshWechatButton() {
    _wechatBtn->setLabel(_busy ? QStringLiteral("等待微信授权…") : QStringLiteral("微信一键登录"));
    // While busy the button keeps an empty handler, so taps have no effect until the request has
    // been answered.
    if (_busy)
        _wechatBtn->setOnTap([] {});
    else
        _wechatBtn->setOnTap([this] { _wechat(); });
}

void LoginSheet::buildAgreement(QVBoxLayout* column) {
    auto* row = new AgreeRow(
        &_agree, [this] { toggleAgree(); }, nullptr);
    _agreeRow = row;
    column->addWidget(row);
}

void LoginSheet::toggleAgree() {
    _agree = !_agree;
    // Stored at every toggle, not at sign-in, so the choice survives closing the sheet.
    if (Api::I().initialised()) Api::I().prefs().setBool(prefkeys::agree, _agree);
    if (_agreeRow) static_cast<AgreeRow*>(_agreeRow)->box()->update();
}

bool LoginSheet::_checkAgree() {
    if (_agree) return true;
    // start() does nothing on a running animation; stopping first makes a second refused tap shake
    // the row from the beginning.
    _shake.stop();
    _shake.start();
    toast(this, QStringLiteral("请先勾选同意用户协议和隐私政策"));
    return false;
}

void LoginSheet::_password() {
    if (!_checkAgree()) return;
    // The login page goes on the opener's navigator, because the sheet itself is on its way out.
    // If the opener has vanished, the sheet just closes. Disposing also makes a WeChat request
    // still under way drop its answer.
    const QPointer<QWidget> opener = _opener;
    closeSheet(this);
    dispose();
    if (!opener) return;
    if (Navigator* nav = Navigator::of(opener)) nav->push(new LoginPage, slide());
}

void LoginSheet::_wechat() {
    if (!_checkAgree() || _busy) return;
    _startWechatQr();
}

QCoro::Task<> LoginSheet::_startWechatQr() {
    QPointer<LoginSheet> self(this);
    // Only the error is cleared here. The address and state of an earlier attempt stay until a new
    // answer replaces them, so a failed restart still leaves the old link usable.
    _busy = true;
    _error.reset();
    refreshWechatButton();
    buildQr();
    QString failure;
    // Awaited apart.
    QJsonObject body;
    body.insert(QStringLiteral("device"), Api::deviceName());
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> started = Api::I().post(QStringLiteral("/auth/wechat/qr/start"), body);
        const QJsonValue answer = co_await std::move(started);
        // The order matters: after the wait the sheet may be deleted, and isOpen() may only be
        // asked of a living one.
        if (!self || !isOpen()) co_return;
        const QJsonObject a = answer.toObject();
        const QString url = json::str(a, QStringLiteral("url"));
        // Only a web page is handed to the browser.
        if (!UrlLauncher::isWebAddress(QUrl(url))) throw ApiError(kOpenFailed);
        // Stored before the browser is tried, so that even when the opening fails the section can
        // offer the link that tries again.
        _qrUrl = url;
        _qrState = json::str(a, QStringLiteral("state"));
        _busy = false;
        _pageOpened = urlLauncher().openUrl(QUrl(url));
        refreshWechatButton();
        buildQr();
        // Joins the common failure path below. Polling hasn't begun at this point; reopenPage()
        // starts it once a browser accepts the page.
        if (!_pageOpened) throw ApiError(kOpenFailed);
        startPolling();
        co_return;
    } catch (const std::exception& e) {
        failure = authparts::errorText(e);
    }
    // Tested again, because an exception out of the wait skips the check above.
    if (!self || !isOpen()) co_return;
    _busy = false;
    _error = failure;
    refreshWechatButton();
    buildQr();
}

QCoro::Task<> LoginSheet::_pollWechatQr() {
    // Nothing to ask without a state, and nothing more to do once this sheet has signed in.
    if (!_qrState || _qrState->isEmpty() || *_signedIn) co_return;
    // A tick while the last poll is still out is skipped, so answers cannot pile up.
    if (_pollInFlight) co_return;
    QPointer<LoginSheet> self(this);
    const QPointer<QWidget> opener = _opener;
    // Shares ownership of the flag, so it can still be read and written after the wait even if the
    // sheet has been deleted.
    const auto signedIn = _signedIn;
    _pollInFlight = true;
    QJsonValue answer;
    QString failure;
    bool failed = false;
    bool unconfirmed = false;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> status =
            Api::I().get(QStringLiteral("/auth/wechat/qr/status?state=") + Api::seg(*_qrState), false);
        answer = co_await std::move(status);
    } catch (const std::exception& e) {
        failed = true;
        unconfirmed = authparts::notConfirmedYet(e);
        failure = authparts::errorText(e);
    }
    // Released on success and failure alike; left set, it would make every later tick return
    // early.
    if (self) _pollInFlight = false;
    if (failed) {
        // An answer that only means "not confirmed yet" is passed over silently, while other
        // failures are shown. The timer keeps running in both cases, so the next tick asks again.
        if (self && isOpen() && !unconfirmed) {
            _error = failure;
            buildQr();
        }
        co_return;
    }
    const QJsonObject a = answer.toObject();
    if (json::str(a, QStringLiteral("status")) != QLatin1String("ok") || *signedIn) co_return;
    // An "ok" without a token would sign out: the current sign-in stays, polling goes on.
    if (!authparts::usableAuth(a)) {
        if (self && isOpen()) {
            _error = authparts::kIncompleteAuth;
            buildQr();
        }
        co_return;
    }
    *signedIn = true;
    // With the flag set and the timer stopped, no further tick can start a second sign-in while
    // this one is being stored.
    if (self && _pollTimer) _pollTimer->stop();
    try {
        // Completed even when the sheet has closed in the meantime.
        QCoro::Task<> signing = Api::I().setAuth(a);
        co_await std::move(signing);
    } catch (const std::exception& e) {
        *signedIn = false;
        // Storing failed: the flag has been taken back and the timer restarts, so the next tick
        // can try again. A closed sheet gets neither message nor timer.
        if (self && isOpen()) {
            _error = authparts::errorText(e);
            buildQr();
            if (_pollTimer) _pollTimer->start();
        }
        co_return;
    }
    // If the user closed the sheet meanwhile, the sign-in stands but goes without a greeting.
    if (!self || !isOpen()) co_return;
    // The sign-in is stored before the sheet closes, so a waiting requireLogin() finds loggedIn()
    // true. The toast goes to the opener because this sheet is leaving.
    closeSheet(this);
    dispose();
    if (opener) toast(opener, QStringLiteral("微信扫码登录成功"));
    CatTalk::talk(QStringLiteral("欢迎回来～电脑端也登录好啦"), {.zap = true});
}
