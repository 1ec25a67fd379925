/*
 * Builds the home page as one scrolling column: a brand row, a placeholder area, ten section
 * boxes, an endless feed and a footer. HomeState holds the data and reports through signals; the
 * slots here turn its record into section widgets and its feed entries into cards, so data flows
 * from state to page. In the other direction, scrolling and layout changes lead to checkMore,
 * which asks the state for another feed page, and the refresh button or F5 asks it for the
 * sections again. The widgets and signal connections have to be in place before the state is
 * opened.
 */
#include "catalog/home.h"

#include "bv_version.h"
#include "catalog/cards.h"
#include "catalog/collections.h"
#include "catalog/home_logic.h"
#include "catalog/home_state.h"
#include "catalog/lists.h"
#include "catalog/notice_bar.h"
#include "catalog/search.h"
#include "community/article_card.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/cell_grid.h"
#include "ui/icons.h"
#include "ui/masonry_view.h"
#include "ui/page_scroll.h"
#include "ui/round_logo.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

constexpr int kSide = 16;
// Both the masonry view and feedColumnRange use this gap. They have to agree, or the widths
// learned in advance would not be the widths the cards really get.
constexpr int kFeedHGap = 12;
constexpr int kFeedVGap = 14;
constexpr int kFooterBottom = 130;

// Section markers, one accent each.
constexpr QRgb kMarkBlue = C::kBlue;
constexpr QRgb kMarkCoral = C::kCoral;
constexpr QRgb kMarkTeal = C::kTeal;
constexpr QRgb kMarkYellow = C::kYellow;

// An answer that comes at once still shows the button at work for a moment.
constexpr int kRefreshShownMs = 600;
const QString kRefreshed = QStringLiteral("首页已刷新");
const QStringList kRefreshPaths = {QStringLiteral("M19.5 12a7.5 7.5 0 1 1-2.2-5.3"),
                                   QStringLiteral("M19.5 4.5v4.2h-4.2")};

// Indexed by the number of a HomePage::Section, so the order must follow that enum. The names end
// up in the object names of the boxes, such as "homeSection_latest" for index 1.
const char* kKeys[HomePage::kSections] = {"notices",  "latest", "categories",    "featured",  "specials",
                                          "articles", "rising", "top_downloads", "top_stars", "projects"};

