/*
 * Shows the members or all users as cards and lets an administrator search them and change their
 * membership days. The state object holds the tab, the page and the items; its changed signal
 * makes build() draw the list anew, and its failed signal becomes a toast. A tap on a card runs
 * _details(), whose sheet can lead on to _grant(). Search, details and grant share _asking, so one
 * of their dialogs at most is open, while _granting keeps a second adjustment of the same user
 * from starting.
 */
#include "admin/admin_users.h"

#include "admin/admin_ask.h"
#include "admin/admin_page.h"
#include "admin/admin_tab_list.h"
#include "admin/admin_users_logic.h"
#include "admin/admin_users_state.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using admin::users::Tab;

namespace {

constexpr int kAvatar = 44;
constexpr double kPagerHeight = 38;

const QList<admin::Tab> kTabs = {{QStringLiteral("members"), QStringLiteral("当前会员")},
                                 {QStringLiteral("users"), QStringLiteral("全部用户")}};

// A pager button: blue while it can be pressed, grey and inert otherwise.
PillBtn* pagerButton(const QString& label, bool active, std::function<void()> onTap, const char* name) {
    // An inactive button gets an empty handler besides being disabled, so there is no page load
    // behind it to trigger.
    auto* b = new PillBtn({.label = label,
                           .textColor = active ? ColorRef(&C::blueText) : ColorRef(&C::ink3),
                           .onTap = active ? std::move(onTap) : std::function<void()>(),
                           .height = kPagerHeight});
    b->setEnabled(active);
    b->setObjectName(QLatin1String(name));
    return b;
}

QWidget* detailSheet(const QJsonObject& user, QWidget* panel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("adminUserSheet"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(0);
    auto* title = ui::label(admin::users::detailTitle(user), 18, 900, &C::ink, 2);
    title->setObjectName(QStringLiteral("adminUserSheetTitle"));
    col->addWidget(title);
    col->addSpacing(12);
    for (const QString& line : admin::users::detailLines(user)) {
        auto* l = ui::label(line, 14, 500, &C::ink2, 0, 1.4);
        l->setObjectName(QStringLiteral("adminUserSheetLine"));
        col->addWidget(l);
        col->addSpacing(6);
    }
    col->addSpacing(10);
    // The button closes the sheet with the result "grant" and starts nothing itself; _details()
    // reads that result once the sheet is gone.
    auto* grant = new PillBtn({.label = QStringLiteral("调整会员"),
                               .color = C::blue(),
                               .textColor = QColor(Qt::white),
                               .onTap = [panel] { closeSheet(panel, QStringLiteral("grant")); },
                               .height = 46});
    grant->setObjectName(QStringLiteral("adminUserGrant"));
    col->addWidget(grant);
    return box;
}

}  // namespace

AdminUsersPage::AdminUsersPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminUsersPage"));
    // Created before the frame, which needs the state's current tab for the strip and whose tab
    // callback uses _state.
    _state = new AdminUsersState(this);
    const admin::TabbedList frame =
        admin::tabbedList(this, QStringLiteral("用户会员"), kTabs, admin::users::tabKey(_state->tab()),
                          [this](const QString& key) { _state->selectTab(admin::users::tabOf(key)); });
    _page = frame.page;
    _tabs = frame.tabs;
    _list = frame.rows;
    auto* search = new IconBtn({.icon = new Gi(QStringLiteral("search"), std::nullopt, 22),
                                .onTap = [this] { _search(); },
                                .size = 42});
    search->setObjectName(QStringLiteral("adminUsersSearch"));
    _page->topBar()->addAction(search);

    connect(_state, &AdminUsersState::changed, this, &AdminUsersPage::build);
    connect(_state, &AdminUsersState::failed, this, [this](const QString& message) { toast(this, message); });
    // Comes after both connections, so a signal emitted while load() is still starting already
    // reaches the page.
    _state->load();
}

void AdminUsersPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void AdminUsersPage::build() {
    // The strip does not change its selection on a tap, so it is brought in line with the state at
    // each rebuild.
    _tabs->setCurrent(admin::users::tabKey(_state->tab()));
    // The old rows go at every change, so tap handlers must not rely on a row that still exists.
    ui::clearLayout(_list);
    const auto& items = _state->items();
    // No value means that the list is still awaited and shows the ring; an empty list is an answer
    // and gets its own text below.
    if (!items) {
        _list->addWidget(admin::progressRing());
        return;
    }
    const Tab tab = _state->tab();
    if (items->isEmpty()) {
        auto* empty = new Empty(
            {.text = tab == Tab::Members ? QStringLiteral("还没有会员") : QStringLiteral("没有找到用户")});
        empty->setObjectName(QStringLiteral("adminUsersEmpty"));
        _list->addWidget(empty);
        return;
    }
    for (const QJsonObject& user : *items)
        _list->addWidget(admin::inList(buildRow(user, admin::users::isMember(user, tab)), 10));
    if (tab == Tab::Users) _list->addWidget(buildPager());
}

