/*
 * Sends the user to the cashier in the system browser and shows what to do meanwhile. The
 * constructor checks the address and remembers whether the membership was already active, the
 * first show event leads to the opening of the browser, and the button repeats that. After an
 * attempt refresh() brings the texts in line with the flags. The end comes from outside: a change
 * of the Vip status lets the page remove itself.
 */
#include "account/pay_web_page.h"

#include "account/vip.h"
#include "account/vip_plans.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "platform/url_launcher.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Strict mode makes a malformed address invalid where the default would try to repair it; blanks
// around it are trimmed first so that they do not count. The check and the opening both go through
// here, so they judge the same URL.
QUrl cashierUrl(const QString& text) {
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

}  // namespace

PayWebPage::PayWebPage(QString payUrl, QString channel, QWidget* parent)
    : QWidget(parent), _url(std::move(payUrl)), _channel(std::move(channel)) {
    setObjectName(QStringLiteral("payWebPage"));
    _valid = UrlLauncher::isWebAddress(cashierUrl(_url));
    // Taken before the signal is connected, so _onVip() has the state at opening to compare with.
    _wasVip = Vip::active();
    connect(&Vip::status(), &ObservableBase::changed, this, &PayWebPage::_onVip);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = vipplans::cashierTitle(_channel), .actions = {}, .back = true}));
    outer->addStretch(1);
    auto* body = new QWidget;
    body->setMaximumWidth(420);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 0, 24, 0);
    col->setSpacing(0);
    col->addWidget(new CatStill(112, CatMood::happy), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    _headline = ui::label(QString(), 20, 900, &C::ink, 2);
    _headline->setObjectName(QStringLiteral("cashierHeadline"));
    _headline->setAlignment(Qt::AlignHCenter);
    col->addWidget(_headline);
    col->addSpacing(8);
    _text = ui::label(QString(), 13.5, 500, &C::ink2, 3, 1.5);
    _text->setObjectName(QStringLiteral("cashierText"));
    _text->setAlignment(Qt::AlignHCenter);
    col->addWidget(_text);
    col->addSpacing(22);
    QPointer<PayWebPage> self(this);
    _reopen = new PillBtn({.label = QStringLiteral("重新打开收银台"),
                           .color = &C::paper,
                           .textColor = &C::ink,
                           .onTap =
                               [self] {
                                   if (self) self->_openWindowsCashier();
                               },
                           .height = 44});
    _reopen->setObjectName(QStringLiteral("cashierReopen"));
    col->addWidget(_reopen, 0, Qt::AlignHCenter);
    outer->addWidget(body, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    // Needs the three widgets above, so it comes last.
    refresh();
}

QString PayWebPage::headline() const {
    if (!_valid) return QStringLiteral("收银台链接无效");
    return _opened ? QStringLiteral("收银台已在浏览器打开") : QStringLiteral("正在打开收银台…");
}

void PayWebPage::refresh() {
    _headline->setText(headline());
    _text->setText(_valid ? QStringLiteral("付款后回到Brivane，订单会自动确认并到账。")
                          : QStringLiteral("请返回重新下单；一直这样的话，在「意见反馈」联系站长。"));
    _reopen->setVisible(_valid);
}

void PayWebPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void PayWebPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat, for instance when the page is hidden and shown again; the flag limits
    // the automatic opening to the first.
    if (_shown) return;
    _shown = true;
    // After the first frame, so the page is on screen before the browser takes the focus.
    QPointer<PayWebPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_openWindowsCashier();
    });
}

void PayWebPage::_openWindowsCashier() {
    // An address that is not http(s) never reaches the system.
    if (!_valid) return;
    _opened = urlLauncher().openUrl(cashierUrl(_url));
    refresh();
    if (!_opened) toast(this, QStringLiteral("无法打开系统浏览器，请检查默认浏览器设置"));
}

void PayWebPage::_onVip() {
    // Just the step from inactive to active closes the page: someone renewing was a member from
    // the start and stays here, and a status change that leaves the membership inactive is
    // ignored.
    if (_wasVip || !Vip::active()) return;
    // Only this page goes, wherever it is in the stack.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}
