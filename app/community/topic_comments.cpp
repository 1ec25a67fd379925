/*
 * Builds the bottom sheet that lists a topic's comments and sends new ones. The constructor lays
 * out the widgets, draws the first state and starts the load; the load and each successful send
 * then change the lists and rebuild heading and threads from them. Sent comments are also kept
 * apart from the loaded list, so a load that ends later can merge them in and a failed load still
 * leaves them on show. Both requests are coroutines that may resume after the sheet is gone, so
 * they test a QPointer before touching a member.
 */
#include "community/topic_comments.h"

#include "community/comments_logic.h"
#include "community/readable_ink.h"
#include "community/topic_body.h"
#include "community/topic_feed_state.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "mascot/cat_talk.h"
#include "ui/fields.h"
#include "ui/folded_text.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/tap_area.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kAuthorTag = 0xFFFFC93C;
constexpr QRgb kAdminTag = 0xFF0B6BD8;
constexpr double kSheetShare = 9.0 / 16.0;

const QStringList kPlane = {QStringLiteral("M3 11l18-8-8 18-2-8z"), QStringLiteral("M11 13l10-10")};
const QStringList kClose = {QStringLiteral("M6 6l12 12M18 6L6 18")};

QString str(const QJsonObject& o, const char* key) {
    return json::str(o, QString::fromLatin1(key));
}

QWidget* avatar(const QString& url) {
    auto* img = new NetImg({.url = url, .fit = BoxFit::Cover, .width = 34, .height = 34});
    // Half the side, which makes the square picture a circle.
    img->setClipRadius(17);
    img->setFixedSize(34, 34);
    return img;
}

}  // namespace

void commentSheet(QWidget* context, QJsonObject topic, std::function<void(int)> onCount) {
    showSheet(context, [topic, onCount](QWidget*) { return new CommentSheet(topic, onCount); },
              {.managesScroll = true, .bottomSheet = true});
}

