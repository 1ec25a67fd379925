/*
 * Draws the console's entry screen from one answer of /admin/overview and opens the other screens
 * from it. _load() stores the answer or an error and calls build(), which throws the whole body
 * away and lays it out again from that state. Taps on cards and tiles pass through open() or
 * _syncDetails(), which share the _open flag so that one page or sheet is up at a time. After a
 * pushed page closes, _go() loads the figures again.
 */
#include "admin/admin_home.h"

#include "admin/admin_overview.h"
#include "admin/admin_page.h"
#include "admin/admin_pages.h"
#include "admin/admin_sync.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/cell_grid.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace admin;

namespace {

constexpr QRgb kStatSub = 0xFF00BFA6;
constexpr QRgb kSection = 0xFFFF6B5B;

// Three columns of tiles, square while they are narrow; on a wide pane square tiles would be
// mostly empty, so they keep a fixed height there.
class TileGrid : public QWidget {
public:
    static constexpr int kSquareUpTo = 180;
    static constexpr int kWideHeight = 112;

    TileGrid() {
        _cells = new CellGrid({.columns = 3, .hGap = 12, .vGap = 12, .ratio = 1.05}, this);
        _cells->setContentsMargins(ConsolePage::kSide, 4, ConsolePage::kSide, 0);
    }
    CellGrid* cells() const { return _cells; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The side margins come off first, since the columns share only what lies between them. A
        // column of exactly 180 still counts as narrow; from 181 on the tiles take the fixed
        // height.
        const bool wide = _cells->columnWidth(width() - 2 * ConsolePage::kSide) > kSquareUpTo;
        CellGrid::Plan plan = _cells->plan();
        // A height of 0 leaves the cells to the plan's ratio of 1.05.
        const int height = wide ? kWideHeight : 0;
        // Most resizes do not cross the limit, so the plan is set only when the height really
        // changes. This also ends the cycle should a new plan cause another resize.
        if (plan.cellHeight == height) return;
        plan.cellHeight = height;
        _cells->setPlan(plan);
    }

private:
    CellGrid* _cells;
};

// One figure of the revenue card: a white value over a grey label.
QWidget* darkFigure(const QString& label, const QString& value) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* v = ui::label(value, 16, 900, QColor(Qt::white), 1);
    v->setObjectName(QStringLiteral("darkValue"));
    col->addWidget(v);
    col->addWidget(ui::label(label, 11.5, 400, QColor::fromRgba(AdminHome::kDarkSub), 1));
    return box;
}

}  // namespace

AdminHome::AdminHome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminHome"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _page = new ConsolePage(QStringLiteral("管理后台"), [this] { return _load(); });
    outer->addWidget(_page);
    // Puts the progress ring up at once, as there is neither an overview nor an error yet.
    build();
    _load();
}

void AdminHome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// Loads may overlap, for example when a refresh meets the reload after a closed page. Only the
// latest one may change the state.
QCoro::Task<> AdminHome::_load() {
    QPointer self(this);
    // With loads 1 and 2 both under way, _loads is 2, so the answer to load 1 returns early and
    // _loading stays true until load 2 is answered.
    const int load = ++_loads;
    _loading = true;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().get(QStringLiteral("/admin/overview"), false));
    const RequestOutcome outcome = co_await std::move(request);
    // self must be tested first: _loads is a member and cannot be read once the screen is gone.
    if (!self || load != _loads) co_return;
    _loading = false;
    // A failure leaves _overview as it was. Since build() looks at _overview first, a failed
    // refresh keeps the earlier figures on screen, and the error text appears only if no load has
    // succeeded so far.
    if (outcome.failure)
        _error = outcome.failure;
    else if (!outcome.answer.isObject())
        _error = QStringLiteral("加载失败，请稍后再试");
    else
        _overview = outcome.answer.toObject();
    build();
}

QCoro::Task<> AdminHome::_go(QWidget* page) {
    QPointer self(this);
    // Set before the first await. The coroutine starts running as soon as it is called, so a
    // second tap already finds the flag set.
    _open = true;
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(this, page);
    co_await std::move(pushed);
    // The screen may have been destroyed while the page was up, so no member is touched before
    // this check.
    if (!self) co_return;
    // Cleared before the reload and not after it, so the tiles answer again while the new figures
    // are still on their way.
    _open = false;
    QCoro::Task<> reload = _load();
    co_await std::move(reload);
}

