/*
 * Lists the entries of one stored preference, newest state first read from storage and then drawn:
 * build() fetches the list again on each call, and the page keeps only the search text and
 * pointers to its widgets. Typing, deleting and clearing all end in build(), which replaces the
 * top bar and the rows. Deleting and clearing change the preference before that call, since the
 * redraw shows what is stored. The store key given to the constructor decides which list the page
 * works on.
 */
#include "account/local_list.h"

#include "account/local_list_logic.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/api_json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 860;
constexpr int kSide = 16;
constexpr int kBottom = 60;

const QStringList kSearch = {QStringLiteral("M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 1 0 0-13z"),
                             QStringLiteral("M20 20l-4.8-4.8")};
const QStringList kBin = {QStringLiteral("M4.5 6.5h15"), QStringLiteral("M9.5 6.5V4.5h5v2"),
                          QStringLiteral("M6.5 6.5l1 13h9l1-13"),
                          QStringLiteral("M10.5 10.5v5.5M13.5 10.5v5.5")};

}  // namespace

LocalListPage::LocalListPage(QString title, QString storeKey, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _storeKey(std::move(storeKey)) {
    setObjectName(QStringLiteral("localListPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("localListScroll"));
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();
    // A holder of its own lets build() replace the top bar without disturbing the search field
    // below it.
    auto* bar = new QWidget;
    _bar = new QVBoxLayout(bar);
    _bar->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);

    auto* icon = new LineIcon(kSearch, {}, &C::ink3, 18, 2.2);
    icon->setFixedSize(18, 18);
    // Made once and left out of build(), so the text and cursor survive the rebuild that each
    // change of the search causes.
    _field = new Field({.hint = QStringLiteral("搜索记录"), .leading = icon});
    _field->setObjectName(QStringLiteral("localListSearch"));
    connect(_field, &Field::textChanged, this, [this](const QString& text) {
        const QString trimmed = text.trimmed();
        // Blanks at the ends do not change the search: going from "cat" to "cat " leaves "cat" and
        // skips the rebuild.
        if (trimmed == _search) return;
        _search = trimmed;
        build();
    });
    auto* search = new QWidget;
    auto* searchLay = new QVBoxLayout(search);
    searchLay->setContentsMargins(kSide, 4, kSide, 0);
    searchLay->addWidget(_field);
    column->addWidget(search);

    auto* list = new QWidget;
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(kSide, 8, kSide, kBottom);
    _list->setSpacing(12);
    column->addWidget(list);
    column->addStretch(1);
    // Needs the scroll area and both layouts, so it comes after them.
    build();
}

void LocalListPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void LocalListPage::build() {
    // Filtered from the stored list every time, so widening the search brings hidden entries back.
    const QList<QJsonObject> shown = locallist::matching(Api::I().localList(_storeKey), _search);
    // Taken before the rows are cleared, because a shorter page can move the scroll position.
    const int offset = _scroll->offset();

    ui::clearLayout(_bar);
    // The button went with the old bar. The pointer stays null when no entry is shown, so users of
    // _clear must allow for that.
    _clear = nullptr;
    QList<QWidget*> actions;
    // Depends on the matches, not on the stored list: a search that finds nothing hides the button
    // even if entries are stored.
    if (!shown.isEmpty()) {
        auto* word = ui::label(QStringLiteral("清空"), 13, 900, &C::ink, 1);
        word->setAlignment(Qt::AlignCenter);
        _clear = new IconBtn({.icon = word, .onTap = [this] { clear(); }, .size = 42});
        _clear->setObjectName(QStringLiteral("localListClear"));
        actions << _clear;
    }
    // Built anew because its actions are handed over when it is made, and the clear button comes
    // and goes.
    _topBar = new TopBar({.title = _title, .actions = actions, .back = true});
    _bar->addWidget(_topBar);

    ui::clearLayout(_list);
    _entries.clear();
    if (shown.isEmpty()) {
        // The first text is for a list with nothing in it, the second for a search without a
        // match.
        auto* empty = new Empty({.text = _search.isEmpty() ? QStringLiteral("这里还是空的，去发现页逛逛吧")
                                                           : QStringLiteral("没有匹配记录")});
        empty->setObjectName(QStringLiteral("localListEmpty"));
        _list->addWidget(empty);
        return;
    }
    for (const QJsonObject& item : shown) {
        QWidget* w = entry(item);
        // Kept in the order of the rows, so an index in _entries is also the position on the page.
        _entries << w;
        _list->addWidget(w);
    }
    // After a deletion the reader stays near the same place; the empty branch has returned by now.
    _scroll->verticalScrollBar()->setValue(offset);
}

QWidget* LocalListPage::entry(const QJsonObject& item) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("localListEntry"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(2, 0, 0, 0);
    auto* time = ui::label(locallist::visitTime(item), 12, 700, &C::ink3, 1);
    time->setObjectName(QStringLiteral("localListTime"));
    line->addWidget(time, 1, Qt::AlignVCenter);
    // Held as the JSON value it is stored as, not turned into text, and captured by value so the
    // callback does not rely on the item.
    const QJsonValue id = item.value(QLatin1String("id"));
    auto* bin = new IconBtn(
        {.icon = new LineIcon(kBin, {}, &C::ink2, 18, 2), .onTap = [this, id] { remove(id); }, .size = 32});
    bin->setObjectName(QStringLiteral("localListDelete"));
    bin->setToolTip(QStringLiteral("删除这条记录"));
    line->addWidget(bin, 0, Qt::AlignVCenter);
    col->addLayout(line);
    col->addWidget(new AppRow(locallist::rowApp(item), std::nullopt, QString(), false));
    return box;
}

// The whole list goes, the entries the search hides included.
void LocalListPage::clear() {
    // Drops the preference itself instead of writing an empty array.
    Api::I().prefs().remove(_storeKey);
    build();
}

// Read again: the list may have changed since the page was built.
void LocalListPage::remove(const QJsonValue& id) {
    // The id is used up before build() runs. It can refer to the value inside the delete button's
    // callback, and build() replaces the row that holds it.
    const QJsonArray rest = locallist::without(Api::I().localList(_storeKey), id);
    // The encoder's bytes are read as UTF-8 and stored as one text, replacing the whole list.
    Api::I().prefs().setString(_storeKey, QString::fromUtf8(apijson::encode(rest)));
    build();
}

// The page has no parent, so the caller must place it or delete it.
QWidget* makeHistoryPage() {
    auto* page = new LocalListPage(QStringLiteral("浏览历史"), QString(prefkeys::seen));
    // Replaces the name "localListPage" set by the constructor, so a search by that name does not
    // find this page.
    page->setObjectName(QStringLiteral("historyPage"));
    return page;
}
