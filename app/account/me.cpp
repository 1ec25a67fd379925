/*
 * Builds the personal page as a column of section boxes and refills them from the shared state
 * held by Api, Vip and Notifier. The constructor creates the boxes, fills them once, subscribes to
 * that state and then starts a user refresh. A change of Api.me rebuilds every section but the
 * footer, a Vip change only the membership row, and a new unread count only updates the badge.
 * Each rebuild clears its own box first, so pointers kept to widgets in it are renewed there. Taps
 * start coroutines that push a page, ask for sign-in first or sign out.
 */
#include "account/me.h"

#include "account/auth.h"
#include "account/me_links.h"
#include "account/me_logic.h"
#include "account/me_session.h"
#include "account/my_lists.h"
#include "account/profile.h"
#include "account/vip.h"
#include "community/notifier.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/cell_grid.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/pull_refresh.h"
#include "ui/routes.h"
#include "ui/small_controls.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Left and right margin of the sections and the footer; the bar section sets its own margins back
// to 0.
constexpr int kSide = 16;
// Space above the sections below the account card, given either when the section is created or
// when it is filled.
constexpr int kGap = 14;
constexpr QRgb kLoginFill = 0xFFFFC93C;
constexpr QRgb kLoginInk = 0xFF15171C;
constexpr QRgb kAdminTag = 0xFF0B6BD8;
constexpr QRgb kMemberGold = 0xFFFFD12E;
// The sign-out red; on the light card a deeper shade of it keeps the text readable.
constexpr QRgb kSignOutDark = 0xFFFF6B5B;
constexpr QRgb kSignOutLight = 0xFFC8372A;
const QString kSlogan = QStringLiteral("人人可用的开源应用商店");
const QStringList kBellPaths = {QStringLiteral("M6 17V11a6 6 0 0 1 12 0v6l1.5 2h-15z"),
                                QStringLiteral("M10 21h4")};
const QStringList kChevron = {QStringLiteral("M9 5l7 7-7 7")};

// A plain area that takes a tap anywhere on it.
class TapArea : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only a left press arms the area, so a release whose press began on another widget does not
    // count as a tap.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) _armed = true;
    }
    // A tap needs the armed press and a left release inside the area; dragging out before letting
    // go cancels it. The flag is cleared before the callback runs, and no member is touched after
    // it, since the callback may change the page around this widget.
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool hit = _armed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        _armed = false;
        if (hit && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _armed = false;
};

// The round avatar with its outline.
class Avatar : public QWidget {
public:
    // The 2 pixel margin keeps the picture inside the painted outline. With a size of 62 the
    // picture gets 58 pixels, and the clip radius (62 - 4) / 2 = 29 makes exactly that square a
    // circle. The smiling face is handed to the image as its placeholder.
    Avatar(const QString& url, int size) {
        setFixedSize(size, size);
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(2, 2, 2, 2);
        auto* face = new QWidget;
        auto* faceLay = new QVBoxLayout(face);
        faceLay->setContentsMargins(0, 0, 0, 0);
        faceLay->addWidget(new Gi(QStringLiteral("smile"), std::nullopt, size * 0.55), 0, Qt::AlignCenter);
        auto* img = new NetImg({.url = url, .fit = BoxFit::Cover, .placeholder = face});
        img->setObjectName(QStringLiteral("meAvatar"));
        img->setClipRadius((size - 4) / 2.0);
        lay->addWidget(img);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(C::line, 2));
        p.setBrush(C::paper);
        // The pen is 2 wide and centred on the path, so moving the ellipse in by 1 puts the whole
        // stroke inside the widget, on the ring the layout margin leaves free.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The shortcut grid: its columns follow the width it gets inside its card.
class ShortcutBox : public QWidget {
public:
    // Writes the new grid into the caller's pointer as well as its own, so the page can add cells
    // to it. No width is known yet, so it starts with the plan for width 0, which has 4 columns,
    // and the first resize corrects it.
    explicit ShortcutBox(CellGrid*& grid) {
        setObjectName(QStringLiteral("meGrid"));
        const me::GridPlan plan = me::gridPlan(0);
        grid = _grid = new CellGrid({.columns = plan.columns, .ratio = plan.ratio}, this);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const me::GridPlan plan = me::gridPlan(width());
        // In gridPlan the ratio changes only together with the column count, so comparing columns
        // is enough to skip a needless new plan. Going from 700 to 800 keeps 4 columns; 801
        // switches to 8.
        if (plan.columns == _grid->plan().columns) return;
        _grid->setPlan({.columns = plan.columns, .ratio = plan.ratio});
    }

private:
    CellGrid* _grid;
};

QWidget* chevron() {
    return new LineIcon(kChevron, {}, &C::ink3, 20, 2.4);
}

// Adds a named box to the column and returns its layout. The box itself stays reachable as the
// layout's parentWidget(), which is how the optional sections are shown and hidden as a whole,
// margins included.
QVBoxLayout* section(QVBoxLayout* column, const char* name, int top) {
    auto* box = new QWidget;
    box->setObjectName(QLatin1String(name));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(kSide, top, kSide, 0);
    lay->setSpacing(0);
    column->addWidget(box);
    return lay;
}

}  // namespace