// A row of cards that scrolls sideways: under a sideways wheel or with Shift, and with its
// thin bar. The upright wheel goes on scrolling the page.
class Strip : public QScrollArea {
public:
    Strip(int height, const QList<QWidget*>& cards) {
        setObjectName(QStringLiteral("homeStrip"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        viewport()->setAutoFillBackground(false);
        auto* row = new QWidget;
        row->setAutoFillBackground(false);
        auto* lay = new QHBoxLayout(row);
        _row = lay;
        lay->setContentsMargins(kSide, 0, kSide, 0);
        lay->setSpacing(12);
        for (QWidget* card : cards) lay->addWidget(card);
        lay->addStretch(1);
        setWidget(row);
        _height = height;
        // The bar's height is added to the cards' height from the start, so when the bar appears
        // it takes none of the cards' room and the page below does not move.
        setFixedHeight(height + horizontalScrollBar()->sizeHint().height());
        // Wheel events over the bar go to the bar itself and not to wheelEvent below, hence the
        // filter.
        horizontalScrollBar()->installEventFilter(this);
    }

    int cardHeight() const { return _height; }

protected:
    // Where the column fills the page, the cards run out to the page's edges; in a column
    // narrower than the page they stop at the edges of the column's content.
    void resizeEvent(QResizeEvent* event) override {
        // The viewport inset and the row's own margin add up to kSide in both cases, so the first
        // card starts at the same x. At a width of 1180 it is 16 + 0 and scrolled cards are cut
        // off 16 pixels from the edge; at 800 it is 0 + 16 and they run to the edge.
        const int inset = width() >= home::kMaxWidth ? kSide : 0;
        // New viewport margins resize the viewport, and a scroll area gets that resize through
        // this same handler. The comparison ends the repetition, since the inset depends on the
        // outer width alone.
        if (viewportMargins().left() != inset) {
            setViewportMargins(inset, 0, inset, 0);
            _row->setContentsMargins(kSide - inset, 0, kSide - inset, 0);
        }
        QScrollArea::resizeEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        QScrollBar* side = horizontalScrollBar();
        // A real sideways delta wins; the upright one counts only with Shift held. A delta of 120
        // lowers the bar's value by 120 pixels, and setValue keeps the result within the bar's
        // range.
        int delta = event->angleDelta().x();
        if (delta == 0 && event->modifiers().testFlag(Qt::ShiftModifier)) delta = event->angleDelta().y();
        if (delta == 0 || side->maximum() <= 0) {
            // An ignored wheel event is passed on to the parent widget, which is how the page
            // keeps scrolling when the pointer is over the cards or when all cards fit.
            event->ignore();
            return;
        }
        side->setValue(side->value() - delta);
        event->accept();
    }

    // The bar under the pointer would take the upright wheel for itself and stop the page
    // while moving the cards sideways: that wheel goes on to the page.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == horizontalScrollBar() && event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().x() == 0 && !wheel->modifiers().testFlag(Qt::ShiftModifier)) {
                if (QAbstractScrollArea* page = outerScroll())
                    QCoreApplication::sendEvent(page->viewport(), wheel);
                // The event has been delivered to the page by now, so it must not reach the bar as
                // well. It is swallowed even when there is no outer scroll area.
                return true;
            }
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QAbstractScrollArea* outerScroll() const {
        // The search starts at the parent, because the strip is a scroll area too and would
        // otherwise find itself and send the wheel round in a circle.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
        return nullptr;
    }

    int _height;
    QHBoxLayout* _row = nullptr;
};

// Gives the box its layout, which the box then owns. Callers that need it later fetch it with
// box->layout() and cast it back to QVBoxLayout, so these boxes must keep this kind of layout.
QVBoxLayout* boxLayout(QWidget* box) {
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

// The content of a section inside the page's side margins.
QWidget* padded(QWidget* content) {
    auto* box = new QWidget;
    auto* lay = boxLayout(box);
    lay->setContentsMargins(kSide, 0, kSide, 0);
    lay->addWidget(content);
    return box;
}

// Keeps one object for each entry: a value that is not an object becomes an empty object, so
// positions in the result match positions in the array.
QList<QJsonObject> maps(const QJsonArray& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : list) out.append(v.toObject());
    return out;
}

// Brings a section's entries into the form that buildSection stores and compares with the previous
// input.
QJsonArray toArray(const QList<QJsonObject>& list) {
    QJsonArray out;
    for (const QJsonObject& o : list) out.append(o);
    return out;
}

// Used both when a list is built and when applyWidth changes a list already shown, so the two
// cannot drift apart. The fixed cell height of the wide form is the reason rows are limited to one
// summary line there.
CellGrid::Plan listPlan(bool wide) {
    if (wide) return {.columns = 2, .hGap = 12, .vGap = 10, .cellHeight = 86};
    return {.columns = 1, .hGap = 0, .vGap = 12};
}

CellGrid::Plan folderPlan(int width) {
    return {.columns = home::folderColumns(width), .hGap = 10, .vGap = 14, .ratio = 1.28};
}

// The feed's column widths for every pane width it can have, for learning its cards.
std::pair<int, int> feedColumnRange() {
    // The start values lie outside any real width, so the first column width computed replaces
    // both.
    int lo = INT_MAX, hi = 0;
    constexpr int kScrollBar = 12;
    // The pane runs past the maximum by the width of a scroll bar, because with the bar taking 12
    // pixels the column reaches its full 1180 only in a pane of 1192.
    for (int pane = 320; pane <= home::kMaxWidth + kScrollBar; ++pane) {
        const int columns = home::feedColumns(pane);
        // Each pane is measured with and without the scroll bar. A pane of 320 leaves 288 or 276
        // pixels between the side margins.
        for (int w : {pane - 2 * kSide, pane - 2 * kSide - kScrollBar}) {
            // The gaps between columns are taken off before dividing, and the content never
            // exceeds 1180 - 32 = 1148. If four columns were chosen at that width, each would get
            // (1148 - 36) / 4 = 278 pixels; integer division drops a remainder.
            const int cw = (std::min(w, home::kMaxWidth - 2 * kSide) - kFeedHGap * (columns - 1)) / columns;
            lo = std::min(lo, cw);
            hi = std::max(hi, cw);
        }
    }
    return {lo, hi};
}

}  // namespace

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new PageScroll(home::kMaxWidth);
    _scroll->setObjectName(QStringLiteral("homeScroll"));
    // The page's backdrop paints all of itself, so a scroll step moves what was painted and
    // paints only the strip that comes into view.
    _scroll->widget()->setAttribute(Qt::WA_OpaquePaintEvent);
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();
    column->addWidget(buildBrand());

    // Placed above the section boxes, so the skeletons and a failure text stand where the first
    // sections will appear. buildTop fills and hides it.
    _top = new QWidget;
    _top->setObjectName(QStringLiteral("homeLoading"));
    boxLayout(_top)->setContentsMargins(kSide, 14, kSide, 0);
    column->addWidget(_top);

    // All boxes are created up front, empty and hidden, in display order. A section that arrives
    // or changes later fills its own box, so the order on the page holds whatever the answer
    // contains.
    for (int i = 0; i < kSections; ++i) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("homeSection_") + QLatin1String(kKeys[i]));
        boxLayout(box);
        box->hide();
        _boxes[size_t(i)] = box;
        column->addWidget(box);
    }

    _feedBox = new QWidget;
    _feedBox->setObjectName(QStringLiteral("homeFeed"));
    QVBoxLayout* feedColumn = boxLayout(_feedBox);
    feedColumn->addWidget(
        new SecHead({.title = QStringLiteral("发现更多好软件"), .color = ColorRef::rgba(kMarkCoral)}));
    _feed = new MasonryView(kFeedHGap, kFeedVGap);
    _feed->setObjectName(QStringLiteral("homeMasonry"));
    // Breakpoints are measured on the pane, scroll bar and margins included.
    _feed->setColumnRule([this](int) { return home::feedColumns(width()); });
    _feed->setScrollArea(_scroll);
    // The range has to cover every column width the column rule can lead to, so a change to the
    // rule, the gaps or the side margins must show up in feedColumnRange too.
    const auto [lo, hi] = feedColumnRange();
    _feed->learnColumnWidths(lo, hi);
    feedColumn->addWidget(padded(_feed));
    _feedBox->hide();
    column->addWidget(_feedBox);

    // Runs before _state exists: this first call only creates the footer's widgets, hidden, and
    // returns before it reads any state.
    buildFooter();
    column->addWidget(_footer);
    column->addStretch(1);

    _state = new HomeState(this);
    // The placeholder goes first: buildTop hides it once there is a record, and buildSections does
    // nothing until then, so a failed first load changes only the top area.
    connect(_state, &HomeState::sectionsChanged, this, [this] {
        buildTop();
        buildSections();
    });
    connect(_state, &HomeState::feedAppended, this, &HomePage::appendFeed);
    connect(_state, &HomeState::feedChanged, this, [this](const QList<int>& patched, int prepended) {
        if (prepended > 0) {
            // Every card after the new ones moves, and a card's look follows its position.
            buildFeed();
            return;
        }
        // Without new entries in front, card i in the view and entry i in the state are the same
        // app, so single cards can be swapped in place. The bounds check skips positions that one
        // of the two sides does not have.
        const QList<QJsonObject>& entries = _state->feed();
        for (int i : patched)
            if (i < entries.size() && i < _feed->count()) _feed->replace(i, new WaterCard(entries.at(i), i));
    });
    connect(_state, &HomeState::footerChanged, this, &HomePage::buildFooter);
    connect(_state, &HomeState::refreshingChanged, this, &HomePage::showRefreshing);
    // The text is only kept here. The state sends toast or refreshed before
    // refreshingChanged(false), so the note is ready when endRefreshLook shows it together with
    // the end of the spin.
    connect(_state, &HomeState::toast, this, [this](const QString& text) { _refreshNote = text; });
    connect(_state, &HomeState::refreshed, this, [this] { _refreshNote = kRefreshed; });
    connect(_scroll, &PageScroll::moved, this, &HomePage::onScrolled);

    _f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // With the window as context, F5 works wherever the keyboard focus is in the window, not just
    // inside this page.
    _f5->setContext(Qt::WindowShortcut);
    connect(_f5, &QShortcut::activated, this, [this] { refresh(); });

    buildTop();
    // Opened last, after all connections, so that no signal is missed even if the state reports
    // something at once.
    _state->open();
}

