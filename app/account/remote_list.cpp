/*
 * Keeps a column of widgets in step with one backend path. load() reads a stream of answers, and
 * each accepted one replaces the items and rebuilds the column from scratch. The constructor, a
 * pull and refresh() all go through load(), and a shared counter decides which of several running
 * loads may still write.
 */
#include "account/remote_list.h"

#include "core/api.h"
#include "core/theme.h"
#include "ui/page_scroll.h"
#include "ui/pull_refresh.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

RemoteList::RemoteList(QString title, QString path, QString emptyText, ItemBuilder itemBuilder,
                       QWidget* parent)
    : QWidget(parent),
      _path(std::move(path)),
      _emptyText(std::move(emptyText)),
      _itemBuilder(std::move(itemBuilder)) {
    setObjectName(QStringLiteral("remoteList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = std::move(title), .actions = {}, .back = true}));
    _scroll = new RefreshScroll([this] { return refresh(); }, C::blue());
    _scroll->setObjectName(QStringLiteral("remoteListScroll"));
    _column = _scroll->makeColumn();
    _column->setContentsMargins(16, 8, 16, 60);
    _column->setSpacing(12);
    outer->addWidget(_scroll, 1);
    // Shows the spinner first, as nothing is loaded yet.
    build();
    load();
}

RemoteList::~RemoteList() {
    ++_generation;
}

void RemoteList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> RemoteList::refresh() {
    // Awaited apart.
    QCoro::Task<> run = load();
    co_await std::move(run);
}

QCoro::Task<> RemoteList::load() {
    QPointer self(this);
    const int mine = ++_generation;
    try {
        auto stream = Api::I().watch(_path, std::chrono::milliseconds(0));
        auto it = co_await stream.begin();
        // `self` is tested first because _generation cannot be read once the list is gone. If load
        // 1 still waits when a pull starts load 2, the counter is 2, so load 1 stops at its next
        // answer without changing anything.
        while (self && mine == _generation && it != stream.end()) {
            QList<QJsonObject> list;
            for (const QJsonValue& v : (*it).toObject().value(QLatin1String("items")).toArray())
                if (v.isObject()) list.append(v.toObject());
            // Set even when the answer has no items: an empty list means loaded, none means not
            // loaded yet.
            _items = list;
            _failure.reset();
            build();
            co_await ++it;
        }
    } catch (const ApiError& e) {
        // What is shown stays; only a list that never loaded shows the failure.
        if (!self || mine != _generation || _items) co_return;
        _failure = e.message;
        build();
    }
}

// Picks one of three states: cards when there are items, a text when the answer was empty or the
// first load failed, and the spinner before either.
void RemoteList::build() {
    ui::clearLayout(_column);
    _cards.clear();
    if (_items && !_items->isEmpty()) {
        for (const QJsonObject& item : *_items) {
            QWidget* card = _itemBuilder(this, item);
            _cards.append(card);
            _column->addWidget(card);
        }
    } else if (_items || _failure) {
        auto* empty = new Empty({.text = _items ? _emptyText : *_failure});
        empty->setObjectName(QStringLiteral("remoteListEmpty"));
        _column->addSpacing(40);
        _column->addWidget(empty);
    } else {
        _column->addSpacing(80);
        _column->addWidget(new Spinner(28), 0, Qt::AlignHCenter);
    }
    _column->addStretch(1);
}
