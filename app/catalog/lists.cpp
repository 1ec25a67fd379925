// AppListPage and CategoriesPage.
#include "catalog/lists.h"

#include "catalog/cards.h"
#include "catalog/lists_logic.h"
#include "catalog/lists_state.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/cell_grid.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

// Builds the pages that list apps and that show the categories as tiles, and opens them on the
// navigator. The list page owns no data: it hands its title and query to an AppListState, and the
// state's changed signal redraws chips, body and footer from what the state holds. Rows become
// widgets in portions, _built recording which of them have one, and only when all have does the
// distance to the end decide whether the state is asked for more. The category page keeps the last
// answer in _value and rebuilds its tiles when a newer one arrives or the width crosses
// lists::kMedium. Tapping a tile opens a list page for that category.
constexpr int kMaxWidth = 1240;
constexpr int kSide = 16;
constexpr int kChipRow = 52;
constexpr int kFooterBottom = 60;
// With 40 rows of which 10 are built at once, the other 30 take five turns of the event loop.
constexpr int kRowsPerTurn = 6;
const QString kCategoriesPath = QStringLiteral("/categories");
constexpr auto kCategoriesMaxAge = 3600s;

// Back button and a large title: the head of both pages.
QWidget* pageHead(const QString& title) {
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new BackBtn, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* label = ui::label(title, 22, 900, &C::ink, 1);
    label->setObjectName(QStringLiteral("pageTitle"));
    // The title takes the width the back button leaves.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(label, 1, Qt::AlignVCenter);
    return head;
}

}  // namespace

// ----------------------------------------------------------------------------- AppListPage