QCoro::Task<> AdminHome::_syncDetails() {
    // This path does not go through open(), so it needs its own check of the flag.
    if (_open) co_return;
    QPointer self(this);
    _open = true;
    // Without an overview an empty object stands in, and the sheet receives an undefined
    // last_sync.
    const QJsonObject overview = _overview.value_or(QJsonObject());
    // Handed to the sheet, which decides when to call it; unlike _go(), closing the sheet does not
    // reload by itself. The QPointer covers a call made after this screen is gone.
    auto reload = [self] {
        if (self) self->_load();
    };
    // Awaited apart.
    QCoro::Task<> sheet = showSyncSheet(this, overview.value(QStringLiteral("last_sync")), reload);
    co_await std::move(sheet);
    if (self) _open = false;
}

void AdminHome::open(Screen screen) {
    // A second tap while the page slides in would push it twice.
    if (_open) return;
    // The page is created only after the check above, so an ignored tap leaves no unused widget
    // behind.
    _go(admin::page(screen));
}

// Has three outcomes: the figures if there is an overview, else the error text, else the progress
// ring. It deletes the former contents, so pointers to widgets in the body must not be kept across
// a call.
void AdminHome::build() {
    QVBoxLayout* body = _page->body();
    ui::clearLayout(body);
    if (!_overview) {
        if (_error) {
            auto* empty = new Empty({.text = *_error});
            empty->setObjectName(QStringLiteral("adminHomeEmpty"));
            body->addWidget(empty);
        } else {
            body->addWidget(progressRing());
        }
        return;
    }
    // A reference into _overview, read only while the widgets are built. The tap handlers copy
    // what they need, so a later load can replace the overview under them.
    const QJsonObject& o = *_overview;
    body->addSpacing(6);
    body->addWidget(inList(buildRevenue(o), 14));
    body->addWidget(inList(buildStats(o), 8));
    auto* head = new SecHead({.title = QStringLiteral("管理"), .color = QColor::fromRgba(kSection)});
    body->addWidget(head);
    body->addWidget(buildTiles(o));
    body->addSpacing(60);
}

// Stacks today's revenue, a row of four smaller figures of equal width and up to two optional
// lines below.
QWidget* AdminHome::buildRevenue(const QJsonObject& o) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(ui::label(QStringLiteral("今日收入"), 13, 700, QColor::fromRgba(kDarkLabel), 1));
    col->addSpacing(4);
    auto* today =
        ui::label(money(o.value(QStringLiteral("revenue_today"))), 32, 900, QColor::fromRgba(kRevenue), 1);
    today->setObjectName(QStringLiteral("revenueToday"));
    col->addWidget(today);
    col->addSpacing(12);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    figures->addWidget(darkFigure(QStringLiteral("本月"), money(o.value(QStringLiteral("revenue_month")))),
                       1);
    figures->addWidget(darkFigure(QStringLiteral("累计"), money(o.value(QStringLiteral("revenue_total")))),
                       1);
    figures->addWidget(darkFigure(QStringLiteral("今日订单"), figure(o, QStringLiteral("orders_today"))), 1);
    figures->addWidget(darkFigure(QStringLiteral("会员"), figure(o, QStringLiteral("members"))), 1);
    col->addLayout(figures);
    // Without a donation line the gap above it is left out too, so the card shrinks to its
    // figures. The payment warning below works the same way.
    if (const std::optional<QString> line = donationLine(o)) {
        col->addSpacing(10);
        auto* donations = ui::label(*line, 12.5, 700, QColor::fromRgba(kDarkLabel), 0);
        donations->setObjectName(QStringLiteral("donationLine"));
        col->addWidget(donations);
    }
    if (needsPayWarning(o)) {
        col->addSpacing(10);
        auto* warning =
            ui::label(QStringLiteral("还没填虎皮椒支付参数：请到网站后台「Brivane商店 → 设置与同步 → "
                                     "会员与支付」填写"),
                      12.5, 700, QColor::fromRgba(kWarning), 0, 1.5);
        warning->setObjectName(QStringLiteral("payWarning"));
        col->addWidget(warning);
    }
    auto* card = new Brutal({.child = content,
                             .color = QColor::fromRgba(kDarkFill),
                             .radius = 22,
                             .depth = 4,
                             .border = 2,
                             .padding = QMarginsF(18, 16, 18, 16)});
    card->setObjectName(QStringLiteral("revenueCard"));
    return card;
}

