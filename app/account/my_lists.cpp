/*
 * Turns the backend's submission and comment records into cards on two pages. Each page gives a
 * RemoteList its title, path, empty text and a card builder; the list does the loading and calls
 * the builder for every item each time it rebuilds. Both builders get the icon and an empty text
 * column from frame(), put the title with its tags on top through titleLine(), and add the
 * remaining rows below. Decisions about a record's fields mostly come from the me:: helpers.
 * Building a comment card also schedules the read mark, so that builder is not free of side
 * effects.
 */
#include "account/my_lists.h"

#include "account/me_logic.h"
#include "account/remote_list.h"
#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kPendingFill = 0xFFFFC93C;
constexpr QRgb kUnreadFill = 0xFFFF6B5B;
constexpr QRgb kUnreadLine = 0xFF0B6BD8;
constexpr QRgb kUnreadDot = 0xFFFF6B5B;
// Long texts are cut: a comment or a reply shows at most this many lines.
constexpr int kTextLines = 12;

QVBoxLayout* fill(QWidget* page, RemoteList* list) {
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(list);
    return lay;
}

// A Tag on a fixed fill with the ink that reads on it.
Tag* tagOn(const QString& text, QRgb fill) {
    // The ink is worked out once, here, which is enough because a fixed fill does not follow the
    // theme.
    return new Tag({.text = text, .bg = ColorRef::rgba(fill), .fg = ColorRef::rgba(me::inkOn(fill))});
}

// The card's frame: the icon on the left, `texts` beside it.
Brutal* frame(const QJsonObject& app, QVBoxLayout*& texts, std::function<void()> onTap = {}) {
    // `texts` is an out parameter: the caller's pointer is overwritten with a new column that
    // belongs to `content`, so rows may be added only after this call.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AppIcon(app, 42), 0, Qt::AlignTop);
    texts = new QVBoxLayout;
    texts->setSpacing(4);
    row->addLayout(texts, 1);
    return new Brutal({.child = content, .padding = QMarginsF(14, 12, 14, 12), .onTap = std::move(onTap)});
}

// The bold title with its tags right after it; the title gives way when space is short.
void titleLine(QVBoxLayout* texts, const QString& title, const QList<QWidget*>& tags) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* name = ui::label(title, 15, 900, &C::ink, 1);
    name->setObjectName(QStringLiteral("cardTitle"));
    // Maximum makes the size hint the upper limit: a short title stays at its own width and the
    // tags follow directly, while a long one may shrink. The stretch at the end takes what is left
    // over.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    line->addWidget(name);
    for (QWidget* tag : tags) line->addWidget(tag, 0, Qt::AlignVCenter);
    line->addStretch(1);
    texts->addLayout(line);
}

// One reply under a comment, highlighted while unread.
class ReplyBox : public QWidget {
public:
    // The state is fixed here, so a box keeps its highlight until the list builds new cards.
    explicit ReplyBox(const QJsonObject& reply) : _unread(me::isTrue(reply, QStringLiteral("unread"))) {
        setObjectName(_unread ? QStringLiteral("replyUnread") : QStringLiteral("reply"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(10, 10, 10, 10);
        lay->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        if (_unread) {
            auto* dot = new Dot;
            head->addWidget(dot, 0, Qt::AlignVCenter);
        }
        head->addWidget(ui::label(json::str(reply, QStringLiteral("author")) + QStringLiteral(" 回复了你"),
                                  13, 900, &C::ink, 1),
                        1);
        auto* when = ui::label(fmt::ago(json::str(reply, QStringLiteral("date"))), 11.5, 400, &C::ink3, 1);
        when->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        head->addWidget(when);
        lay->addLayout(head);
        lay->addWidget(
            ui::label(json::str(reply, QStringLiteral("content")), 13.5, 400, &C::ink, kTextLines, 1.45));
    }
    bool unread() const { return _unread; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = C::ink;
        line.setAlphaF(0.1);
        ui::paintFramed(p, QRectF(rect()), 12, 1, _unread ? C::blueSoft : C::paper,
                        _unread ? QColor::fromRgba(kUnreadLine) : line);
    }

private:
    class Dot : public QWidget {
    public:
        Dot() { setFixedSize(7, 7); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // An outline would be drawn around the ellipse and be cut off by the 7 px widget.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kUnreadDot));
            p.drawEllipse(rect());
        }
    };
    bool _unread;
};

}  // namespace

// ------------------------------------------------------------------------------ MySubsPage

MySubsPage::MySubsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mySubsPage"));
    _list = new RemoteList(QStringLiteral("我的提交"), QStringLiteral("/me/submissions"),
                           QStringLiteral("还没有分享过项目，点底部的「提交」分享一个吧"),
                           [](QWidget*, QJsonObject item) { return card(std::move(item)); });
    fill(this, _list);
}