MePage::MePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new RefreshScroll([this] { return _refreshMe(); }, C::blue());
    _scroll->setObjectName(QStringLiteral("meScroll"));
    _column = _scroll->makeColumn();
    outer->addWidget(_scroll);

    // The order of these calls is the order on screen. The boxes stay for the life of the page and
    // only their contents are replaced, so a rebuilt or hidden section keeps its place.
    _barBox = section(_column, "meBarBox", 0);
    _barBox->setContentsMargins(0, 0, 0, 0);
    _accountBox = section(_column, "meAccountBox", 4);
    _membershipBox = section(_column, "meMembershipBox", kGap);
    _consoleBox = section(_column, "meConsoleBox", 0);
    _gridBox = section(_column, "meGridBox", kGap);
    _signOutBox = section(_column, "meSignOutBox", 0);
    // The footer and the stretch are appended to the column directly, so they have to come after
    // the sections. buildAll does not touch them, but it does need all the section layouts above
    // to exist.
    buildFooter();
    _column->addStretch(1);
    buildAll();

    Api& api = Api::I();
    connect(&api.me, &ObservableBase::changed, this, &MePage::buildAll);
    connect(&api.pulse, &ObservableBase::changed, this, [this] { _refreshMe(); });
    // The three observables are cast to their common base so that one list can hold them. Passing
    // the page as the receiver ends the connections when it is destroyed.
    for (ObservableBase* o :
         {static_cast<ObservableBase*>(&Vip::status()), static_cast<ObservableBase*>(&Vip::mode()),
          static_cast<ObservableBase*>(&Vip::enabled())})
        connect(o, &ObservableBase::changed, this, &MePage::buildMembership);
    // Only the number changes here, without a new bar. While signed out there is no badge and the
    // change is skipped; nothing is lost, as buildBar reads the current count when it creates the
    // next one.
    connect(&Notifier::unread(), &ObservableBase::changed, this, [this] {
        if (_bell) _bell->setCount(Notifier::unread().value());
    });
    // The returned task is dropped on purpose of running in the background: a QCoro task starts at
    // once and goes on without its handle. The page already shows the state known so far, and
    // later changes arrive through the connections above.
    _refreshMe();
}

int MePage::gridColumns() const {
    // Answers 0 as long as no grid has been built.
    return _grid ? _grid->plan().columns : 0;
}

void MePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// Uses no member after the wait, so it does not matter here whether the page is still alive by
// then.
QCoro::Task<> MePage::_refreshMe() {
    // Awaited apart.
    QCoro::Task<> run = me::refreshMe();
    co_await std::move(run);
}

