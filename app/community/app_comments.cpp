/*
 * Shows an app's comments as nested rows and posts new ones. The constructor builds the frame with
 * a spinner and starts _load(), which fills _items and has buildList() make all the rows anew. The
 * input and its button call _send() directly, while a row's reply link goes through _reply(),
 * which asks for sign-in, opens a sheet for the text and then calls _send() with the comment's id.
 * A successful send reloads the whole list instead of adding a row itself. The coroutines outlive
 * the calls that start them, so each holds a QPointer to the widget and checks it after every wait
 * before touching a member.
 */
#include "community/app_comments.h"

#include "account/auth.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/text_cut.h"
#include "core/theme.h"
#include "ui/fields.h"
#include "ui/folded_text.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kIndent = 48;
constexpr int kGap = 12;
constexpr double kLinkLineHeight = 1.5;
// Shared by the reply sheet and _send(), which both apply kMinLength.
const QString kTooShort = QStringLiteral("至少写 2 个字");

// A short blue text that acts when tapped.
class TextLink : public QWidget {
public:
    TextLink(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)) {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 2, 0, 2);
        // The Chinese face reaches lower than the Latin font's own line: room for it.
        lay->addWidget(ui::label(text, 12.5, 800, &C::blueText, 1, kLinkLineHeight));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    // Accepting the press keeps it from the widgets behind and makes this one receive the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // Dragging off the text before letting go cancels the tap.
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The writer's round picture, or the first letter of the name on soft blue.
class Avatar : public QWidget {
public:
    // The letter is sized from the circle: 38 gives about 16 px and 30 gives 12.6 px.
    Avatar(const QString& url, const QString& author, int size, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(size, size);
        if (!url.isEmpty()) {
            auto* image = new NetImg({.url = url, .width = double(size), .height = double(size)}, this);
            image->setClipRadius(size / 2.0);
            image->setObjectName(QStringLiteral("commentAvatarImage"));
        } else {
            auto* letter = ui::label(AppComments::avatarLetter(author), size * 0.42, 800, &C::ink, 1);
            letter->setObjectName(QStringLiteral("commentAvatarLetter"));
            letter->setAlignment(Qt::AlignCenter);
            letter->setParent(this);
            letter->setGeometry(rect());
        }
    }

protected:
    // The circle is painted in both cases, so it also lies beneath the picture.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(C::blueSoft);
        p.drawEllipse(QRectF(rect()));
    }
};

// The reply form: who is answered, the quoted comment, the input and "发送回复".
class ReplySheet : public QWidget {
public:
    explicit ReplySheet(const QJsonObject& comment, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("replySheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // The button callbacks hold this guarded pointer, not a bare this, because the sheet may
        // be gone when they run.
        QPointer<ReplySheet> self(this);

        auto* head = new QHBoxLayout;
        auto* title = ui::label(QStringLiteral("回复 ") + json::str(comment, QStringLiteral("author")), 17,
                                900, &C::ink, 1);
        title->setObjectName(QStringLiteral("replyTitle"));
        head->addWidget(title, 1, Qt::AlignVCenter);
        auto* close =
            new IconBtn({.icon = new LineIcon({QStringLiteral("M6 6l12 12"), QStringLiteral("M18 6L6 18")},
                                              {}, {}, 16, 2.4),
                         .onTap =
                             [self] {
                                 if (self) closeSheet(self);
                             },
                         .size = 34});
        close->setObjectName(QStringLiteral("replyClose"));
        head->addWidget(close, 0, Qt::AlignVCenter);
        column->addLayout(head);

        auto* quote = ui::label(json::str(comment, QStringLiteral("content")), 13, 400, &C::ink2, 2, 1.4);
        quote->setObjectName(QStringLiteral("replyQuote"));
        column->addWidget(new Brutal({.child = quote,
                                      .color = &C::bg,
                                      .radius = 12,
                                      .depth = 0,
                                      .border = 1.5,
                                      .padding = QMarginsF(12, 9, 12, 9)}));

        _input = new Field({.hint = QStringLiteral("友善交流，说说你的想法…"), .minLines = 2, .maxLines = 5});
        _input->setObjectName(QStringLiteral("replyInput"));
        column->addWidget(_input);

        auto* send = new PillBtn({.label = QStringLiteral("发送回复"),
                                  .color = C::blue(),
                                  .textColor = QColor(Qt::white),
                                  .onTap =
                                      [self] {
                                          if (self) self->submit();
                                      },
                                  .height = 46});
        send->setObjectName(QStringLiteral("replySend"));
        column->addWidget(send);
        // The sheet is still being built here and is not on screen, so the focus waits for the
        // next turn of the event loop. The field may have been deleted by then, hence the
        // QPointer.
        QTimer::singleShot(0, _input, [field = QPointer<Field>(_input)] {
            if (field && field->editor()) field->editor()->setFocus(Qt::OtherFocusReason);
        });
    }

private:
    // Text that is too short leaves the sheet open with what was typed. Otherwise the trimmed text
    // becomes the sheet's result, which _reply() is waiting for.
    void submit() {
        const QString text = _input->text().trimmed();
        if (text.size() < AppComments::kMinLength) {
            toast(this, kTooShort);
            return;
        }
        closeSheet(this, text);
    }

    Field* _input = nullptr;
};

}  // namespace