QWidget* MySubsPage::card(QJsonObject submission) {
    const QString name = json::str(submission, QStringLiteral("name"));
    QVBoxLayout* texts = nullptr;
    // The icon gets a small record made of id 0 and the name, not the submission itself. No tap
    // handler is passed.
    Brutal* box = frame(QJsonObject{{QStringLiteral("id"), 0}, {QStringLiteral("title"), name}}, texts);
    box->setObjectName(QStringLiteral("submissionCard"));
    const me::StatusTag status = me::submissionTag(json::str(submission, QStringLiteral("status")));
    // A fill of 0 stands for the theme's ink3 and takes the second branch, where the ink comes
    // from a function because it has to match whatever ink3 is. A real fill such as 0xFFFFC93C is
    // not 0 and goes to tagOn().
    Tag* tag = status.fill ? tagOn(status.text, status.fill)
                           : new Tag({.text = status.text, .bg = &C::ink3, .fg = ColorRef::computed([] {
                                                                               return QColor::fromRgba(
                                                                                   me::inkOn(C::ink3.rgba()));
                                                                           })});
    tag->setObjectName(QStringLiteral("statusTag"));
    titleLine(texts, name, {tag});
    const QString link = me::submissionLink(submission);
    if (!link.isEmpty()) texts->addWidget(ui::label(link, 12.5, 400, &C::ink2, 1));
    const QString note = me::adminNote(submission);
    if (!note.isEmpty()) {
        auto* noteLabel = ui::label(note, 13, 700, &C::ink, kTextLines, 1.45);
        noteLabel->setObjectName(QStringLiteral("adminNote"));
        texts->addWidget(noteLabel);
    }
    texts->addWidget(
        ui::label(fmt::ago(json::str(submission, QStringLiteral("created_at"))), 11.5, 400, &C::ink3, 1));
    return box;
}

// -------------------------------------------------------------------------- MyCommentsPage

MyCommentsPage::MyCommentsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myCommentsPage"));
    // RemoteList starts loading in its constructor, so card() must not count on _list being set
    // already.
    _list = new RemoteList(QStringLiteral("我的评论"), QStringLiteral("/me/comments"),
                           QStringLiteral("还没有写过评论"),
                           [this](QWidget*, QJsonObject item) { return card(std::move(item)); });
    fill(this, _list);
}

// _marked is set before the timer starts, so twenty cards, or a rebuild after a pull, still give
// one request. It means scheduled, not sent: `this` is the timer's context, so a page destroyed
// during the wait sends nothing. An empty list never gets here, because no card is built.
void MyCommentsPage::_markAfterDisplay() {
    if (_marked) return;
    _marked = true;
    QTimer::singleShot(timescale::ms(kMarkDelayMs), this, [] { Api::I().markCommentsRead(); });
}

QWidget* MyCommentsPage::card(QJsonObject comment) {
    _markAfterDisplay();
    const QJsonObject app = me::commentApp(comment);
    QVBoxLayout* texts = nullptr;
    // The card keeps the handler; the QPointer turns a tap into nothing once the page is gone.
    QPointer<MyCommentsPage> self(this);
    Brutal* box = frame(app, texts, [self, app] {
        if (self) openApp(self, app);
    });
    box->setObjectName(QStringLiteral("commentCard"));
    QList<QWidget*> tags;
    // Just an explicit false counts as pending. A missing field, null or 0 compares unequal to
    // false and gives no tag.
    if (comment.value(QLatin1String("approved")) == QJsonValue(false)) {
        Tag* pending = tagOn(QStringLiteral("审核中"), kPendingFill);
        pending->setObjectName(QStringLiteral("pendingTag"));
        tags << pending;
    }
    if (const int unread = me::unreadReplies(comment); unread > 0) {
        Tag* pill = tagOn(QString::number(unread) + QStringLiteral(" 条新回复"), kUnreadFill);
        pill->setObjectName(QStringLiteral("unreadPill"));
        tags << pill;
    }
    titleLine(texts, json::str(comment, QStringLiteral("post_title")), tags);
    auto* content =
        ui::label(json::str(comment, QStringLiteral("content")), 14, 400, &C::ink, kTextLines, 1.45);
    content->setObjectName(QStringLiteral("commentContent"));
    texts->addWidget(content);
    texts->addWidget(ui::label(fmt::ago(json::str(comment, QStringLiteral("date"))), 11.5, 400, &C::ink3, 1));
    const QJsonArray replies = json::arr(comment, QStringLiteral("replies"));
    if (!replies.isEmpty()) texts->addSpacing(4);
    // Entries that are not objects are skipped, and the boxes keep the backend's order.
    for (const QJsonValue& r : replies)
        if (r.isObject()) texts->addWidget(new ReplyBox(r.toObject()));
    return box;
}