HomePage::~HomePage() {
    // Closing here, while the page's own members still exist, ends the state's watch before the
    // base class deletes the state as a child.
    _state->close();
}

QWidget* HomePage::buildBrand() {
    auto* brand = new QWidget;
    brand->setObjectName(QStringLiteral("homeBrand"));
    auto* row = new QHBoxLayout(brand);
    row->setContentsMargins(kSide, 16, kSide, 4);
    row->setSpacing(0);
    row->addWidget(new RoundLogo(52), 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = ui::label(QStringLiteral("Brivane开源集"), 24, 900, &C::ink, 1);
    title->setObjectName(QStringLiteral("homeTitle"));
    texts->addWidget(title);
    auto* tagline = ui::label(QStringLiteral("人人可用的开源应用商店"), 13, 400, &C::ink2, 1);
    tagline->setObjectName(QStringLiteral("homeTagline"));
    texts->addWidget(tagline);
    row->addLayout(texts, 1);

    auto* search = new IconBtn({.icon = new Gi(QStringLiteral("search"), std::nullopt, 26),
                                .onTap = [this] { openSearch(this); },
                                .size = 44});
    search->setObjectName(QStringLiteral("homeSearch"));
    search->setToolTip(QStringLiteral("搜索"));
    auto* folders = new IconBtn({.icon = new Gi(QStringLiteral("folder"), std::nullopt, 26),
                                 .onTap = [this] { openCategories(this); },
                                 .size = 44});
    folders->setObjectName(QStringLiteral("homeCategories"));
    folders->setToolTip(QStringLiteral("全部分类"));
    auto* look = new QWidget;
    // The fixed size keeps the button's shape the same whether the icon or the spinner shows.
    look->setFixedSize(26, 26);
    // showRefreshing and endRefreshLook address the two looks by index: 0 is the still icon, 1 the
    // spinner. The order of the two addWidget calls must stay.
    _refreshLook = new QStackedLayout(look);
    _refreshLook->addWidget(new LineIcon(kRefreshPaths, {}, &C::ink, 24, 2.2));
    _refreshLook->addWidget(new Spinner(22));
    _refresh = new IconBtn({.icon = look, .onTap = [this] { refresh(); }, .size = 44});
    _refresh->setObjectName(QStringLiteral("homeRefresh"));
    _refresh->setToolTip(QStringLiteral("刷新（F5）"));
    for (QWidget* button :
         {static_cast<QWidget*>(search), static_cast<QWidget*>(folders), static_cast<QWidget*>(_refresh)}) {
        row->addSpacing(10);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return brand;
}

QCoro::Task<> HomePage::refresh() {
    // The page may be destroyed while the request runs. The coroutine can still resume then, so
    // nothing of the page may be touched after the wait before this pointer is checked.
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<> refreshing = _state->refresh();
    co_await std::move(refreshing);
    if (!self) co_return;
}

void HomePage::showRefreshing(bool running) {
    if (running) {
        // Drops a note left from an earlier refresh whose spin had not ended yet, so it cannot be
        // shown as the result of this one.
        _refreshNote.clear();
        _refreshShown.start();
        _refreshLook->setCurrentIndex(1);
        return;
    }
    // Time the spinner still owes. If the time scale leaves 600 ms unchanged, an answer after 150
    // ms leaves 450 ms to wait, while one after 900 ms gives -300 and the spin ends immediately.
    const qint64 left = timescale::ms(kRefreshShownMs) - _refreshShown.elapsed();
    if (left <= 0) return endRefreshLook();
    QTimer::singleShot(int(left), this, &HomePage::endRefreshLook);
}

void HomePage::endRefreshLook() {
    // A new refresh can start while the timer of the previous one is pending. That late timer then
    // leaves the spinner running, and the new refresh ends it.
    if (_state->refreshing()) return;
    _refreshLook->setCurrentIndex(0);
    // Taking the note out while showing it makes sure that a second call does not show it again.
    if (!_refreshNote.isEmpty()) toast(this, std::exchange(_refreshNote, QString()));
}

void HomePage::buildTop() {
    auto* lay = static_cast<QVBoxLayout*>(_top->layout());
    ui::clearLayout(lay);
    // Only a missing record counts as waiting. When a later load fails, the sections already shown
    // stay and this area remains hidden, failure or not.
    const bool waiting = !_state || !_state->record();
    _top->setVisible(waiting);
    if (!waiting) return;
    if (_state && _state->failure()) {
        auto* text = ui::label(*_state->failure(), 14, 700, &C::ink3, 0, 1.5);
        text->setObjectName(QStringLiteral("homeFailure"));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lay->addWidget(text);
        lay->addSpacing(14);
    }
    // The skeletons are also shown below a failure text. Four of 84 pixels with three gaps of 12
    // make a block 372 pixels high.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) lay->addSpacing(12);
        lay->addWidget(new Skel({.height = 84, .radius = 18}));
    }
}

void HomePage::buildSections() {
    if (!_state->record()) return;
    const QJsonObject& record = *_state->record();
    // Notices are plain texts, unlike the objects of the other sections; they are wrapped in an
    // array so that buildSection can compare every section's input in the same way.
    QJsonArray notices;
    for (const QString& n : home::notices(record)) notices.append(n);
    buildSection(Section::Notices, notices);
    buildSection(Section::Latest, toArray(home::list(record, QStringLiteral("latest"))));
    buildSection(Section::Categories, toArray(home::categories(record)));
    buildSection(Section::Featured, toArray(home::list(record, QStringLiteral("featured"))));
    buildSection(Section::Specials, toArray(home::list(record, QStringLiteral("specials"))));
    buildSection(Section::Articles, toArray(home::list(record, QStringLiteral("articles"))));
    buildSection(Section::Rising, toArray(home::list(record, QStringLiteral("rising"))));
    buildSection(Section::TopDownloads, toArray(home::topDownloads(record)));
    buildSection(Section::TopStars, toArray(home::list(record, QStringLiteral("top_stars"))));
    buildSection(Section::Projects, toArray(home::list(record, QStringLiteral("projects"))));
    // The feed shows once there is a home answer above it.
    _feedBox->setVisible(!_state->feed().isEmpty());
    // The footer was hidden at creation and appears with the first record, so its spinner does not
    // show next to the skeletons.
    _footer->show();
    // Sections may have grown or gone, which moves the feed's end without any scrolling, so the
    // distance to it is checked again.
    onScrolled();
}

void HomePage::buildSection(Section which, const QJsonArray& input) {
    const size_t i = size_t(which);
    QWidget* box = _boxes[i];
    // Compares by content, so a repeated answer leaves cards and sideways scroll positions alone.
    // The _built flag is needed because a stored input starts out as an empty array and would look
    // equal to a first empty input.
    if (_built[i] && _inputs[i] == input) return;
    _built[i] = true;
    _inputs[i] = input;
    auto* lay = static_cast<QVBoxLayout*>(box->layout());
    box->setVisible(!input.isEmpty());
    if (which == Section::Notices) {
        // One bar for every answer, so the shown notice and its timer carry over.
        QStringList texts;
        for (const QJsonValue& v : input) texts.append(v.toString());
        if (_notices) {
            // An empty list also stops the hidden bar's rotation until notices come back.
            _notices->setNotices(texts);
        } else if (!texts.isEmpty()) {
            _notices = new NoticeBar(texts);
            lay->setContentsMargins(kSide, 12, kSide, 0);
            lay->addWidget(_notices);
        }
        return;
    }
    ui::clearLayout(lay);
    // The old grid leaves with the cleared layout. The pointers are reset before the return for
    // empty input, or applyWidth would go on using a grid that is no longer shown.
    _grids[i] = nullptr;
    if (which == Section::Categories) _folderGrid = nullptr;
    if (input.isEmpty()) return;
    // Both helpers append to the layout, so the heading has to be added before the strip or list
    // under it. An empty function for `more` means the heading gets no action, as for the featured
    // section.
    const auto head = [this, lay](const char* title, QRgb color, std::function<void()> more) {
        lay->addWidget(new SecHead(
            {.title = QString::fromUtf8(title), .color = ColorRef::rgba(color), .onMore = std::move(more)}));
    };
    const auto strip = [lay](int height, const QList<QWidget*>& cards) {
        lay->addWidget(new Strip(height, cards));
    };
    const QList<QJsonObject> items = maps(input);
    QList<QWidget*> cards;
    switch (which) {
        case Section::Latest:
            head("新上架", kMarkBlue, [this] { openAppList(this, QStringLiteral("新上架"), {}); });
            buildList(lay, which, input);
            break;
        case Section::Categories:
            head("按用途找", kMarkYellow, [this] { openCategories(this); });
            buildFolders(lay, input);
            break;
        case Section::Featured:
            head("今日推荐", kMarkCoral, {});
            for (int n = 0; n < items.size(); ++n) cards.append(new HeroCard(items.at(n), n));
            strip(252, cards);
            break;
        case Section::Specials:
            head("专题合集", kMarkTeal, [this] { openSpecials(this); });
            for (const QJsonObject& s : items) cards.append(new SpecialCard(s, 268));
            strip(186, cards);
            break;
        case Section::Articles:
            head("Brivane文章", kMarkBlue, [this] { ui::pushPage(this, routes::articleList()); });
            for (const QJsonObject& a : items) cards.append(new ArticleCard(a));
            strip(214, cards);
            break;
        case Section::Rising:
            head("本周涨星", kMarkCoral, [this] {
                openAppList(this, QStringLiteral("本周涨星"),
                            {{QStringLiteral("rank"), QStringLiteral("trend")}});
            });
            for (const QJsonObject& a : items) cards.append(new MiniCard(a));
            strip(138, cards);
            break;
        case Section::TopDownloads:
            head("Brivane下载榜", kMarkYellow, [this] {
                openAppList(this, QStringLiteral("Brivane下载榜"),
                            {{QStringLiteral("sort"), QStringLiteral("downloads")}});
            });
            buildList(lay, which, input);
            break;
        case Section::TopStars:
            head("Star 最多", kMarkTeal, [this] {
                openAppList(this, QStringLiteral("Star 最多"),
                            {{QStringLiteral("sort"), QStringLiteral("stars")}});
            });
            for (const QJsonObject& a : items) cards.append(new MiniCard(a));
            strip(138, cards);
            break;
        case Section::Projects:
            head("项目类与专题", kMarkBlue, [this] {
                openAppList(this, QStringLiteral("项目类"),
                            {{QStringLiteral("type"), QStringLiteral("game")}});
            });
            buildList(lay, which, input);
            break;
        case Section::Notices:
            break;
    }
}

void HomePage::buildList(QVBoxLayout* box, Section which, const QJsonArray& apps) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("homeList"));
    // The form is chosen here as well as in applyWidth, because that one returns early while the
    // width class stays the same and would not correct a list rebuilt in between.
    const bool wide = home::widthClass(width()) == home::Width::Wide;
    auto* cells = new CellGrid(listPlan(wide), grid);
    const QList<QJsonObject> items = maps(apps);
    for (int n = 0; n < items.size(); ++n) {
        // Only the download ranking passes the position, counted from 0, and only the latest apps
        // pass the "new" marker.
        AppRow* row = which == Section::TopDownloads ? new AppRow(items.at(n), n, QString())
                      : which == Section::Latest
                          ? new AppRow(items.at(n), std::nullopt, QStringLiteral("new"))
                          : new AppRow(items.at(n), std::nullopt, QString());
        // The wide form's cells are a fixed height: a second summary line would run under
        // the statistics.
        row->setOneLine(wide);
        cells->addWidget(new FadeSlide(n, row));
    }
    // Stored so that applyWidth can change the plan later without building the rows again.
    _grids[size_t(which)] = cells;
    box->addWidget(padded(grid));
}