void MePage::buildAll() {
    buildBar();
    buildAccount();
    buildMembership();
    buildConsole();
    buildGrid();
    buildSignOut();
}

void MePage::buildBar() {
    ui::clearLayout(_barBox);
    // The old badge went with the cleared bar, so the pointer is reset before anything can use it.
    // It stays null unless a user is signed in, which is what the unread handler checks.
    _bell = nullptr;
    QList<QWidget*> actions;
    if (Api::I().me.value()) {
        auto* button = new IconBtn({.icon = new LineIcon(kBellPaths, {}, {}, 23, 2.2),
                                    .onTap = [this] { _open(routes::notificationsPage()); },
                                    .size = 44});
        button->setObjectName(QStringLiteral("meBellButton"));
        button->setToolTip(QStringLiteral("消息"));
        // The badge takes the button in, so the badge and not the button is handed to the bar as
        // the action.
        _bell = new NBadge(Notifier::unread().value(), button);
        _bell->setObjectName(QStringLiteral("meBell"));
        actions << _bell;
    }
    _barBox->addWidget(new TopBar({.title = QStringLiteral("我的"), .actions = actions, .back = false}));
}

void MePage::buildAccount() {
    ui::clearLayout(_accountBox);
    const std::optional<QJsonObject> user = Api::I().me.value();
    // Any user record, even one with empty fields, gives the signed-in card; only the absence of a
    // user gives the invitation.
    _accountBox->addWidget(user ? _head(*user) : _guest());
}

QWidget* MePage::_guest() {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new CatStill(92, CatMood::normal), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = ui::label(QStringLiteral("登录Brivane"), 20, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("guestTitle"));
    texts->addWidget(title);
    texts->addSpacing(4);
    texts->addWidget(ui::label(QStringLiteral("收藏软件、发帖交流、分享项目"), 13, 400, &C::ink2, 2));
    texts->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* login = new PillBtn({.label = QStringLiteral("登录"),
                               .color = ColorRef::rgba(kLoginFill),
                               .textColor = ColorRef::rgba(kLoginInk),
                               .onTap = [this] { _login(); },
                               .height = 40});
    login->setObjectName(QStringLiteral("guestLogin"));
    auto* join = new PillBtn({.label = QStringLiteral("注册"),
                              .color = &C::paper,
                              .textColor = &C::ink,
                              .onTap = [this] { _open(new RegisterPage); },
                              .height = 40});
    join->setObjectName(QStringLiteral("guestRegister"));
    buttons->addWidget(login, 1);
    buttons->addWidget(join, 1);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    auto* card = new Brutal({.child = content, .color = &C::blueSoft, .padding = QMarginsF(14, 14, 16, 14)});
    card->setObjectName(QStringLiteral("guestCard"));
    return card;
}