AppListPage::AppListPage(QString title, QueryPairs query, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appListPage"));
    // The page paints all of itself: while it slides in, what lies under it is not drawn
    // again for every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("appListScroll"));
    outer->addWidget(_scroll);

    QVBoxLayout* column = _scroll->column();
    column->setContentsMargins(kSide, 10, kSide, 0);
    column->addWidget(pageHead(title));
    _state = new AppListState(title, std::move(query), this);
    // The query has been moved into the state by now, so the state is asked. A ranking gets no
    // sort chips: its order comes from the "rank" value.
    if (!_state->isRank()) {
        auto* chipRow = new QWidget;
        chipRow->setObjectName(QStringLiteral("sortChips"));
        chipRow->setFixedHeight(kChipRow);
        auto* row = new QHBoxLayout(chipRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (const lists::SortChip& c : lists::kSortChips) {
            const QString key = QString::fromLatin1(c.key);
            // The key is captured by value because the tap comes long after this loop has ended.
            auto* chip = new PickChip({.label = QString::fromUtf8(c.label),
                                       .selected = false,
                                       .onTap = [this, key] { _state->setSort(key); },
                                       .color = &C::ink});
            // The chip with an empty key would leave the object name without an ending, so it
            // becomes "sortChip_new".
            chip->setObjectName(QStringLiteral("sortChip_") + (key.isEmpty() ? QStringLiteral("new") : key));
            // Appended in the order of lists::kSortChips, since buildChips() pairs the two by
            // index.
            _chips.append(chip);
            row->addWidget(chip, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        column->addWidget(chipRow);
    } else {
        column->addSpacing(12);
    }
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("appListBody"));
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    _bodyColumn->setSpacing(0);
    column->addWidget(_body);
    _footer = new QWidget;
    _footer->setObjectName(QStringLiteral("appListFooter"));
    auto* footerColumn = new QVBoxLayout(_footer);
    footerColumn->setContentsMargins(0, 20, 0, kFooterBottom);
    column->addWidget(_footer);
    // Takes the height left over, so a short list stays at the top.
    column->addStretch(1);

    _state->setOffsetSource([this] { return double(_scroll->offset()); });
    // The body goes before checkEnd() because the check compares the built rows with the state's
    // row count.
    connect(_state, &AppListState::changed, this, [this] {
        buildChips();
        buildBody();
        buildFooter();
        checkEnd();
    });
    connect(_state, &AppListState::toTop, _scroll, &PageScroll::toTop);
    connect(_state, &AppListState::failed, this, [this](const QString& text) { toast(this, text); });
    connect(_scroll, &PageScroll::moved, this, &AppListPage::checkEnd);
    buildChips();
    // Opened after the connections are made, so that a signal sent while opening is not lost.
    _state->open();
    buildBody();
    buildFooter();
}

AppListPage::~AppListPage() {
    // Closed here, while _scroll still exists: the state is a child object and outlives this body,
    // and its offset source reads _scroll.
    _state->close();
}

QList<QWidget*> AppListPage::rowWidgets() const {
    return _rowWidgets;
}

void AppListPage::paintEvent(QPaintEvent*) {
    // WA_OpaquePaintEvent promises that every pixel is painted here; without this fill, old
    // content would show through between the rows.
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void AppListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rows wait for the page's real width: built at the default width they would all be
    // built again in the other shape.
    if (!_sized) {
        // Set before the call, as buildBody() returns at once while it is false.
        _sized = true;
        buildBody();
        return;
    }
    // Placeholders and the empty text do not depend on the number of columns.
    if (_built.isEmpty()) return;
    const int columns = this->columns();
    // Going between one column and a grid changes the cell height and the one-line names, which
    // are fixed when rows are built, so the rows are made anew. Another column count within the
    // grid only needs a new plan for the same cells.
    if ((columns > 1) != _grid)
        buildBody();
    else if (_cells && _cells->plan().columns != columns) {
        CellGrid::Plan plan = _cells->plan();
        plan.columns = columns;
        _cells->setPlan(plan);
    }
}

void AppListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkEnd();
}

int AppListPage::columns() const {
    return lists::listColumns(width(), width() - 2 * kSide);
}

void AppListPage::buildChips() {
    // In a ranking _chips is empty and the loop does nothing.
    for (int i = 0; i < _chips.size(); ++i) {
        const bool current = QString::fromLatin1(lists::kSortChips[i].key) == _state->sort();
        _chips[i]->setSelected(current);
        // The chosen chip reads in the page colour on ink, in both modes.
        if (current) _chips[i]->labelWidget()->setColor(&C::bg);
    }
}

// Forgets the row pointers together with the widgets. A buildMore() still queued finds _cells
// null, or the rows of a later build, and never reaches into the old grid.
void AppListPage::clearBody() {
    ui::clearLayout(_bodyColumn);
    _cells = nullptr;
    _rowsBox = nullptr;
    _built.clear();
    _rowWidgets.clear();
}

void AppListPage::buildBody() {
    // Until the first resize event the body stays empty, whatever the state reports; that event
    // then builds it from the rows of the moment.
    if (!_sized) return;
    const QList<QJsonObject> rows = _state->rows();
    const int columns = this->columns();
    const bool grid = columns > 1;
    // The "+" makes a change of fullSummary() alone count as another mode, so rows built with the
    // other summary are not kept.
    const QString mode = _state->rowMode() + (_state->fullSummary() ? QStringLiteral("+") : QString());
    if (rows.isEmpty()) {
        // This also sets _cells to null, so the first rows to arrive fail the test for growth
        // below and get a new grid.
        clearBody();
        if (_state->loading()) {
            for (int i = 0; i < 6; ++i) {
                if (i > 0) _bodyColumn->addSpacing(lists::kGap);
                _bodyColumn->addWidget(new Skel({.height = 84, .radius = 18}));
            }
        } else {
            auto* empty = new Empty({.text = _state->failure().value_or(QStringLiteral("这里还没有内容"))});
            empty->setObjectName(QStringLiteral("appListEmpty"));
            _bodyColumn->addWidget(empty);
        }
        return;
    }
    // Rows that only grew keep their widgets; anything else is built again.
    const bool extends = _cells && grid == _grid && _cells->plan().columns == columns && mode == _builtMode &&
                         rows.size() >= _built.size() &&
                         std::equal(_built.begin(), _built.end(), rows.begin());
    // The size is tested before std::equal, which would otherwise read past the end of a list that
    // has shrunk. Entries are compared by content, so one changed field in a built row rebuilds
    // the list.
    if (!extends) {
        clearBody();
        _grid = grid;
        _builtMode = mode;
        _rowsBox = new QWidget;
        _rowsBox->setObjectName(QStringLiteral("appListRows"));
        _cells = new CellGrid({.columns = columns,
                               .hGap = lists::kGap,
                               .vGap = lists::kGap,
                               .cellHeight = grid ? lists::kGridCell : 0},
                              _rowsBox);
        _bodyColumn->addWidget(_rowsBox);
    }
    // What the view shows now is built at once; the rows below it follow a few per turn of
    // the event loop, so a list opens without building every row first.
    const int cell = grid ? lists::kGridCell + lists::kGap : averageRowHeight();
    const int reach = _scroll->offset() + _scroll->viewport()->height();
    // Rounds up to whole rows and adds one to spare. At offset 0 with a view 800 high and cells of
    // 96, (800 + 95) / 96 gives 9, plus one is 10 rows; in a grid that is multiplied by the
    // columns.
    const qsizetype now = qsizetype((reach + cell - 1) / std::max(1, cell) + 1) * columns;
    addRows(rows, std::max<qsizetype>(now, _built.size()));
    // The page is the timer's context, so the call is dropped if the page is destroyed first.
    if (_built.size() < rows.size()) QTimer::singleShot(0, this, &AppListPage::buildMore);
}

int AppListPage::averageRowHeight() const {
    if (_rowWidgets.isEmpty()) return 96;
    int total = 0;
    // A row not laid out yet has no height and counts as 96. Heights of 100, 0 and 80 give (100 +
    // 96 + 80) / 3 = 92, plus the gap.
    for (QWidget* w : _rowWidgets) total += w->height() > 0 ? w->height() : 96;
    return total / int(_rowWidgets.size()) + lists::kGap;
}

// `upTo` is the total to reach, not the number to add: with 12 rows built, 18 adds positions 12 to
// 17. A total at or below what is built adds nothing, and one beyond the list stops at its end.
void AppListPage::addRows(const QList<QJsonObject>& rows, qsizetype upTo) {
    const bool rank = _state->isRank();
    for (qsizetype i = _built.size(); i < std::min(upTo, rows.size()); ++i) {
        // In a ranking the row gets its position counted from 0; other lists pass none.
        auto* row = new AppRow(rows.at(i), rank ? std::optional<int>(int(i)) : std::nullopt,
                               _state->rowMode(), _state->fullSummary());
        row->setNameOneLine(_grid);
        // The number starts again every 6 items in a grid and every 20 in a column, so it stays
        // small however long the list grows: item 25 gets 1 or 5.
        auto* item = new FadeSlide(int(i % (_grid ? 6 : 20)), row);
        _cells->addWidget(item);
        // _rowWidgets and _built grow together, so the same index means the same row in both.
        _rowWidgets.append(row);
        _built.append(rows.at(i));
    }
}

void AppListPage::buildMore() {
    const QList<QJsonObject> rows = _state->rows();
    // A rebuild since then has its own plan.
    if (!_cells || rows.size() <= _built.size() || !std::equal(_built.begin(), _built.end(), rows.begin()))
        return;
    // Starts from what is built now, so two queued turns never add the same row twice.
    addRows(rows, _built.size() + kRowsPerTurn);
    if (_built.size() < rows.size())
        QTimer::singleShot(0, this, &AppListPage::buildMore);
    else
        checkEnd();
}

void AppListPage::buildFooter() {
    ui::clearLayout(_footer->layout());
    // The cast holds because the constructor gave the footer a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(_footer->layout());
    // Without rows the body already shows the placeholders or the empty text.
    if (_state->rowCount() == 0) {
        _footer->hide();
        return;
    }
    _footer->show();
    if (!_state->done()) {
        auto* spinner = new Spinner(22);
        spinner->setObjectName(QStringLiteral("appListSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        auto* end = ui::label(QStringLiteral("— 到底啦 —"), 12.5, 700, &C::ink3, 1);
        end->setObjectName(QStringLiteral("appListEnd"));
        end->setAlignment(Qt::AlignHCenter);
        column->addWidget(end);
    }
}

// Runs once the layout has settled: a first page shorter than the view asks for more
// without waiting for a scroll that cannot happen.
void AppListPage::checkEnd() {
    // Many scroll steps within one turn lead to a single check.
    if (_checkQueued) return;
    _checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        _checkQueued = false;
        // Rows still to be built would make the end look nearer than it is, and so does a
        // page that is not laid out while a page above hides it: it checks again when shown.
        if (_built.size() < _state->rowCount() || !isVisible()) return;
        if (_state->rowCount() > 0 && _scroll->remaining() < lists::kMoreDistance) _state->more();
    });
}

// ----------------------------------------------------------------------------- CategoriesPage

CategoriesPage::CategoriesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("categoriesPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll;
    _scroll->setObjectName(QStringLiteral("categoriesScroll"));
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();
    column->setContentsMargins(kSide, 10, kSide, 0);
    column->addWidget(pageHead(QStringLiteral("全部分类")));
    _content = new QWidget;
    _content->setLayout(new QVBoxLayout);
    _content->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_content);
    column->addSpacing(60);
    column->addStretch(1);
    build();
    watch();
}