void HomePage::buildFolders(QVBoxLayout* box, const QJsonArray& categories) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("homeFolders"));
    _folderGrid = new CellGrid(folderPlan(width()), grid);
    const QList<QJsonObject> items = maps(categories);
    for (int n = 0; n < items.size(); ++n) {
        const QJsonObject cat = items.at(n);
        // The category is captured by value: the tile calls this long after the loop and its list
        // are gone. A folder with slug "office" opens the app list with tax=apps and term=office,
        // titled with the folder's name.
        auto open = [this, cat] {
            openAppList(this, json::str(cat, QStringLiteral("name")),
                        {{QStringLiteral("tax"), QStringLiteral("apps")},
                         {QStringLiteral("term"), json::str(cat, QStringLiteral("slug"))}});
        };
        _folderGrid->addWidget(new FolderTile(cat, n, open, QStringLiteral("apps")));
    }
    box->addWidget(padded(grid));
}

// Null for sections that are not vertical lists, and for a list that is empty or not built yet.
CellGrid* HomePage::listGrid(Section which) const {
    return _grids[size_t(which)];
}

void HomePage::buildFeed() {
    _feed->clear();
    appendFeed(0);
}

// `from` must equal the number of cards in the view, so that card and entry positions stay
// matched. With 20 cards shown and 17 new entries it is 20, and cards 20 to 36 are made.
void HomePage::appendFeed(int from) {
    const QList<QJsonObject>& entries = _state->feed();
    QList<QWidget*> cards;
    for (int i = from; i < entries.size(); ++i) cards.append(new WaterCard(entries.at(i), i));
    _feed->append(cards);
    // The feed can arrive before the home answer. It stays hidden until then, and buildSections
    // shows it later.
    _feedBox->setVisible(_state->record().has_value() && !entries.isEmpty());
    buildFooter();
}