QWidget* MePage::_head(const QJsonObject& user) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new Avatar(json::str(user, QStringLiteral("avatar")), 62), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* name = ui::label(json::str(user, QStringLiteral("name")), 19, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("meName"));
    // With a maximum policy the label grows no wider than its text, so the administrator tag sits
    // right beside the name and the stretch at the end takes the rest of the row.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    nameRow->addWidget(name);
    if (me::isAdmin(user)) {
        auto* tag = new Tag(
            {.text = QStringLiteral("站长"), .bg = ColorRef::rgba(kAdminTag), .fg = QColor(Qt::white)});
        tag->setObjectName(QStringLiteral("adminTag"));
        nameRow->addWidget(tag, 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(1);
    // This stretch and the equal one after the bio centre the two lines vertically beside the
    // avatar.
    texts->addStretch(1);
    texts->addLayout(nameRow);
    auto* bio = ui::label(me::bioText(user), 13, 400, &C::ink2, 1);
    bio->setObjectName(QStringLiteral("meBio"));
    texts->addWidget(bio);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    auto* edit = new IconBtn({.icon = new Gi(QStringLiteral("pen"), std::nullopt, 22),
                              .onTap = [this] { _open(new ProfilePage); },
                              .size = 40});
    edit->setObjectName(QStringLiteral("meEdit"));
    edit->setToolTip(QStringLiteral("编辑资料"));
    top->addWidget(edit, 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(0);
    for (const me::StatFigure& f : me::statFigures(user)) {
        // Holds a factory rather than a page: the page is created at the tap, and a new one at
        // each tap. The tap handler below captures it by value, because this variable ends with
        // the loop step. A new kind of figure needs its own case here, as an empty factory cannot
        // be called.
        std::function<QWidget*()> make;
        switch (f.stat) {
            case me::Stat::Topics:
                make = [] { return routes::myTopicsPage(); };
                break;
            case me::Stat::Favorites:
                make = [] { return favsPage(); };
                break;
            case me::Stat::Comments:
                make = [] { return static_cast<QWidget*>(new MyCommentsPage); };
                break;
            case me::Stat::Submissions:
                make = [] { return static_cast<QWidget*>(new MySubsPage); };
                break;
        }
        stats->addWidget(_stat(f.value, f.label, [this, make] { _open(make()); }), 1);
    }
    column->addLayout(stats);

    auto* card = new Brutal({.child = content, .padding = QMarginsF(16, 16, 16, 12)});
    card->setObjectName(QStringLiteral("accountCard"));
    return card;
}

QWidget* MePage::_stat(const QString& value, const QString& label, std::function<void()> onTap) {
    auto* cell = new TapArea(std::move(onTap));
    cell->setObjectName(QStringLiteral("meStat"));
    auto* lay = new QVBoxLayout(cell);
    lay->setContentsMargins(0, 4, 0, 4);
    lay->setSpacing(2);
    auto* number = ui::label(value, 19, 900, &C::ink, 1);
    number->setObjectName(QStringLiteral("meStatValue"));
    number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lay->addWidget(number);
    auto* text = ui::label(label, 12, 400, &C::ink2, 1);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lay->addWidget(text);
    // The area is a plain widget without a text of its own, so the label is given as its
    // accessible name.
    cell->setAccessibleName(label);
    return cell;
}

void MePage::buildMembership() {
    ui::clearLayout(_membershipBox);
    const me::MembershipRow row =
        me::membershipRow(Vip::mode().value(), Vip::enabled().value(), Vip::status().value());
    // Hides the whole box, so its top margin leaves no gap when there is nothing to offer. This
    // must run before the early return, and it also brings the box back when a later change of
    // mode or status gives a row again.
    _membershipBox->parentWidget()->setVisible(row.kind != me::MembershipRow::Kind::None);
    if (row.kind == me::MembershipRow::Kind::None) return;

    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    if (row.kind == me::MembershipRow::Kind::Donate) {
        line->addWidget(ui::label(QStringLiteral("🧋"), 22, 400, &C::ink, 1), 0, Qt::AlignVCenter);
    } else {
        // The spark is gold only for a current member; for others it takes the line colour.
        const QColor fill = row.member ? QColor::fromRgba(kMemberGold) : C::line;
        line->addWidget(new Gi(QStringLiteral("spark"), fill, 26), 0, Qt::AlignVCenter);
    }
    auto* title = ui::label(row.title, 15, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("membershipTitle"));
    line->addWidget(title, 1, Qt::AlignVCenter);
    auto* trailing = ui::label(row.trailing, 13, 700, &C::ink2, 1);
    trailing->setObjectName(QStringLiteral("membershipTrailing"));
    // Keeps the trailing text at its own width, so the title, which has the stretch, takes the
    // remaining space.
    trailing->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    line->addWidget(trailing, 0, Qt::AlignVCenter);
    line->addWidget(chevron(), 0, Qt::AlignVCenter);

    const bool donate = row.kind == me::MembershipRow::Kind::Donate;
    // The tap handler holds the page through a guarded pointer and does nothing once the page is
    // gone. It copies the donate flag because the row it comes from is local to this call.
    QPointer<MePage> self(this);
    auto* box = new Brutal({.child = content,
                            .radius = 16,
                            .depth = 2,
                            .padding = QMarginsF(14, 12, 12, 12),
                            .onTap = [self, donate] {
                                if (!self) return;
                                if (donate)
                                    openDonations(self);
                                else
                                    self->_open(routes::vipPage());
                            }});
    box->setObjectName(donate ? QStringLiteral("donateRow") : QStringLiteral("vipRow"));
    _membershipBox->addWidget(box);
}

void MePage::buildConsole() {
    ui::clearLayout(_consoleBox);
    const std::optional<QJsonObject> user = Api::I().me.value();
    // The user is tested first, since the optional may only be dereferenced when it holds a
    // record. Signed-out visitors therefore count as not being administrators.
    const bool admin = user && me::isAdmin(*user);
    _consoleBox->parentWidget()->setVisible(admin);
    if (!admin) return;
    // The section was created with no top margin; the gap is set once there is a card to show.
    _consoleBox->setContentsMargins(kSide, kGap, kSide, 0);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new Gi(QStringLiteral("shield"), std::nullopt, 28), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(QStringLiteral("管理后台"), 16, 900, &C::ink, 1));
    texts->addWidget(ui::label(QStringLiteral("审核投稿、处理举报、管理应用和会员"), 12.5, 400, &C::ink2, 1));
    line->addLayout(texts, 1);
    line->addWidget(chevron(), 0, Qt::AlignVCenter);
    auto* card = new Brutal(
        {.child = content, .color = &C::blueSoft, .padding = QMarginsF(14, 14, 14, 14), .onTap = [this] {
             _open(routes::adminHome());
         }});
    card->setObjectName(QStringLiteral("consoleCard"));
    _consoleBox->addWidget(card);
}

QWidget* MePage::_q(const QString& glyph, const QString& label, std::function<void()> onTap) {
    // The cell takes over the tap handler, and the glyph and label sit between two equal
    // stretches, so they stay centred whatever height the grid gives the cell.
    auto* cell = new TapArea(std::move(onTap));
    cell->setObjectName(QStringLiteral("meShortcut"));
    cell->setAccessibleName(label);
    auto* lay = new QVBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    lay->addStretch(1);
    lay->addWidget(new Gi(glyph, std::nullopt, 30), 0, Qt::AlignHCenter);
    auto* text = ui::label(label, 12.5, 700, &C::ink, 1);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lay->addWidget(text);
    lay->addStretch(1);
    return cell;
}

void MePage::buildGrid() {
    ui::clearLayout(_gridBox);
    // The constructor points _grid at the new grid, replacing the pointer to the one just cleared.
    // It has to run before the loop below adds cells.
    auto* box = new ShortcutBox(_grid);
    struct Entry {
        const char* glyph;
        const char* label;
        std::function<void()> tap;
    };
    // The entries appear in this order. Those wrapped in _need ask for sign-in before they open:
    // favourites, posts, comments, submissions and feedback. The history, the downloads and the
    // accelerator open directly, also for a signed-out visitor.
    const QList<Entry> entries = {
        {"heart", "我的收藏", [this] { _need([this] { _open(favsPage()); }); }},
        {"chat", "我的帖子", [this] { _need([this] { _open(routes::myTopicsPage()); }); }},
        {"clock", "浏览历史", [this] { _open(historyPage()); }},
        {"download", "下载管理", [this] { _open(routes::downloadManagerPage()); }},
        {"pen", "我的评论", [this] { _need([this] { _open(new MyCommentsPage); }); }},
        {"box", "我的提交", [this] { _need([this] { _open(new MySubsPage); }); }},
        {"rocket", "加速服务", [this] { _open(routes::acceleratorPage()); }},
        {"bulb", "意见反馈",
         [this] { _need([this] { routes::composeSheet(this, QStringLiteral("feedback")); }); }},
    };
    // Labels hold Chinese text and are read as UTF-8, while the glyph names are plain ASCII. Text
    // and handler are copied into the cell, so nothing refers to the local list after this
    // function returns.
    for (const Entry& e : entries)
        _grid->addWidget(_q(QString::fromLatin1(e.glyph), QString::fromUtf8(e.label), e.tap));
    auto* card = new Brutal({.child = box, .padding = QMarginsF(8, 10, 8, 10)});
    card->setObjectName(QStringLiteral("shortcutCard"));
    _gridBox->addWidget(card);
}

void MePage::buildSignOut() {
    ui::clearLayout(_signOutBox);
    const bool signedIn = Api::I().me.value().has_value();
    // Set on every build, so the button's box disappears after signing out and returns after
    // signing in.
    _signOutBox->parentWidget()->setVisible(signedIn);
    if (!signedIn) return;
    _signOutBox->setContentsMargins(kSide, kGap, kSide, 0);
    // The colour is passed as a function, which picks the shade from the theme in force whenever
    // it is evaluated.
    auto* text = ui::label(QStringLiteral("退出登录"), 15, 900, ColorRef::computed([] {
                               return QColor::fromRgba(ThemeCtl::dark() ? kSignOutDark : kSignOutLight);
                           }),
                           1);
    text->setAlignment(Qt::AlignCenter);
    auto* button =
        new Brutal({.child = text, .padding = QMarginsF(14, 13, 14, 13), .onTap = [this] { _signOut(); }});
    button->setObjectName(QStringLiteral("signOut"));
    _signOutBox->addWidget(button);
}

void MePage::buildFooter() {
    auto* footer = ui::label(QStringLiteral("Brivane开源集 · ") + kSlogan, 12, 400, &C::ink3, 2);
    footer->setObjectName(QStringLiteral("meFooter"));
    footer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(kSide, 26, kSide, 130);
    lay->addWidget(footer);
    _column->addWidget(box);
}

// The page is already constructed when this is called. Tap handlers drop the returned task, and
// nothing here uses a member after the wait.
QCoro::Task<> MePage::_open(QWidget* page) {
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(this, page);
    co_await std::move(pushed);
}

// Takes the action by value, so the coroutine keeps its own copy while it waits, long after the
// caller's argument is gone.
QCoro::Task<> MePage::_need(std::function<void()> then) {
    QPointer<MePage> self(this);
    bool ok = false;
    try {
        // Awaited apart.
        QCoro::Task<bool> login = requireLogin(this);
        ok = co_await std::move(login);
    } catch (...) {
        // The sign-in sheet reports its own failures.
    }
    // Both conditions matter: the actions passed in capture the page, so they must not run once it
    // is destroyed, and ok stays false when sign-in was refused or threw.
    if (self && ok) then();
}

// Rebuilds nothing itself; the sections follow when Api.me reports a change.
QCoro::Task<> MePage::_login() {
    try {
        // Awaited apart.
        QCoro::Task<> sheet = showLoginSheet(this);
        co_await std::move(sheet);
    } catch (...) {
        // The sign-in sheet reports its own failures.
    }
}

QCoro::Task<> MePage::_signOut() {
    // The flag is set before the first wait, so a second tap during a running sign-out returns
    // here instead of starting another. Without a session there is nothing to do and no message
    // appears.
    if (_signingOut || !Api::I().loggedIn()) co_return;
    _signingOut = true;
    QPointer<MePage> self(this);
    QString text = QStringLiteral("已退出登录");
    try {
        // Awaited apart.
        QCoro::Task<> out = me::signOut();
        co_await std::move(out);
    } catch (const ApiError& e) {
        // A failure replaces the success text, so the one toast at the end reports either outcome.
        text = e.message;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    }
    // The page may have been destroyed during the wait; this check must come before the flag and
    // the toast, which both use it. Clearing the flag after a caught failure allows another
    // attempt.
    if (!self) co_return;
    _signingOut = false;
    toast(this, text);
}