QWidget* AdminHome::buildStats(const QJsonObject& o) {
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // Builds one card of the row. The label also ends up in the object name, as in "stat_用户", so
    // the labels have to differ for the cards to be told apart.
    const auto stat = [this](const QString& label, const QString& value, QString sub,
                             std::optional<Screen> screen) {
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto* v = ui::label(value, 20, 900, &C::ink, 1);
        v->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        v->setObjectName(QStringLiteral("statValue"));
        col->addWidget(v);
        auto* l = ui::label(label, 12, 400, &C::ink3, 1);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        col->addWidget(l);
        // An empty sub-line keeps its height, so the cards stay level.
        auto* s =
            ui::label(sub.isEmpty() ? QStringLiteral(" ") : sub, 11, 700, QColor::fromRgba(kStatSub), 1);
        s->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        s->setObjectName(QStringLiteral("statSub"));
        col->addWidget(s);
        QPointer self(this);
        // Stays an empty function when no screen is given, so such a card leads nowhere.
        std::function<void()> tap;
        if (screen)
            tap = [self, s = *screen] {
                if (self) self->open(s);
            };
        auto* card = new Brutal({.child = content,
                                 .radius = 18,
                                 .depth = 3,
                                 .border = 2,
                                 .padding = QMarginsF(6, 12, 6, 12),
                                 .onTap = tap});
        card->setObjectName(QStringLiteral("stat_") + label);
        return card;
    };
    // With users_today at 3 the sub-line reads "今日 +3". All three cards have a stretch of 1 and
    // share the width equally.
    lay->addWidget(stat(QStringLiteral("用户"), figure(o, QStringLiteral("users")),
                        QStringLiteral("今日 +") + figure(o, QStringLiteral("users_today")), Screen::Users),
                   1);
    lay->addWidget(stat(QStringLiteral("应用"), figure(o, QStringLiteral("apps")),
                        QStringLiteral("草稿 ") + figure(o, QStringLiteral("drafts")), Screen::Apps),
                   1);
    // Passes neither a sub-line nor a screen: a blank line is drawn below the label, and no tap is
    // attached.
    lay->addWidget(stat(QStringLiteral("帖子"), figure(o, QStringLiteral("topics")), QString(), std::nullopt),
                   1);
    return row;
}

// The tiles follow the order of homeTiles(), which also supplies the glyph, label, count and
// target of each.
QWidget* AdminHome::buildTiles(const QJsonObject& o) {
    const QList<HomeTile> tiles = homeTiles(o);
    auto* grid = new TileGrid;
    CellGrid* cells = grid->cells();
    QPointer self(this);
    for (const HomeTile& tile : tiles) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(new Gi(tile.glyph, std::nullopt, 34), 0, Qt::AlignHCenter);
        col->addSpacing(6);
        auto* label = ui::label(tile.label, 13.5, 900, &C::ink, 2);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        col->addWidget(label);
        auto* badge = new NBadge(tile.count, inner);
        badge->setObjectName(QStringLiteral("tileBadge"));
        // The stretches above and below keep the content in the middle when the cell is taller
        // than it, as on a wide pane with its fixed height.
        auto* centre = new QWidget;
        auto* c = new QVBoxLayout(centre);
        c->setContentsMargins(0, 0, 0, 0);
        c->addStretch(1);
        c->addWidget(badge, 0, Qt::AlignHCenter);
        c->addStretch(1);
        // The target is copied out of the tile, because the list it sits in ends with this method.
        // A tile without a screen opens the sync sheet.
        std::function<void()> tap = [self, screen = tile.screen] {
            if (!self) return;
            if (screen)
                self->open(*screen);
            else
                self->_syncDetails();
        };
        auto* card = new Brutal({.child = centre,
                                 .radius = 18,
                                 .depth = 3,
                                 .border = 2,
                                 .padding = QMarginsF(4, 8, 4, 8),
                                 .onTap = tap});
        card->setObjectName(QStringLiteral("tile_") + tile.label);
        cells->addWidget(card);
    }
    return grid;
}