CategoriesPage::~CategoriesPage() {
    // Outdates the running watch().
    ++_watch;
}

QList<QWidget*> CategoriesPage::tiles(const QString& block) const {
    return _tiles.value(block);
}

void CategoriesPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void CategoriesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width matters to the tiles only through this limit: categoryColumns() gives 3 or 4
    // columns from kMedium up and 2 or 3 below it.
    if ((width() >= lists::kMedium) == _medium) return;
    build();
    // As every build does: the cache answers at once.
    watch();
}

QCoro::Task<> CategoriesPage::watch() {
    QPointer self(this);
    // Each call outdates the one before. If the constructor's watch has number 1 and a resize
    // starts number 2, the first finds 1 != 2 when it next wakes and ends without touching the
    // page.
    const int mine = ++_watch;
    try {
        auto stream = Api::I().watch(kCategoriesPath, kCategoriesMaxAge);
        auto it = co_await stream.begin();
        // The page can go away during either wait, so `self` is tested first; reading _watch
        // through a deleted page would be invalid.
        while (self && mine == _watch && it != stream.end()) {
            // An answer that is not an object is passed over, and the tiles of the last good one
            // stay.
            if ((*it).isObject()) {
                _value = (*it).toObject();
                build();
            }
            co_await ++it;
        }
    } catch (const std::exception&) {
        // Without any copy the spinner stays.
    }
}