AppComments::AppComments(qint64 appId, QWidget* parent) : QWidget(parent), _appId(appId) {
    setObjectName(QStringLiteral("appComments"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _head = new SecHead({.title = QStringLiteral("评论"), .color = C::yellow()});
    column->addWidget(_head);

    auto* body = new QWidget;
    auto* inside = new QVBoxLayout(body);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    QPointer<AppComments> self(this);
    _input = new Field(
        {.hint = QStringLiteral("用过这个项目？说说体验…"), .minLines = 1, .maxLines = 4, .onSubmit = [self] {
             // The returned task is dropped on purpose: a QCoro coroutine runs on without it.
             if (self && !self->sending()) self->_send();
         }});
    _input->setObjectName(QStringLiteral("commentInput"));
    row->addWidget(_input, 1);
    _button = new Brutal({.color = C::blue(), .radius = 21, .depth = 2.5, .border = 2});
    _button->setObjectName(QStringLiteral("commentSend"));
    _button->setFixedSize(44, 44);
    _button->setPadding(QMarginsF(10, 10, 10, 10));
    // While a send runs the button shows a spinner and takes no taps.
    _button->setOnTap([self] {
        if (self && !self->sending()) self->_send();
    });
    row->addWidget(_button, 0, Qt::AlignBottom);
    inside->addLayout(row);
    _list = new QVBoxLayout;
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(kGap);
    inside->addLayout(_list);
    _box = new QWidget;
    auto* boxLay = new QVBoxLayout(_box);
    boxLay->addWidget(new Brutal({.child = body, .padding = QMarginsF(14, 14, 14, 14)}));
    column->addWidget(_box);
    // Needs both _head and _box with their layouts, so it comes after they are built.
    setInset(16);

    // _loading is still true here, so buildList() puts up the spinner; _load() replaces it when
    // the request ends.
    refreshButton();
    buildList();
    _load();
}

// Only the sides change; the heading keeps its own top and bottom margins.
void AppComments::setInset(int side) {
    const QMargins head = _head->layout()->contentsMargins();
    _head->layout()->setContentsMargins(side, head.top(), side, head.bottom());
    _box->layout()->setContentsMargins(side, 0, side, 0);
}

// " anna" gives "a", and a name of nothing but spaces gives "?". A whole grapheme is taken, so a
// character made of several code units is not cut apart.
QString AppComments::avatarLetter(const QString& author) {
    const QString name = author.trimmed();
    if (name.isEmpty()) return QStringLiteral("?");
    return textcut::firstGrapheme(name);
}

QString AppComments::path() const {
    return QStringLiteral("/apps/%1/comments").arg(_appId);
}

// Must follow every change of _sends. Replies count as well, and with two sends under way the
// spinner stays until the second one ends.
void AppComments::refreshButton() {
    if (sending()) {
        _button->setChild(new Spinner(18));
        return;
    }
    auto* arrow = new LineIcon({QStringLiteral("M12 19V5"), QStringLiteral("M6 11l6-6 6 6")}, {},
                               QColor(Qt::white), 20, 2.6);
    arrow->setFixedSize(20, 20);
    _button->setChild(arrow);
}

// Rebuilds everything and shows one of three states: the spinner, the empty text or the rows.
// Loading is tested first, so the empty text does not appear before the first answer.
void AppComments::buildList() {
    // takeAt() hands over the layout item, which must be deleted here; its widget is a separate
    // object. The widget is hidden at once and deleted later, so the old rows vanish now, yet one
    // whose event is still being handled survives until that is over.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_loading) {
        _list->addWidget(new Spinner(22), 0, Qt::AlignHCenter);
        return;
    }
    if (_items.isEmpty()) {
        auto* empty = ui::label(QStringLiteral("还没人评论，来当第一个吧"), 13.5, 700, &C::ink3, 1);
        empty->setObjectName(QStringLiteral("commentsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        _list->addWidget(empty);
        return;
    }
    for (const QJsonValue& c : _items) _list->addWidget(buildComment(c.toObject(), 0));
}

// Builds one row and, by calling itself, the rows of its replies. The result has no parent until
// the caller adds it to a layout.
QWidget* AppComments::buildComment(const QJsonObject& comment, int depth) {
    const bool reply = depth > 0;
    auto* view = new QWidget;
    view->setObjectName(reply ? QStringLiteral("commentReply") : QStringLiteral("comment"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString author = json::str(comment, QStringLiteral("author"));
    row->addWidget(
        new Avatar(json::str(comment, QStringLiteral("avatar")).trimmed(), author, reply ? 30 : 38), 0,
        Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* name = ui::label(author, 13.5, 800, &C::ink, 1);
    name->setObjectName(QStringLiteral("commentAuthor"));
    line->addWidget(name, 1);
    // Only a JSON true earns the badge; a number 1 or the string "true" does not.
    const QJsonValue admin = comment.value(QLatin1String("is_admin"));
    if (admin.isBool() && admin.toBool()) {
        auto* badge = new Tag({.text = QStringLiteral("官方"), .bg = C::blue(), .fg = QColor(Qt::white)});
        badge->setObjectName(QStringLiteral("commentOfficial"));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }
    line->addStretch(0);
    auto* when = ui::label(fmt::ago(json::str(comment, QStringLiteral("date"))), 12, 500, &C::ink3, 1);
    when->setObjectName(QStringLiteral("commentDate"));
    line->addWidget(when, 0, Qt::AlignVCenter);
    column->addLayout(line);

    auto* content = new FoldedText({.text = json::str(comment, QStringLiteral("content")),
                                    .px = 14,
                                    .color = &C::ink,
                                    .lineHeight = 1.55});
    content->setObjectName(QStringLiteral("commentContent"));
    column->addWidget(content);

    QPointer<AppComments> self(this);
    // The link keeps its own copy of the comment, so it does not depend on _items, which a reload
    // replaces.
    auto* replyLink = new TextLink(QStringLiteral("回复"), [self, comment] {
        if (self) self->_reply(comment);
    });
    replyLink->setObjectName(QStringLiteral("commentReplyLink"));
    column->addWidget(replyLink, 0, Qt::AlignLeft);

    // Replies step right once under a comment and once more under a reply; anything deeper
    // keeps the second step, so a long thread never squeezes its names to nothing.
    if (depth < 2) {
        QList<QJsonObject> replies;
        // Gathers replies depth first, each one before its own replies. If a reply has answers B
        // and D, and B has an answer C, flattening gives B, C, D. It is a std::function because a
        // plain lambda cannot call itself by name.
        std::function<void(const QJsonObject&, bool)> collect = [&](const QJsonObject& c, bool flatten) {
            for (const QJsonValue& r : json::arr(c, QStringLiteral("replies"))) {
                replies << r.toObject();
                if (flatten) collect(r.toObject(), true);
            }
        };
        // Depth 0 takes direct replies only, since each builds its own answers. Depth 1 takes the
        // whole subtree, which is why rows at depth 2 collect nothing: their answers already stand
        // beside them.
        collect(comment, depth == 1);
        for (const QJsonObject& r : std::as_const(replies)) {
            // The layout's spacing of 4 already parts the rows, so the spacer adds the other 8 to
            // reach kGap.
            column->addSpacing(kGap - column->spacing());
            auto* indented = new QHBoxLayout;
            // The column starts 48 in (picture 38, spacing 10), so a reply sits at 96. Its own
            // column starts 40 further, at 136, and the deeper replies stay there without another
            // indent.
            indented->setContentsMargins(depth == 0 ? kIndent : 0, 0, 0, 0);
            indented->addWidget(buildComment(r, depth + 1));
            column->addLayout(indented);
        }
    }
    row->addLayout(column, 1);
    return view;
}

// Runs at the start and after each send. _loading is not set again for a reload, so the old rows
// stay visible until the new ones arrive.
QCoro::Task<> AppComments::_load() {
    QPointer<AppComments> self(this);
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(path(), false);
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        _items = json::arr(answer.toObject(), QStringLiteral("items"));
    } catch (const std::exception&) {
        // The list keeps what it had.
    }
    if (!self) co_return;
    // Reached after a failure too, so the first spinner always gives way: with nothing loaded, the
    // empty text takes its place.
    _loading = false;
    buildList();
}

// The comment is taken by value because the coroutine still needs it after its waits, when a
// caller's object may be gone.
QCoro::Task<> AppComments::_reply(QJsonObject comment) {
    QPointer<AppComments> self(this);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this, QStringLiteral("回复评论"));
    const bool signedIn = co_await std::move(login);
    if (!self || !signedIn) co_return;
    SheetBuilder builder = [comment](QWidget*) -> QWidget* { return new ReplySheet(comment); };
    // Awaited apart.
    QCoro::Task<QVariant> sheet = showSheet(this, std::move(builder), {.compact = true});
    const QVariant text = co_await std::move(sheet);
    // An invalid value means that the sheet ended without a text, so nothing is sent.
    if (!self || !text.isValid()) co_return;
    // Awaited apart.
    QCoro::Task<> send = _send(text.toString(), json::integer(comment, QStringLiteral("id")));
    co_await std::move(send);
}

// A parent below 1 makes a comment of its own, anything else a reply to that id. Without content
// the main input is read.
QCoro::Task<> AppComments::_send(std::optional<QString> content, qint64 parent) {
    QPointer<AppComments> self(this);
    // Awaited apart.
    QCoro::Task<bool> login =
        requireLogin(this, parent < 1 ? QStringLiteral("发表评论") : QStringLiteral("回复评论"));
    const bool signedIn = co_await std::move(login);
    if (!self || !signedIn) co_return;
    // The input is read after the sign-in, so it is the text as it stands then that gets sent.
    const QString text = (content ? *content : _input->text()).trimmed();
    if (text.size() < kMinLength) {
        toast(this, kTooShort);
        co_return;
    }
    // Counted only once all checks have passed, so the early returns above have nothing to undo.
    ++_sends;
    refreshButton();
    try {
        QJsonObject body;
        body.insert(QStringLiteral("content"), text);
        body.insert(QStringLiteral("parent"), double(parent));
        // Awaited apart.
        QCoro::Task<QJsonValue> posting = Api::I().post(path(), body);
        co_await std::move(posting);
        if (!self) co_return;
        // The input is emptied only after the post has succeeded; a failed send leaves the text
        // there for another try.
        _input->setText(QString());
        // Awaited apart.
        QCoro::Task<> reload = _load();
        // _load() handles its own failure, so the notice below reports the post, whether or not
        // the list could be refreshed.
        co_await std::move(reload);
        if (self) toast(this, QStringLiteral("已发布"));
    } catch (const ApiError& e) {
        if (self) toast(this, e.message);
    } catch (const std::exception& e) {
        if (self) toast(this, QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    // Success and both error branches meet here, so each counted send is taken off exactly once.
    // If the widget is gone, its counter went with it.
    --_sends;
    refreshButton();
}
