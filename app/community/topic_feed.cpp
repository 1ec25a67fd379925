/*
 * Shows topics as a page: filters, pinned strip, masonry grid of cards and an end line. The feed
 * state holds the topics and the choices; taps call it, and its changed and appended signals lead
 * back to rebuild or appendCards, which redraw from it. Cards are kept by topic id, so a redraw
 * moves and updates known ones instead of making them again. Scrolling, showing, rebuilding and
 * appending all end in onScrolled, which asks for the next page when little is left below.
 * Signed-out users get a card with login and registration in place of the end line.
 */
#include "community/topic_feed.h"

#include "account/auth.h"
#include "community/active_members_slot.h"
#include "community/board_chip.h"
#include "community/compose.h"
#include "community/readable_ink.h"
#include "community/tab_label.h"
#include "community/topic_boards.h"
#include "community/topic_card.h"
#include "community/topic_feed_state.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "mascot/mascot.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/masonry_view.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/side_scroll.h"
#include "ui/spinner.h"
#include "ui/tap_area.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kSide = 16;
constexpr int kMaxWidth = 1180;
constexpr int kMinColumn = 200;
constexpr int kWideGap = 12;
constexpr int kNarrowGap = 8;
constexpr int kEndSpace = 130;
constexpr int kGuestLimit = 10;
constexpr QRgb kTeal = 0xFF00A88F;
constexpr QRgb kYellow = 0xFFFFC93C;
constexpr QRgb kPinRed = 0xFFFF6B5B;

const QStringList kRefreshPaths = {QStringLiteral("M19.5 12a7.5 7.5 0 1 1-2.2-5.3"),
                                   QStringLiteral("M19.5 4.5v4.2h-4.2")};

// Gives a section box its QVBoxLayout with side margins only. The build functions cast the layout
// of these boxes back to QVBoxLayout, so a new section that is refilled the same way needs this
// kind too.
QVBoxLayout* boxLayout(QWidget* box, int side = kSide) {
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(side, 0, side, 0);
    lay->setSpacing(0);
    return lay;
}

// Goes by the width of the whole window, not of the feed, so the column rule, the card style and
// the gaps switch at the same point.
bool wideWindow(const QWidget* w) {
    return w->window() && w->window()->width() >= topics::kWide;
}

// The board chips, in a row that scrolls sideways.
SideScroll* chipRow(const QList<QWidget*>& chips) {
    auto* area = new SideScroll;
    area->setObjectName(QStringLiteral("feedBoards"));
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(kSide, 4, kSide, 0);
    lay->setSpacing(0);
    // The row gets a fixed height from its tallest chip plus 6, of which 4 are the top margin:
    // chips of 32 and 36 give 42.
    int h = 0;
    for (QWidget* chip : chips) {
        lay->addWidget(chip);
        h = std::max(h, chip->sizeHint().height());
    }
    lay->addStretch(1);
    area->setWidget(row);
    area->setFixedHeight(h + 6);
    return area;
}