void HomePage::buildFooter() {
    // The widgets are made once. Later calls, after each feed change, only update the text and
    // choose between end text and spinner.
    if (!_footer) {
        _footer = new QWidget;
        _footer->setObjectName(QStringLiteral("homeFooter"));
        auto* lay = boxLayout(_footer);
        lay->setContentsMargins(kSide, 22, kSide, kFooterBottom);
        auto* state = new QWidget;
        _footerState = new QStackedLayout(state);
        _endText = ui::label(QString(), 12.5, 700, &C::ink3, 1);
        _endText->setObjectName(QStringLiteral("homeEnd"));
        _endText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        _footerState->addWidget(_endText);
        auto* spinning = new QWidget;
        auto* centre = new QHBoxLayout(spinning);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new Spinner(22), 0, Qt::AlignCenter);
        _footerState->addWidget(spinning);
        lay->addWidget(state);
        lay->addSpacing(16);
        auto* record = ui::label(QStringLiteral(BV_SITE_RECORD), 12, 400, &C::ink3, 1);
        record->setObjectName(QStringLiteral("homeSiteRecord"));
        record->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        lay->addWidget(record);
        _footer->hide();
    }
    if (!_state) return;
    const bool ended = _state->ended();
    _endText->setText(ended ? QStringLiteral("— 已经看完全部 %1 个软件啦 —").arg(_state->feed().size())
                            : QString());
    // The indexes follow the order in which the two widgets were added above: 0 is the end text, 1
    // the spinner.
    _footerState->setCurrentIndex(ended ? 0 : 1);
}