void CategoriesPage::build() {
    auto* column = static_cast<QVBoxLayout*>(_content->layout());
    ui::clearLayout(column);
    _tiles.clear();
    // Noted before the early return, so resizeEvent() compares with the width of the last build
    // even when only the spinner was shown.
    _medium = width() >= lists::kMedium;
    if (!_value) {
        column->addSpacing(40);
        auto* spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("categoriesSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    const int width = this->width();
    for (const lists::CategoryBlock& block : lists::kCategoryBlocks) {
        const QString key = QString::fromLatin1(block.key);
        const QList<QJsonObject> records = lists::categoryRecords(_value->value(key));
        // A block that is missing or has no usable records gets no heading either, and tiles()
        // returns an empty list for it.
        if (records.isEmpty()) continue;
        column->addSpacing(8);
        column->addWidget(new SecHead({.title = QString::fromUtf8(block.head)}));
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("categoryBlock_") + key);
        auto* grid = new CellGrid({.columns = lists::categoryColumns(block.os, width),
                                   .hGap = 10,
                                   .vGap = block.os ? 10 : 14,
                                   .ratio = block.os ? 2.7 : 1.28},
                                  box);
        const QString tax = QString::fromLatin1(block.tax);
        // The reference stays valid because nothing else is inserted into _tiles while this block
        // is filled.
        QList<QWidget*>& tiles = _tiles[key];
        for (int i = 0; i < records.size(); ++i) {
            const QJsonObject record = records.at(i);
            auto onTap = [this, record, tax] {
                // The name is more than a heading: lists::localList() looks for the title, in
                // lower case, among an app's "cats" or "os", so a record named "Music" finds apps
                // that list "music". The slug serves the path sent to the backend.
                openAppList(this, json::str(record, QStringLiteral("name")),
                            {{QStringLiteral("tax"), tax},
                             {QStringLiteral("term"), json::str(record, QStringLiteral("slug"))}});
            };
            // The cast gives both branches a common type, which the conditional operator needs.
            QWidget* tile = block.os ? static_cast<QWidget*>(new OsTile(record, onTap))
                                     : new FolderTile(record, i, onTap, tax);
            grid->addWidget(tile);
            tiles.append(tile);
        }
        column->addWidget(box);
    }
}

// ----------------------------------------------------------------------------- openers

QCoro::Task<> openAppList(QWidget* context, QString title, QueryPairs query) {
    // Both arguments are taken by value, so the coroutine owns them and may move them on.
    auto* page = new AppListPage(std::move(title), std::move(query));
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, page);
    // QCoro tasks start at once, so the page is pushed even when the caller drops the task, as the
    // category tiles do.
    co_await std::move(pushed);
}

QCoro::Task<> openCategories(QWidget* context) {
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, new CategoriesPage);
    co_await std::move(pushed);
}