// `member` decides the tag and the wording of the date line, whereas the WeChat line depends on
// the open tab, so a member has it under all users but not under members.
QWidget* AdminUsersPage::buildRow(const QJsonObject& user, bool member) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* avatar =
        new NetImg({.url = json::str(user, QStringLiteral("avatar")), .width = kAvatar, .height = kAvatar});
    // Half the side length makes the square picture a circle: 44 / 2 = 22.
    avatar->setClipRadius(kAvatar / 2.0);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* name = ui::label(json::str(user, QStringLiteral("name")), 15, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("adminUserName"));
    first->addWidget(name, 0);
    if (member) {
        auto* tag = new Tag({.text = QStringLiteral("会员"),
                             .bg = QColor::fromRgba(kTagFill),
                             .fg = QColor::fromRgba(kTagText)});
        tag->setObjectName(QStringLiteral("adminUserTag"));
        first->addWidget(tag, 0, Qt::AlignVCenter);
    }
    first->addStretch(1);
    texts->addLayout(first);
    auto* date = ui::label(admin::users::dateLine(user, member), 12, 500, &C::ink3, 1);
    date->setObjectName(QStringLiteral("adminUserDate"));
    texts->addWidget(date);
    if (_state->tab() == Tab::Users) {
        auto* wechat = ui::label(admin::users::wechatLine(user), 12, 500, &C::ink3, 1);
        wechat->setObjectName(QStringLiteral("adminUserWechat"));
        texts->addWidget(wechat);
    }
    row->addLayout(texts, 1);
    row->addWidget(ui::label(QStringLiteral("调整"), 13, 800, &C::blueText, 1), 0, Qt::AlignVCenter);

    QPointer self(this);
    // The handler keeps its own copy of the record, because the list it came from can be replaced
    // before the tap.
    auto* card = new Brutal({.child = content,
                             .radius = 18,
                             .depth = 3,
                             .border = 2,
                             .padding = QMarginsF(12, 12, 12, 12),
                             .onTap = [self, user] {
                                 if (self) self->_details(user);
                             }});
    card->setObjectName(QStringLiteral("adminUserRow"));
    return card;
}

QWidget* AdminUsersPage::buildPager() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("adminUsersPager"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(admin::ConsolePage::kSide, 4, admin::ConsolePage::kSide, 0);
    row->setSpacing(12);
    // The handlers copy this number, and a rebuild replaces them together with the label. On page
    // 1 the back button is inert; on page 2 it loads 1, and the forward button loads 3 if the
    // state reports more.
    const int page = _state->page();
    row->addWidget(pagerButton(
        QStringLiteral("上一页"), page >= 2, [this, page] { _state->load(page - 1); }, "adminUsersPrev"));
    row->addStretch(1);
    auto* label = ui::label(QStringLiteral("第 %1 页").arg(page), 13, 800, &C::ink2, 1);
    label->setObjectName(QStringLiteral("adminUsersPageNo"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(pagerButton(
        QStringLiteral("下一页"), _state->hasMore(), [this, page] { _state->load(page + 1); },
        "adminUsersNext"));
    return box;
}

QCoro::Task<> AdminUsersPage::_search() {
    if (_asking) co_return;
    QPointer self(this);
    _asking = true;
    // Awaited apart.
    QCoro::Task<std::optional<QString>> asked =
        admin::ask(this, QStringLiteral("搜索用户"),
                   {.hint = QStringLiteral("用户名、昵称或邮箱"), .type = admin::AskKind::Text});
    const std::optional<QString> answer = co_await std::move(asked);
    if (!self) co_return;
    // Cleared whether or not an answer came, since otherwise a cancelled search would block every
    // later dialog of this page.
    _asking = false;
    // A cancelled question leaves the list as it is. A text that is present is handed to the
    // state, even an empty one.
    if (answer) _state->searchFor(*answer);
}

// Takes the record by value, so the coroutine keeps it while the sheet is open, even if the list
// is rebuilt underneath.
QCoro::Task<> AdminUsersPage::_details(QJsonObject user) {
    if (_asking) co_return;
    QPointer self(this);
    _asking = true;
    SheetBuilder builder = [user](QWidget* panel) { return detailSheet(user, panel); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(this, std::move(builder));
    const QVariant chosen = co_await std::move(sheet);
    if (!self) co_return;
    // Must come before _grant(), which returns at once while _asking is set.
    _asking = false;
    // Closing the sheet without the button gives no "grant" text, so nothing follows.
    if (chosen.toString() == u"grant") {
        QCoro::Task<> grant = _grant(user);
        co_await std::move(grant);
    }
}

QCoro::Task<> AdminUsersPage::_grant(QJsonObject user) {
    const qint64 id = admin::recordId(user);
    // The order matters: with a dialog open, begin() is not reached and the id is not left marked.
    // Once it is marked, each way out on a living page has to call end(id), or this user could not
    // be adjusted again.
    if (_asking || !_granting.begin(id)) co_return;
    QPointer self(this);
    _asking = true;
    // Awaited apart.
    QCoro::Task<std::optional<QString>> asked =
        admin::ask(this, admin::users::grantTitle(user),
                   {.hint = QStringLiteral("比如 30；减少填负数，比如 -30"), .type = admin::AskKind::Number});
    const std::optional<QString> answer = co_await std::move(asked);
    if (!self) co_return;
    // The dialog is over, but the id stays marked until the answer to the request. Meanwhile
    // another user can be opened and adjusted, and this one cannot be adjusted twice.
    _asking = false;
    const admin::users::DayCount count = admin::users::parseDays(answer);
    // No day count means that nothing is sent. The reason is shown if there is one; an empty
    // reason ends the attempt silently.
    if (!count.days) {
        _granting.end(id);
        if (!count.why.isEmpty()) toast(this, count.why);
        co_return;
    }
    // Awaited apart.
    QCoro::Task<std::optional<QString>> sent = _state->adjust(user, *count.days);
    const std::optional<QString> failure = co_await std::move(sent);
    if (!self) co_return;
    _granting.end(id);
    // adjust() yields a text on failure and no value on success, so value_or() picks either the
    // failure or the confirmation with the number of days.
    toast(this, failure.value_or(admin::users::grantedText(*count.days)));
}
