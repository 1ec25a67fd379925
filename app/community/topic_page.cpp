/*
 * Shows one topic as a page with three states: a spinner while loading, an error text, or the card
 * with a button to its comments. build() picks the state from _topic and _error alone, so load()
 * sets one of them and calls it again. The comment sheet reports a new count back, which goes into
 * both the page's topic and the card.
 */
#include "community/topic_page.h"

#include "community/topic_card.h"
#include "community/topic_comments.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/page_scroll.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kReplies = 0xFF0B6BD8;

}  // namespace

TopicPage::TopicPage(qint64 id, QWidget* parent) : QWidget(parent), _id(id) {
    setObjectName(QStringLiteral("topicPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScroll(860);
    outer->addWidget(scroll);
    scroll->column()->addWidget(new TopBar({.title = QStringLiteral("帖子"), .back = true}));
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(16, 8, 16, 16);
    _body->setSpacing(0);
    scroll->column()->addWidget(body);
    scroll->column()->addStretch(1);
    // The first build() puts up the spinner. It has to come before load(), which for an id of 0 or
    // less runs to its end inside the constructor and builds the error state.
    build();
    load();
}

QCoro::Task<> TopicPage::load() {
    QPointer<TopicPage> self(this);
    if (_id <= 0) {
        _error = QStringLiteral("帖子不存在或已被删除");
        build();
        co_return;
    }
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().get(QStringLiteral("/topics/%1").arg(_id), false));
    const RequestOutcome outcome = co_await std::move(request);
    // The page may have been closed during the request; touching a member then would use freed
    // memory.
    if (!self) co_return;
    if (outcome.failure)
        _error = outcome.failure;
    else if (!outcome.answer.isObject())
        _error = QStringLiteral("加载失败，请稍后再试");
    else
        _topic = outcome.answer.toObject();
    build();
}

void TopicPage::build() {
    ui::clearLayout(_body);
    // Cleared before the early return below, so card() does not hand out a card from the emptied
    // layout.
    _card = nullptr;
    if (!_topic) {
        if (_error) {
            auto* empty = new Empty({.text = *_error});
            empty->setObjectName(QStringLiteral("topicPageError"));
            _body->addWidget(empty);
        } else {
            _body->addSpacing(40);
            _body->addWidget(new Spinner(28), 0, Qt::AlignHCenter);
        }
        return;
    }
    _card = new TopicCard({.topic = *_topic, .expanded = true, .wide = false});
    _body->addWidget(_card);
    _body->addSpacing(16);
    QPointer<TopicPage> self(this);
    auto* replies = new PillBtn({.label = QStringLiteral("查看全部回复"),
                                 .color = ColorRef::rgba(kReplies),
                                 .textColor = ColorRef::rgba(0xFFFFFFFF),
                                 .onTap =
                                     [self] {
                                         if (self) self->openComments();
                                     },
                                 .height = 46});
    replies->setObjectName(QStringLiteral("topicPageReplies"));
    _body->addWidget(replies);
}

void TopicPage::openComments() {
    if (!_topic) return;
    QPointer<TopicPage> self(this);
    // The card's copy of the topic is preferred, both for opening the sheet and for storing the
    // count, so that changes held by the card are not overwritten with the loaded state.
    commentSheet(this, _card ? _card->topic() : *_topic, [self](int count) {
        if (!self || !self->_topic) return;
        QJsonObject t = self->_card ? self->_card->topic() : *self->_topic;
        t.insert(QStringLiteral("comments"), count);
        self->_topic = t;
        if (self->_card) self->_card->setTopic(t);
    });
}

void TopicPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}