// The search sheet's form: closes with the trimmed text.
class SearchSheet : public QWidget {
public:
    SearchSheet(const QString& q, QWidget* panel) : _panel(panel) {
        setObjectName(QStringLiteral("feedSearchSheet"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(4, 4, 4, 4);
        col->setSpacing(0);
        col->addWidget(ui::label(QStringLiteral("搜索帖子"), 19, 900, &C::ink, 1));
        col->addSpacing(14);
        _field = new Field({.text = q, .hint = QStringLiteral("输入关键词，比如：录屏、去广告")});
        _field->setObjectName(QStringLiteral("feedSearchField"));
        col->addWidget(_field);
        col->addSpacing(14);
        auto* go = new PillBtn({.label = QStringLiteral("搜索"),
                                .color = ColorRef::rgba(C::kBlue),
                                .textColor = ColorRef::rgba(0xFFFFFFFF),
                                .onTap = [this] { submit(); },
                                .height = 46});
        go->setObjectName(QStringLiteral("feedSearchGo"));
        col->addWidget(go);
        if (QLineEdit* line = _field->lineEdit()) {
            connect(line, &QLineEdit::returnPressed, this, [this] { submit(); });
            // Put off to the next turn of the event loop, when the sheet can be on screen; the
            // line edit as context cancels the call if it is deleted before.
            QTimer::singleShot(0, line, [line] { line->setFocus(); });
        }
    }

private:
    // Both the button and Enter end here. An emptied field still closes with a string, which
    // search() takes as a new, empty query and so ends the search.
    void submit() {
        if (_panel) closeSheet(_panel, _field->text().trimmed());
    }
    QPointer<QWidget> _panel;
    Field* _field = nullptr;
};

}  // namespace

// Builds the fixed sections once, top to bottom; later redraws only refill them. The signals are
// connected before open(), so nothing the state reports from there on is missed.
TopicFeed::TopicFeed(TopicFeedArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    setObjectName(QStringLiteral("topicFeed"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("feedScroll"));
    // The page's backdrop paints all of itself, so a scroll step moves what was painted and
    // paints only the strip that comes into view.
    _scroll->widget()->setAttribute(Qt::WA_OpaquePaintEvent);
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();
    // An embedded feed has no header. _state does not exist yet at this point, so buildHeader may
    // use it only inside callbacks.
    if (QWidget* header = buildHeader()) column->addWidget(header);

    _state = new TopicFeedState(_a.user, this);
    _filters = new QWidget;
    _filters->setObjectName(QStringLiteral("feedFilters"));
    boxLayout(_filters, 0);
    column->addWidget(_filters);
    _pinned = new QWidget;
    _pinned->setObjectName(QStringLiteral("feedPinned"));
    boxLayout(_pinned)->setContentsMargins(kSide, 4, kSide, 8);
    column->addWidget(_pinned);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("feedBody"));
    boxLayout(_body)->setContentsMargins(kSide, 8, kSide, 0);
    column->addWidget(_body);
    auto* gridBox = new QWidget;
    auto* gridLay = boxLayout(gridBox);
    gridLay->setContentsMargins(kSide, 8, kSide, 0);
    _grid = new MasonryView(kWideGap, kWideGap);
    _grid->setObjectName(QStringLiteral("feedGrid"));
    _grid->setColumnRule([this](int) { return wideWindow(this) ? 2 : 1; });
    _grid->setScrollArea(_scroll);
    // Card heights never grow with the width; learnt in idle time for every column width
    // the feed can have, a width change measures no card again.
    _grid->learnColumnWidths(kMinColumn, kMaxWidth - 2 * kSide);
    gridLay->addWidget(_grid);
    column->addWidget(gridBox);
    _end = new QWidget;
    _end->setObjectName(QStringLiteral("feedEnd"));
    boxLayout(_end)->setContentsMargins(kSide, 14, kSide, kEndSpace);
    column->addWidget(_end);
    column->addStretch(1);

    connect(_state, &TopicFeedState::changed, this, &TopicFeed::rebuild);
    connect(_state, &TopicFeedState::appended, this, &TopicFeed::appendCards);
    connect(_state, &TopicFeedState::toast, this, [this](const QString& text) { toast(this, text); });
    connect(&Api::I().me, &ObservableBase::changed, this, &TopicFeed::buildEnd);
    connect(_scroll, &PageScroll::moved, this, &TopicFeed::onScrolled);

    _f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    _f5->setContext(Qt::WindowShortcut);
    connect(_f5, &QShortcut::activated, this, [this] { refresh(); });

    _state->open();
}

TopicFeed::~TopicFeed() {
    // _state is a child object and is deleted later, by the base class, so it can still be closed
    // here.
    _state->close();
}

bool TopicFeed::isMain() const {
    return _state->isMain();
}

// Returns one of three headers: none when embedded, a back bar with refresh alone for the topics
// of one user, and otherwise the community bar with search and compose. Without a header no
// refresh look is built, which showRefreshing allows for.
QWidget* TopicFeed::buildHeader() {
    if (_a.embedded) return nullptr;
    auto* look = new QWidget;
    look->setFixedSize(24, 24);
    _refreshLook = new QStackedLayout(look);
    _refreshLook->addWidget(new LineIcon(kRefreshPaths, {}, &C::ink, 22, 2.2));
    _refreshLook->addWidget(new Spinner(20));
    _refresh = new IconBtn({.icon = look, .onTap = [this] { refresh(); }, .size = 42});
    _refresh->setObjectName(QStringLiteral("feedRefresh"));
    _refresh->setToolTip(QStringLiteral("刷新（F5）"));
    if (!_a.user.isEmpty()) {
        return new TopBar({.title = _a.title, .actions = {_refresh}, .back = true});
    }
    // This local button hides the method of the same name, so its lambda has to write
    // this->search().
    auto* search = new IconBtn({.icon = new Gi(QStringLiteral("search"), std::nullopt, 24),
                                .onTap = [this] { this->search(); },
                                .size = 42});
    search->setObjectName(QStringLiteral("feedSearch"));
    search->setToolTip(QStringLiteral("搜索帖子"));
    auto* penRow = new QWidget;
    auto* pen = new QHBoxLayout(penRow);
    pen->setContentsMargins(0, 0, 0, 0);
    pen->setSpacing(4);
    pen->addWidget(new Gi(QStringLiteral("pen"), QColor(Qt::white), 18, ColorRef::rgba(0xFF15171C)));
    auto* post = new PillBtn({.label = QStringLiteral("发帖"),
                              .color = ColorRef::rgba(C::kTeal),
                              .textColor = ColorRef::rgba(0xFF15171C),
                              .onTap = [this] { compose(false); },
                              .height = 42,
                              .icon = penRow});
    post->setObjectName(QStringLiteral("feedCompose"));
    return new TopBar(
        {.title = QStringLiteral("Brivane子社区"), .actions = {_refresh, search, post}, .back = false});
}

// The current board is handed to the compose sheet, except that the header's button drops
// "project": from that board it hands over an empty one, while the button of the empty notice
// passes it on. The callback makes the feed start over.
void TopicFeed::compose(bool fromEmpty) {
    const QString board = _state->board();
    QPointer<TopicFeed> self(this);
    composeSheet(this, !fromEmpty && board == u"project" ? QString() : board, [self] {
        if (self) self->_state->reset();
    });
}

// Opens the sheet filled with the current query and waits for it. Only a string counts as an
// answer; a sheet that closes with anything else leaves the query alone.
QCoro::Task<> TopicFeed::search() {
    QPointer<TopicFeed> self(this);
    const QString q = _state->query();
    // Awaited apart.
    QCoro::Task<QVariant> sheet =
        showSheet(this, [q](QWidget* panel) { return new SearchSheet(q, panel); }, {.compact = true});
    const QVariant text = co_await std::move(sheet);
    if (!self || text.typeId() != QMetaType::QString) co_return;
    _state->setQuery(text.toString());
}

// Shared by the button and F5. A call while the state is already refreshing returns at once and
// leaves the spinner alone.
QCoro::Task<> TopicFeed::refresh() {
    QPointer<TopicFeed> self(this);
    if (_state->refreshing()) co_return;
    showRefreshing(true);
    // Awaited apart.
    QCoro::Task<> refreshing = _state->pullRefresh();
    co_await std::move(refreshing);
    if (!self) co_return;
    showRefreshing(false);
}

void TopicFeed::showRefreshing(bool running) {
    if (_refreshLook) _refreshLook->setCurrentIndex(running ? 1 : 0);
}

// Redraws every section from the state. buildBody also refreshes the cards, and onScrolled comes
// last because the new content may leave too little to scroll.
void TopicFeed::rebuild() {
    buildFilters();
    buildPinned();
    buildBody();
    buildEnd();
    onScrolled();
}

void TopicFeed::buildFilters() {
    auto* lay = static_cast<QVBoxLayout*>(_filters->layout());
    _filters->setVisible(isMain());
    if (!isMain()) return;
    // Built again only when what it shows changed, so the tab bar's motion is not cut.
    const QString key = _state->query() + QLatin1Char('\n') + _state->board();
    if (_filters->property("builtFor").toString() == key && lay->count() > 0) {
        for (auto* tab : _filters->findChildren<TabLabel*>())
            tab->setCurrent(tab->property("tabKey").toString() == _state->tab());
        return;
    }
    _filters->setProperty("builtFor", key);
    ui::clearLayout(lay);
    QPointer<TopicFeed> self(this);
    if (_state->query().isEmpty()) {
        if (QWidget* members = activeMembersStrip()) lay->addWidget(members);
    } else {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("feedSearchRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(kSide, 4, kSide, 4);
        auto* said = ui::label(QStringLiteral("搜索「%1」的结果").arg(_state->query()), 14, 800, &C::ink, 1);
        said->setObjectName(QStringLiteral("feedSearchText"));
        line->addWidget(said, 1);
        auto* cancel = new TapArea([self] {
            if (self) self->_state->setQuery(QString());
        });
        cancel->setObjectName(QStringLiteral("feedSearchCancel"));
        auto* cancelLay = new QHBoxLayout(cancel);
        cancelLay->setContentsMargins(6, 4, 0, 4);
        cancelLay->addWidget(ui::label(QStringLiteral("取消搜索"), 13.5, 800,
                                       ColorRef::computed([] { return readableInk(C::blue(), C::bg); }), 1));
        line->addWidget(cancel);
        lay->addWidget(row);
    }
    QList<QWidget*> chips;
    const bool all = _state->board().isEmpty();
    auto* allChip = new PickChip({.label = QStringLiteral("全部"),
                                  .selected = all,
                                  .onTap =
                                      [self] {
                                          if (self) self->_state->setBoard(QString());
                                      },
                                  .icon = all ? new Gi(QStringLiteral("spark"), C::bg, 18, &C::bg)
                                              : new Gi(QStringLiteral("spark"), std::nullopt, 18),
                                  .color = &C::ink});
    allChip->setObjectName(QStringLiteral("boardChip"));
    chips.append(allChip);
    for (const Board& b : boards()) {
        const QString key = b.key;
        PickChip* chip = boardChip(b, _state->board() == b.key, [self, key] {
            if (self) self->_state->setBoard(key);
        });
        chip->setObjectName(QStringLiteral("boardChip"));
        chips.append(chip);
    }
    lay->addWidget(chipRow(chips));
    auto* tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("feedTabs"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(kSide - 4, 2, kSide, 0);
    tabRow->setSpacing(14);
    for (const FeedTab& t : kFeedTabs) {
        const QString key = QString::fromLatin1(t.key);
        auto* tab = new TabLabel(QString::fromUtf8(t.label), _state->tab() == key, [self, key] {
            if (self) self->_state->setTab(key);
        });
        tab->setObjectName(QStringLiteral("feedTab"));
        tab->setProperty("tabKey", key);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    lay->addWidget(tabs);
}

void TopicFeed::buildPinned() {
    auto* lay = static_cast<QVBoxLayout*>(_pinned->layout());
    ui::clearLayout(lay);
    const bool strip = _state->loaded() && _state->showsPinnedStrip();
    _pinned->setVisible(strip);
    if (!strip) return;
    QPointer<TopicFeed> self(this);
    for (const QJsonObject& t : _state->pinned()) {
        const qint64 id = topics::idOf(t).value_or(-1);
        auto* row = new TapArea([self, id] {
            if (self) self->_state->promote(id);
        });
        row->setObjectName(QStringLiteral("pinnedRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new Tag({.text = QStringLiteral("顶"),
                                 .bg = ColorRef::rgba(kPinRed),
                                 .fg = ColorRef::rgba(0xFF15171C)}),
                        0, Qt::AlignVCenter);
        auto* title = ui::label(json::str(t, QStringLiteral("title")), 14, 800, &C::ink, 1);
        title->setObjectName(QStringLiteral("pinnedTitle"));
        line->addWidget(title, 1, Qt::AlignVCenter);
        line->addWidget(ui::label(QStringLiteral("%1 回复").arg(
                                      json::truncToInt(json::num(t, QStringLiteral("comments")))),
                                  12, 600, &C::ink3, 1),
                        0, Qt::AlignVCenter);
        auto* box = new Brutal({.child = row,
                                .color = &C::paper,
                                .radius = 12,
                                .depth = 0,
                                .border = 1.5,
                                .padding = QMarginsF(10, 7, 12, 7)});
        lay->addWidget(box);
        lay->addSpacing(6);
    }
}

// Chooses between placeholders while loading, a notice when there is nothing to show, and the
// grid. _body and the grid's box are never shown together, so each branch sets both.
void TopicFeed::buildBody() {
    auto* lay = static_cast<QVBoxLayout*>(_body->layout());
    ui::clearLayout(lay);
    const QList<QJsonObject> shown = _state->shown();
    // The cards are left as they are, only hidden, so if the same topics come back their cards are
    // used again.
    if (!_state->loaded()) {
        _body->show();
        _grid->parentWidget()->hide();
        for (int i = 0; i < 4; ++i) {
            if (i > 0) lay->addSpacing(12);
            lay->addWidget(new Skel({.height = 150, .radius = 16}));
        }
        return;
    }
    if (shown.isEmpty()) {
        _body->show();
        _grid->parentWidget()->hide();
        QString text;
        if (_state->error())
            text = *_state->error();
        else if (!_state->query().isEmpty())
            text = QStringLiteral("没有找到相关帖子，换个词试试");
        else
            text = QStringLiteral("这里还没有帖子，来发第一帖吧");
        QWidget* button = nullptr;
        if (isMain() && _state->query().isEmpty()) {
            QPointer<TopicFeed> self(this);
            button = new PillBtn({.label = QStringLiteral("发个帖子"),
                                  .color = ColorRef::rgba(kYellow),
                                  .textColor = ColorRef::rgba(0xFF15171C),
                                  .onTap =
                                      [self] {
                                          if (self) self->compose(true);
                                      },
                                  .height = 42});
            button->setObjectName(QStringLiteral("feedEmptyCompose"));
        }
        auto* empty = new Empty({.text = text, .button = button});
        empty->setObjectName(QStringLiteral("feedEmpty"));
        lay->addWidget(empty);
        // Run with an empty list, this takes the cards of the former content out of the grid and
        // deletes them.
        buildCards();
        return;
    }
    _body->hide();
    _grid->parentWidget()->show();
    buildCards();
}

// Returns the card for a topic, the kept one if its id is known. Such a card gets the new data
// through setTopic, which keeps its view tracking going for the same id; a new widget would start
// it over.
FadeSlide* TopicFeed::itemFor(const QJsonObject& topic, int index) {
    const qint64 id = topics::idOf(topic).value_or(-1);
    if (FadeSlide* kept = _cards.value(id)) {
        static_cast<TopicCard*>(kept->child())->setTopic(topic);
        return kept;
    }
    QPointer<TopicFeed> self(this);
    auto* card = new TopicCard({.topic = topic,
                                .onRemoved =
                                    [self, id] {
                                        if (self) self->_state->remove(id);
                                    },
                                .onChanged =
                                    [self] {
                                        if (self) self->_state->reset();
                                    },
                                .wide = wideWindow(this)});
    // Changes made in the card go back into the state, so the next rebuild hands the card the same
    // data and not an older copy.
    connect(card, &TopicCard::topicChanged, this, [this](const QJsonObject& t) { _state->patch(t); });
    auto* item = new FadeSlide(index % 20, card);
    // A topic without an id gets -1 and is not kept, or all such topics would share one card.
    if (id > 0) _cards.insert(id, item);
    return item;
}

// The ids on show in order, with -1 for a topic without one; empty until loaded. buildCards and
// appendCards compare it with _order, the ids the grid was last filled with.
QList<qint64> TopicFeed::shownOrder() const {
    QList<qint64> order;
    if (!_state->loaded()) return order;
    for (const QJsonObject& t : _state->shown()) order.append(topics::idOf(t).value_or(-1));
    return order;
}

// Brings the grid in line with the state and reuses what it can. If [5, 3, 9] becomes [5, 9, 3],
// the three kept cards are taken out and put back in the new order; if 3 is gone, its card is
// deleted and the other two return.
void TopicFeed::buildCards() {
    const QList<QJsonObject> shown = _state->loaded() ? _state->shown() : QList<QJsonObject>();
    const QList<qint64> order = shownOrder();
    // With the same ids in the same order the grid needs no change, and itemFor only passes new
    // data to the cards in it. An id of -1 rules this out, as itemFor would make a new card that
    // this branch does not put into the grid.
    if (order == _order && !order.contains(-1)) {
        for (int i = 0; i < shown.size(); ++i) itemFor(shown.at(i), i);
        return;
    }
    _order = order;
    const QList<QWidget*> old = _grid->takeAll();
    QList<QWidget*> items;
    QSet<QWidget*> kept;
    for (int i = 0; i < shown.size(); ++i) {
        FadeSlide* item = itemFor(shown.at(i), i);
        items.append(item);
        kept.insert(item);
    }
    // deleteLater, because this may run inside a callback of the very card that goes, such as
    // onRemoved.
    for (QWidget* w : old)
        if (!kept.contains(w)) w->deleteLater();
    // Entries of cards about to be deleted have to go from the map, or itemFor would hand out a
    // dead widget for that id later.
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!it.value() || !kept.contains(it.value()))
            it = _cards.erase(it);
        else
            ++it;
    }
    _grid->append(items);
}

// The argument is the index in items() of the first new topic. With _order [1, 2], from = 2 and
// items 1, 2, 3 the grown order is [1, 2, 3]; if that is also what the state shows, only card 3 is
// added and the others stay untouched.
void TopicFeed::appendCards(int from) {
    const QList<QJsonObject>& items = _state->items();
    QList<qint64> grown = _order;
    for (int i = from; i < items.size(); ++i) grown.append(topics::idOf(items.at(i)).value_or(-1));
    if (grown != shownOrder() || grown.contains(-1)) {
        // A short first page had the pinned topics in front: now they go to the strip.
        buildPinned();
        buildCards();
    } else {
        QList<QWidget*> added;
        for (int i = from; i < items.size(); ++i) added.append(itemFor(items.at(i), i));
        // Has to match the grid, or the next buildCards would take it all apart for no change.
        _order = grown;
        _grid->append(added);
    }
    buildEnd();
    onScrolled();
}

void TopicFeed::buildEnd() {
    auto* lay = static_cast<QVBoxLayout*>(_end->layout());
    ui::clearLayout(lay);
    // clearLayout has just removed the label, so the old pointer must not reach endText, and the
    // guest branch below returns without a new one.
    _endLine = nullptr;
    const bool any = _state->loaded() && !_state->shown().isEmpty();
    if (!Api::I().me.value()) {
        if (any) {
            auto* guest = new GuestMore(kGuestLimit);
            lay->addWidget(guest);
        }
        return;
    }
    // A signed-in user has the label even before the last page is in, only without text; an empty
    // feed leaves it blank too.
    const bool end = any && _state->ended();
    _endLine = ui::label(end ? QStringLiteral("— 到底啦 —") : QString(), 12.5, 700, &C::ink3, 1);
    _endLine->setObjectName(QStringLiteral("feedEndLine"));
    _endLine->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lay->addWidget(_endLine);
}

QString TopicFeed::endText() const {
    return _endLine ? _endLine->text() : QString();
}

// Goes through the grid and not the map, so the order is the grid's and cards without an id are
// included. itemFor puts nothing but a TopicCard into a FadeSlide, which the static cast relies
// on.
QList<TopicCard*> TopicFeed::cards() const {
    QList<TopicCard*> out;
    for (int i = 0; i < _grid->count(); ++i)
        if (auto* fade = qobject_cast<FadeSlide*>(_grid->item(i)))
            out.append(static_cast<TopicCard*>(fade->child()));
    return out;
}

void TopicFeed::onScrolled() {
    // Parts added by a rebuild are placed on a later turn; only the latest check runs.
    const int turn = ++_moreCheckTurn;
    QTimer::singleShot(0, this, [this, turn] {
        if (turn == _moreCheckTurn) checkMore();
    });
}

void TopicFeed::checkMore() {
    // A hidden feed asks for nothing more; showEvent calls onScrolled again when it comes back.
    if (!_state->loaded() || !isVisible()) return;
    // Also when nothing scrolls yet: a short first page asks for the next one at once.
    if (_scroll->remaining() < topics::kMoreDistance) _state->more();
}

// Runs on every resize and show, but does work only when the width class changes. New cards get
// the right style in itemFor, so only those already in the grid are told here.
void TopicFeed::applyWidth() {
    const int cls = wideWindow(this) ? 1 : 0;
    if (cls == _wideClass) return;
    _wideClass = cls;
    _grid->setSpacing(cls ? kWideGap : 0, cls ? kWideGap : kNarrowGap);
    for (TopicCard* card : cards()) card->setWide(cls == 1);
}

void TopicFeed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void TopicFeed::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// The window's width may have changed while the feed was hidden, and checkMore did nothing in that
// time, so both are caught up here.
void TopicFeed::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyWidth();
    onScrolled();
}