QString HomePage::footerText() const {
    return _state && _state->ended() ? _endText->text() : QString();
}

void HomePage::onScrolled() {
    // Parts added by a rebuild are shown on a later turn, and measured before that the page
    // looks short; only the latest check runs, after what was posted before it.
    const int turn = ++_moreCheckTurn;
    QTimer::singleShot(0, this, [this, turn] {
        if (turn == _moreCheckTurn) checkMore();
    });
}

void HomePage::checkMore() {
    if (!_state || !_state->record()) return;
    // Measured from the content itself: the scroll range lags behind a layout in progress.
    if (_scroll->remaining() < home::kMoreDistance) _state->more();
}

void HomePage::applyWidth() {
    // The stored class starts at -1, which no real class matches, so the first call always gets
    // through. The feed is not handled here, because its column rule reads the page's width
    // itself.
    const int cls = int(home::widthClass(width()));
    if (cls == _widthClass) return;
    _widthClass = cls;
    const bool wide = home::widthClass(width()) == home::Width::Wide;
    for (Section s : {Section::Latest, Section::TopDownloads, Section::Projects})
        if (CellGrid* grid = _grids[size_t(s)]) {
            grid->setPlan(listPlan(wide));
            // Each cell holds a FadeSlide with the row inside it, as buildList made them, so the
            // row is reached in two steps. The casts pass over a cell of another kind.
            for (int i = 0; i < grid->count(); ++i)
                if (auto* slide = qobject_cast<FadeSlide*>(grid->itemAt(i)->widget()))
                    if (auto* row = qobject_cast<AppRow*>(slide->child())) row->setOneLine(wide);
        }
    if (_folderGrid) _folderGrid->setPlan(folderPlan(width()));
}

void HomePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repeated here because a hidden widget may get its final size only around the time it is
    // shown. When the class has not changed, the call does nothing.
    applyWidth();
}
