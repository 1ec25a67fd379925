/*
 * Shows records as cards built in chunks, and runs actions on single rows against the server.
 * setItems() stores the records and buildList() draws the ring, the absent text, the empty state
 * or the first cards; scroll bar signals then add chunks until _shown reaches the record count. An
 * action goes through settle() to post(), and its success takes the record out of _items and
 * rebuilds the list. RowHold marks a record's id in the page's _flights while it lives. Coroutines
 * and the tab callback hold a QPointer to the page, since it can be destroyed while they wait.
 */
#include "admin/admin_list_page.h"

#include "admin/admin_review.h"
#include "core/api.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/page_scroll.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace admin {

namespace {

class LinkText : public ElidedLabel {
public:
    LinkText(const QString& text, std::function<void()> onTap) : ElidedLabel(text), _onTap(std::move(onTap)) {
        setFontPx(13, 400);
        setColor(&C::blueText);
        setMaxLines(2);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // An accepted press does not travel on to the parent widgets, and the release that follows
    // comes to this label.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the label cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

ListPage::ListPage(QString title, ConsolePage::Refresh refresh, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _page = new ConsolePage(std::move(title), std::move(refresh));
    outer->addWidget(_page);
    // Head and list get containers of their own, so clearing _list on a rebuild leaves the tabs in
    // place.
    auto* head = new QWidget;
    _head = new QVBoxLayout(head);
    _head->setContentsMargins(0, 0, 0, 0);
    _head->setSpacing(0);
    _page->body()->addWidget(head);
    auto* list = new QWidget;
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    _page->body()->addWidget(list);
    // Long lists are built as they come into view; a new range is looked at once it is laid out.
    QScrollBar* bar = _page->scroll()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ListPage::moreWhenNearTheEnd);
    // A list too short to fill the view never moves the bar, so this signal is what lets it keep
    // adding chunks.
    connect(bar, &QScrollBar::rangeChanged, this, &ListPage::moreWhenNearTheEnd, Qt::QueuedConnection);
}

Tabs* ListPage::addStatusTabs(QList<Tab> tabs, QString* status, std::function<void()> reload) {
    QPointer self(this);
    auto* strip = new Tabs(std::move(tabs), *status, {});
    QPointer<Tabs> held(strip);
    strip->setOnChanged([self, held, status, reload](const QString& key) {
        // `status` is a raw pointer and has to stay valid as long as the page does, so the page is
        // checked before anything is written through it.
        if (!self || !held) return;
        *status = key;
        held->setCurrent(key);
        reload();
    });
    _head->addWidget(strip);
    return strip;
}

void ListPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void ListPage::setItems(std::optional<QList<QJsonObject>> items) {
    _items = std::move(items);
    // With _shown at 0 the rebuild starts again from one chunk; removeShown() and replaceShown()
    // leave it alone to keep the length of the list.
    _shown = 0;
    buildList();
}

void ListPage::buildList() {
    // A rebuild after an action keeps what was shown, so the list does not jump.
    const int keep = std::max<int>(kChunk, _shown);
    ui::clearLayout(_list);
    _cards.clear();
    // The old column went with the cleared layout. Null makes appendCards() return early while the
    // ring or an empty state shows.
    _rows = nullptr;
    _shown = 0;
    if (!_items) {
        if (const std::optional<QString> text = absentText()) {
            auto* empty = new Empty({.text = *text});
            empty->setObjectName(QStringLiteral("adminListError"));
            _list->addWidget(empty);
        } else {
            _list->addWidget(progressRing());
        }
        return;
    }
    if (_items->isEmpty()) {
        auto* empty = new Empty({.text = emptyText()});
        empty->setObjectName(QStringLiteral("adminListEmpty"));
        _list->addWidget(empty);
        return;
    }
    _list->addSpacing(listTop());
    auto* rows = new QWidget;
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _list->addWidget(rows);
    _list->addSpacing(listEnd());
    appendCards(keep);
}

void ListPage::appendCards(int count) {
    if (!_items || !_rows) return;
    // With 100 records and 80 shown, a chunk of 40 ends at min(100, 120) = 100 and builds the
    // cards 80 to 99.
    const int end = std::min<int>(int(_items->size()), _shown + count);
    for (int i = _shown; i < end; ++i) {
        QWidget* c = card(_items->at(i), i);
        _cards.append(c);
        auto* box = new QWidget;
        auto* lay = new QVBoxLayout(box);
        // The gap sits above each card but the first, so the space under the last one is listEnd()
        // alone.
        lay->setContentsMargins(ConsolePage::kSide, i > 0 ? cardGap() : 0, ConsolePage::kSide, 0);
        lay->addWidget(c);
        _rows->addWidget(box);
    }
    _shown = end;
}

void ListPage::moreWhenNearTheEnd() {
    if (!_items || _shown >= _items->size()) return;
    const QScrollBar* bar = _page->scroll()->verticalScrollBar();
    // With a maximum of 2000, scrolling to 1300 leaves 700, which is under 800, and adds 40 cards.
    // That raises the maximum, and the range signal leads back here to check again.
    if (bar->maximum() - bar->value() < kMoreDistance) appendCards(kChunk);
}

// The arguments are taken by value because the coroutine can outlive the caller's own objects.
QCoro::Task<std::optional<QJsonObject>> ListPage::post(QJsonObject record, QString area, QJsonObject body) {
    QPointer self(this);
    const qint64 id = recordId(record);
    // The id is part of the request path, so without a positive one nothing is sent.
    if (id <= 0) {
        toast(this, QStringLiteral("这条记录没有编号，无法处理"));
        co_return std::nullopt;
    }
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(Api::I().post(actionPath(area, id), body));
    const RequestOutcome outcome = co_await std::move(request);
    // The page may have gone during the request, and the toasts below need it, so this check comes
    // first.
    if (!self) co_return std::nullopt;
    if (!outcome.failure && outcome.answer.isObject()) co_return outcome.answer.toObject();
    // An answer that is not an object but carries no failure text gets the general message.
    toast(this, outcome.failure.value_or(QStringLiteral("操作失败，请稍后再试")));
    co_return std::nullopt;
}

void ListPage::removeShown(const QJsonObject& record) {
    // A record that removeRecord() does not take out causes no rebuild.
    if (_items && removeRecord(*_items, record)) buildList();
}

void ListPage::replaceShown(const QJsonObject& record, const QJsonObject& now) {
    if (!_items) return;
    // Records are compared by their whole JSON value: one whose fields have changed since is not
    // found, and of two equal ones the first is replaced.
    const qsizetype at = _items->indexOf(record);
    if (at < 0) return;
    (*_items)[at] = now;
    buildList();
}

QCoro::Task<std::optional<QJsonObject>> ListPage::settle(QJsonObject record, QString area, QJsonObject body,
                                                         std::function<QString(const QJsonObject&)> done) {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<std::optional<QJsonObject>> sent = post(record, std::move(area), std::move(body));
    const std::optional<QJsonObject> answer = co_await std::move(sent);
    // On failure post() has already toasted if the page is alive, and the card stays so the action
    // can be tried again.
    if (!self || !answer) co_return std::nullopt;
    toast(this, done(*answer));
    // post() was given a copy of the record because it is needed here to find the card.
    removeShown(record);
    co_return answer;
}

QVBoxLayout* cardColumn(QWidget* content) {
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return col;
}

// The caller keeps the hold as a named local for the whole action and returns at once when it
// tests false.
RowHold::RowHold(ListPage* page, QJsonObject record) : _page(page), _record(std::move(record)) {
    const qint64 id = recordId(_record);
    // A row without an id is not tracked: its action stops at the missing id.
    _taken = id <= 0 || page->_flights.begin(id);
}

RowHold::~RowHold() {
    const qint64 id = recordId(_record);
    // A refused hold must not end the flight of the action still running, and one without an id
    // never began a flight. _page is null when the page went first.
    if (_taken && id > 0 && _page) _page->_flights.end(id);
}

QWidget* buttonRow(QList<QWidget*> buttons) {
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    for (QWidget* b : buttons) lay->addWidget(b, 1);
    return row;
}

QWidget* linkText(const QString& text, std::function<void()> onTap, const char* objectName) {
    auto* link = new LinkText(text, std::move(onTap));
    link->setObjectName(QLatin1String(objectName));
    return link;
}

}  // namespace admin