// ---------------------------------------------------------------- GuestMore

GuestMore::GuestMore(int limit, QWidget* parent) : QWidget(parent) {
    // The invitation a signed-out user sees below the topics; the limit is used only in the
    // headline.
    setObjectName(QStringLiteral("guestMore"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 16, 18, 18);
    col->setSpacing(6);
    col->addWidget(new CatStill(90, CatMood::happy), 0, Qt::AlignHCenter);
    // Derived from the same fill that paintEvent draws behind the text, so the two have to be
    // changed together.
    const ColorRef ink = ColorRef::computed([] { return C::fgOn(C::blueSoft); });
    auto* head = ui::label(QStringLiteral("没登录只能看前 %1 条").arg(limit), 17, 900, ink, 1);
    head->setObjectName(QStringLiteral("guestHead"));
    head->setAlignment(Qt::AlignHCenter);
    col->addWidget(head);
    auto* text = ui::label(QStringLiteral("登录后看全部帖子，还能发帖、点赞、评论，和大家一起玩开源。"), 13.5,
                           500, ink, 0);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    col->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    QPointer<GuestMore> self(this);
    auto* login = new PillBtn({.label = QStringLiteral("登录看全部"),
                               .color = ColorRef::rgba(kYellow),
                               .textColor = ColorRef::rgba(0xFF15171C),
                               .onTap =
                                   [self] {
                                       if (self) showLoginSheet(self, QStringLiteral("看全部内容"));
                                   },
                               .height = 44});
    login->setObjectName(QStringLiteral("guestLogin"));
    auto* reg = new PillBtn({.label = QStringLiteral("注册"),
                             .color = ColorRef::rgba(0xFFFFFDF7),
                             .textColor = ColorRef::rgba(0xFF15171C),
                             .onTap =
                                 [self] {
                                     if (self) ui::pushPage(self, new RegisterPage);
                                 },
                             .height = 44});
    reg->setObjectName(QStringLiteral("guestRegister"));
    row->addWidget(login, 1);
    row->addWidget(reg, 1);
    col->addLayout(row);
}

void GuestMore::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintFramed(p, QRectF(rect()), 18, 2, C::blueSoft, C::line);
}