CommentSheet::CommentSheet(QJsonObject topic, std::function<void(int)> onCount, QWidget* parent)
    : QWidget(parent), _topic(std::move(topic)), _onCount(std::move(onCount)) {
    setObjectName(QStringLiteral("commentSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->addWidget(ui::label(QStringLiteral("全部回复"), 18, 900, &C::ink, 1));
    head->addSpacing(6);
    _count = ui::label(QString(), 14, 800, &C::ink3, 1);
    _count->setObjectName(QStringLiteral("commentCount"));
    head->addWidget(_count, 1, Qt::AlignVCenter);
    // The callbacks below hold a QPointer instead of a bare this, so a tap handled after the sheet
    // was deleted does nothing.
    QPointer<CommentSheet> self(this);
    auto* close = new IconBtn({.icon = new LineIcon(kClose, {}, &C::ink, 18, 2.2),
                               .onTap =
                                   [self] {
                                       if (self) closeSheet(self);
                                   },
                               .size = 34});
    close->setObjectName(QStringLiteral("commentClose"));
    close->setToolTip(QStringLiteral("关闭"));
    head->addWidget(close);
    col->addLayout(head);

    auto* body = new QWidget;
    // Page 0 holds the status (spinner, error or the empty notice), page 1 the scrolling threads.
    // buildList picks the page by index, so the two addWidget calls must keep this order.
    _body = new QStackedLayout(body);
    _status = new QWidget;
    // buildList clears this layout and casts it to QVBoxLayout, so the status widget has to have
    // exactly this kind.
    new QVBoxLayout(_status);
    _body->addWidget(_status);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("commentList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    _threads = new QVBoxLayout(inner);
    _threads->setContentsMargins(0, 0, 6, 0);
    _threads->setSpacing(14);
    _scroll->setWidget(inner);
    _body->addWidget(_scroll);
    col->addWidget(body, 1);

    _targetRow = new QWidget;
    auto* targetLine = new QHBoxLayout(_targetRow);
    targetLine->setContentsMargins(2, 0, 2, 0);
    _targetText = ui::label(QString(), 12.5, 700, &C::ink2, 1);
    targetLine->addWidget(_targetText, 1);
    auto* cancel = new TapArea([self] {
        if (self) self->setReplyTarget(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("commentCancelReply"));
    auto* cancelLay = new QHBoxLayout(cancel);
    cancelLay->setContentsMargins(6, 2, 0, 2);
    cancelLay->addWidget(ui::label(QStringLiteral("取消"), 12.5, 800,
                                   ColorRef::computed([] { return readableInk(C::blue(), C::paper); }), 1));
    targetLine->addWidget(cancel);
    col->addWidget(_targetRow);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    _input = new Field({.hint = QStringLiteral("友善发言，说点什么…"),
                        .minLines = 1,
                        .maxLines = 4,
                        .maxLength = comments::kMaxLength});
    _input->setObjectName(QStringLiteral("commentInput"));
    // Key presses go to the editor inside the field, so Enter can be caught only by filtering that
    // editor.
    _input->editor()->installEventFilter(this);
    bar->addWidget(_input, 1);
    auto* look = new QWidget;
    look->setFixedSize(22, 22);
    // Page 0 is the plane, page 1 the spinner; send switches between them by index, and the fixed
    // size of the holder keeps the button from moving.
    _sendLook = new QStackedLayout(look);
    _sendLook->addWidget(new LineIcon(kPlane, {}, &C::ink, 20, 2));
    _sendLook->addWidget(new Spinner(18));
    auto* sendBtn = new IconBtn({.icon = look,
                                 .onTap =
                                     [self] {
                                         if (self) self->send();
                                     },
                                 .size = 44});
    sendBtn->setObjectName(QStringLiteral("commentSend"));
    sendBtn->setToolTip(QStringLiteral("发送（Enter）"));
    bar->addWidget(sendBtn, 0, Qt::AlignBottom);
    col->addLayout(bar);

    // These three use widgets created above, and load runs two of them again, so the whole layout
    // has to stand first. The first heading uses the count stored in the topic, and the list
    // starts with the spinner.
    buildHeading();
    buildList();
    buildTarget();
    load();
}

int CommentSheet::count() const {
    // send appends to both lists, so the loaded list already includes what was sent here. Before
    // the load ends the two parts are added: a topic that says 12 comments plus 1 sent gives 13,
    // and a loaded list of 12 grows to 13 just the same.
    if (_list) return int(_list->size());
    return int(json::integer(_topic, QStringLiteral("comments"))) + int(_sent.size());
}

QCoro::Task<> CommentSheet::load() {
    QPointer<CommentSheet> self(this);
    const std::optional<qint64> id = topics::idOf(_topic);
    if (!id) co_return;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().get(QStringLiteral("/topics/%1/comments").arg(*id), false));
    const RequestOutcome outcome = co_await std::move(request);
    // The sheet may have been closed while the request ran; after that no member may be read, not
    // even the lists.
    if (!self) co_return;
    if (outcome.failure) {
        _error = outcome.failure;
    } else {
        QList<QJsonObject> items;
        for (const QJsonValue& v : json::arr(json::toObj(outcome.answer), QStringLiteral("items")))
            if (v.isObject()) items.append(v.toObject());
        // What was sent while the load ran stays, also when the answer was read before it.
        _list = comments::merged(items, _sent);
    }
    buildHeading();
    buildList();
}

void CommentSheet::buildHeading() {
    _count->setText(QString::number(count()));
}

// Draws one of four states from scratch: error, spinner, empty notice or threads. As long as _list
// has no value, the comments sent from here stand in for it, so after a failed load with one
// comment sent that comment is shown and the error text is not.
void CommentSheet::buildList() {
    ui::clearLayout(_status->layout());
    ui::clearLayout(_threads);
    const QList<QJsonObject> shown = _list.value_or(_sent);
    const QList<comments::Thread> threads = comments::threads(shown);
    if (!_list && _sent.isEmpty()) {
        auto* lay = static_cast<QVBoxLayout*>(_status->layout());
        if (_error) {
            auto* text = ui::label(*_error, 14, 700, &C::ink3, 0);
            text->setObjectName(QStringLiteral("commentError"));
            text->setAlignment(Qt::AlignCenter);
            lay->addWidget(text, 1);
        } else {
            lay->addWidget(new Spinner(26), 1, Qt::AlignCenter);
        }
        _body->setCurrentIndex(0);
        return;
    }
    if (threads.isEmpty()) {
        auto* empty = new Empty({.text = QStringLiteral("还没有人回复，来抢沙发吧")});
        empty->setObjectName(QStringLiteral("commentEmpty"));
        static_cast<QVBoxLayout*>(_status->layout())->addWidget(empty, 1);
        _body->setCurrentIndex(0);
        return;
    }
    for (const comments::Thread& t : threads) _threads->addWidget(threadWidget(t.top, t.floor, t.replies));
    _threads->addStretch(1);
    _body->setCurrentIndex(1);
}

QWidget* CommentSheet::threadWidget(const QJsonObject& top, int floor, const QList<QJsonObject>& replies) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("commentThread"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(avatar(str(top, "avatar")), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* names = new QHBoxLayout;
    names->setSpacing(6);
    auto* name = ui::label(str(top, "author"), 13.5, 800, &C::ink, 1);
    name->setObjectName(QStringLiteral("commentAuthor"));
    names->addWidget(name, 1);
    const qint64 author = json::integer(json::obj(_topic, QStringLiteral("author")), QStringLiteral("id"));
    // An author id of 0 is treated as unknown. Without that test a topic without an author and a
    // comment without a user_id could both read as 0, and the comment would get the author's tag.
    if (author != 0 && json::integer(top, QStringLiteral("user_id")) == author) {
        auto* op = new Tag({.text = QStringLiteral("楼主"),
                            .bg = ColorRef::rgba(kAuthorTag),
                            .fg = ColorRef::rgba(0xFF15171C)});
        op->setObjectName(QStringLiteral("commentOp"));
        names->addWidget(op, 0, Qt::AlignVCenter);
    }
    if (topic::flag(top, "is_admin"))
        names->addWidget(new Tag({.text = QStringLiteral("站长"),
                                  .bg = ColorRef::rgba(kAdminTag),
                                  .fg = ColorRef::rgba(0xFFFFFFFF)}),
                         0, Qt::AlignVCenter);
    names->addStretch(0);
    auto* floorLabel = ui::label(QStringLiteral("#%1").arg(floor), 12, 700, &C::ink3, 1);
    floorLabel->setObjectName(QStringLiteral("commentFloor"));
    names->addWidget(floorLabel, 0, Qt::AlignVCenter);
    col->addLayout(names);
    QPointer<CommentSheet> self(this);
    const QString content = str(top, "content");
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. A text of
    // exactly kFoldUnits still takes the branch with links.
    if (content.size() > FoldedText::kFoldUnits) {
        // Links and tags of a text this long are not worth laying out; it folds like any long comment.
        col->addWidget(new FoldedText({.text = content, .px = 14.5, .color = &C::ink, .lineHeight = 1.6}));
    } else {
        auto* text = new TopicText;
        text->setParts(TopicText::partsOf(topic::richPieces(content)));
        text->setOnLink([self](const QString& url) {
            if (self) routes::openUrl(self, url);
        });
        col->addWidget(text);
    }
    auto* meta = new QHBoxLayout;
    meta->addWidget(ui::label(fmt::ago(str(top, "date")), 12, 500, &C::ink3, 1));
    // The lambda keeps its own copy of the comment, so the tap does not depend on the lists, which
    // a load or a send may have changed since.
    auto* reply = new TapArea([self, top] {
        if (self) self->setReplyTarget(top);
    });
    reply->setObjectName(QStringLiteral("commentReply"));
    auto* replyLay = new QHBoxLayout(reply);
    replyLay->setContentsMargins(8, 2, 8, 2);
    replyLay->addWidget(ui::label(QStringLiteral("回复"), 12.5, 800,
                                  ColorRef::computed([] { return readableInk(C::blue(), C::paper); }), 1));
    meta->addWidget(reply);
    meta->addStretch(1);
    col->addLayout(meta);
    if (!replies.isEmpty()) {
        // Indexed over the whole list and not just this thread, so the name of whoever a reply
        // answers can be looked up by id.
        const QHash<qint64, QJsonObject> index = comments::indexOf(_list.value_or(_sent));
        auto* tint = new Brutal(
            {.color = &C::bg, .radius = 10, .depth = 0, .border = 0, .padding = QMarginsF(10, 8, 10, 8)});
        auto* lines = new QWidget;
        auto* linesLay = new QVBoxLayout(lines);
        linesLay->setContentsMargins(0, 0, 0, 0);
        linesLay->setSpacing(6);
        for (const QJsonObject& r : replies) {
            // An empty name leaves the middle part out: "Ann：hi" instead of "Ann 回复 Bob：hi".
            const QString to = comments::repliedTo(r, index, comments::idOf(top));
            QString line = str(r, "author");
            if (!to.isEmpty()) line += QStringLiteral(" 回复 ") + to;
            line += QStringLiteral("：") + str(r, "content");
            auto* tap = new TapArea([self, r] {
                if (self) self->setReplyTarget(r);
            });
            tap->setObjectName(QStringLiteral("commentReplyLine"));
            auto* tapLay = new QVBoxLayout(tap);
            tapLay->setContentsMargins(0, 0, 0, 0);
            tapLay->addWidget(new FoldedText(
                {.text = line, .px = 13, .weight = 500, .color = &C::ink2, .lineHeight = 1.5}));
            linesLay->addWidget(tap);
        }
        tint->setChild(lines);
        col->addWidget(tint);
    }
    row->addLayout(col, 1);
    return box;
}

void CommentSheet::setReplyTarget(std::optional<QJsonObject> target) {
    _target = std::move(target);
    buildTarget();
    if (_target) _input->editor()->setFocus();
}

// Shows the target in two places, the row above the input and the placeholder, and has to run
// after each change of _target.
void CommentSheet::buildTarget() {
    _targetRow->setVisible(_target.has_value());
    const QString who = _target ? str(*_target, "author") : QString();
    _targetText->setText(QStringLiteral("回复 @") + who);
    const QString hint = _target ? QStringLiteral("回复 @") + who : QStringLiteral("友善发言，说点什么…");
    if (QPlainTextEdit* edit = _input->textEdit()) edit->setPlaceholderText(hint);
}

// Posts the trimmed text as a comment, or as a reply when a target is set. Blank text, a topic
// without an id and a send still running all return without a request, so pressing Enter twice
// posts once.
QCoro::Task<> CommentSheet::send() {
    const QString text = _input->text().trimmed();
    const std::optional<qint64> id = topics::idOf(_topic);
    if (text.isEmpty() || _sending || !id) co_return;
    QPointer<CommentSheet> self(this);
    _sending = true;
    _sendLook->setCurrentIndex(1);
    // Read before the wait, as _target may change while the request runs; 0 stands for a comment
    // without a parent.
    const qint64 parent = _target ? comments::idOf(*_target) : 0;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request = outcomeOf(
        Api::I().post(QStringLiteral("/topics/%1/comments").arg(*id), comments::sendBody(text, parent)));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    _sending = false;
    _sendLook->setCurrentIndex(0);
    // On failure the text and the target stay as they are, so the user can simply send again.
    if (outcome.failure) {
        toast(this, *outcome.failure);
        co_return;
    }
    const QJsonObject sent = json::toObj(outcome.answer);
    _input->setText(QString());
    // _sent is filled in either case, since a load still running merges it later; the loaded list,
    // when there is one, gets the comment directly.
    _sent.append(sent);
    if (_list) _list->append(sent);
    _target.reset();
    buildTarget();
    buildHeading();
    buildList();
    // Called after the lists have grown, so the callback gets a count that includes the new
    // comment.
    if (_onCount) _onCount(count());
    toast(this, QStringLiteral("回复成功"));
    CatTalk::talk(QStringLiteral("评论发出去啦，谢谢你的分享 ✨"), {.cool = 20, .zap = true});
}

bool CommentSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _input->editor() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the main keys or the number pad sends and is swallowed, so the editor adds no
        // line break; with Shift it passes through to the editor as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !key->modifiers().testFlag(Qt::ShiftModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommentSheet::paintEvent(QPaintEvent*) {}

void CommentSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // As tall as the sheet may be, so the list has room to scroll in.
    if (QWidget* w = window(); w && w != this)
        setMinimumHeight(std::max(240, int(w->height() * kSheetShare) - 70));
}
