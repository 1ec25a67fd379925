/*
 * Shows one topic as a card and runs what can be done on it: like, count a view, load the full
 * text, comment, share. The JSON object _t is the single state: build() lays out the whole column
 * from it, while the request handlers change _t, refresh the widgets concerned and then emit
 * topicChanged. The requests are coroutines that can outlive the card, so they hold a QPointer and
 * test it after each co_await before touching a member. A timer drives tick(), which reports a
 * view once the card has been watched.
 */
#include "community/topic_card.h"

#include "account/auth.h"
#include "community/readable_ink.h"
#include "community/topic_actions.h"
#include "community/topic_attachments.h"
#include "community/topic_boards.h"
#include "community/topic_body.h"
#include "community/topic_comments.h"
#include "community/topic_feed_state.h"
#include "core/api.h"
#include "core/json.h"
#include "core/request_failure.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/net_image.h"
#include "ui/on_screen.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/tap_area.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace {

constexpr QRgb kAdminTag = 0xFF0B6BD8;
constexpr QRgb kDigest = 0xFFFFB628;
constexpr QRgb kLockedFill = 0xFFFFC93C;
constexpr int kPad = 14;
constexpr double kTitlePx = 16;
constexpr double kTitleLine = 1.45;

const QStringList kBubble = {QStringLiteral("M4 5h16v11H9l-5 4z")};
const QStringList kHeart = {QStringLiteral("M12 20s-7-4.4-9-9a5 5 0 0 1 9-3 5 5 0 0 1 9 3c-2 4.6-9 9-9 9z")};
const QStringList kShare = {
    QStringLiteral("M18 2.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5zM6 9.5a2.5 2.5 0 1 1 0 5 2.5 "
                   "2.5 0 0 1 0-5zM18 16.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z"),
    QStringLiteral("M8.2 10.8l7.6-4.5M8.2 13.2l7.6 4.5")};

// Holds the replacement clock in a function-local static, so it exists from its first use on. An
// empty function means the system clock is used.
std::function<qint64()>& testClock() {
    static std::function<qint64()> c;
    return c;
}

qint64 now() {
    return testClock() ? testClock()() : QDateTime::currentMSecsSinceEpoch();
}

QString str(const QJsonObject& o, const char* key) {
    return json::str(o, QString::fromLatin1(key));
}

// The author's picture in a thin ring.
class Avatar : public QWidget {
public:
    // The picture is 28 px inside a 30 px widget, which leaves 1 px on each side for the ring. The
    // clip radius of 14 is half of 28 and makes the square picture round.
    explicit Avatar(const QString& url) {
        setFixedSize(30, 30);
        auto* img = new NetImg({.url = url, .fit = BoxFit::Cover, .width = 28, .height = 28}, this);
        img->setClipRadius(14);
        img->setGeometry(1, 1, 28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(C::line, 1));
        p.setBrush(C::bg);
        // A 1 px pen is centred on its path, so the ellipse is inset by half a pixel. Its outer
        // edge then falls on the widget's border instead of being clipped by it.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The board's name in its colour inside a thin border of it.
class BoardChip : public QWidget {
public:
    BoardChip(QString text, QRgb color) : _text(std::move(text)), _color(QColor::fromRgba(color)) {
        setObjectName(QStringLiteral("topicBoard"));
        setFont(ui::font(11.5, 800));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        // The 16 px are 8 on each side of the text. A name 33.4 px wide is rounded up to 34 and
        // gives a chip of 50 by 22.
        return {int(std::ceil(fm.horizontalAdvance(_text))) + 16, 22};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border takes the board's colour as it is, while the text goes through readableInk
        // against the paper colour, so the two can differ.
        const QColor ink = readableInk(_color, C::paper);
        p.setPen(QPen(_color, 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset of 0.6 is half the 1.2 px pen, and the radius of 11 is half the 22 px height,
        // which makes the ends round.
        p.drawPath(ui::roundedPath(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 11));
        p.setPen(ink);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    // The board's own colour. The text colour is worked out from it on each paint, so nothing has
    // to be refreshed here when the paper colour changes.
    QColor _color;
};

// The title: the marks as small tags, then the title wrapping after them.
class TitleLine : public QWidget {
public:
    struct Mark {
        QString text;
        QRgb fill;
        QRgb ink;
    };
    TitleLine(QList<Mark> marks, QString title) : _marks(std::move(marks)), _title(std::move(title)) {
        setObjectName(QStringLiteral("topicTitle"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString title() const { return _title; }
    QStringList marks() const {
        QStringList out;
        for (const Mark& m : _marks) out << m.text;
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutAt(width).height; }
    // The hints need a height before the widget has a real width, so a width of 0 is measured as
    // 1.
    QSize sizeHint() const override { return {std::max(width(), 1), heightForWidth(std::max(width(), 1))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A reference into the cache. It stays valid during the paint because nothing below calls
        // layoutAt() again, and only that method and a font change empty the map.
        const Laid& laid = layoutAt(width());
        const double box = kTitlePx * kTitleLine;
        double x = 0;
        const QFont tagFont = ui::font(11, 900);
        const QFontMetricsF tfm(tagFont);
        for (const Mark& m : _marks) {
            // The tag's width plus the 5 px gap added to x below must match the sum in
            // marksWidth(), or the title would no longer start right after the last tag.
            const double w = tfm.horizontalAdvance(m.text) + 10;
            // Centres the 19 px tag in the title's first row: the row is 16 × 1.45 = 23.2 px high,
            // so the tag starts at 2.1.
            const QRectF r(x, (box - 19) / 2, w, 19);
            p.fillPath(ui::roundedPath(r, 6), QColor::fromRgba(m.fill));
            p.setPen(QColor::fromRgba(m.ink));
            p.setFont(tagFont);
            p.drawText(r, Qt::AlignCenter, m.text);
            x += w + 5;
        }
        p.setPen(C::ink);
        laid.layout->draw(&p, QPointF(0, 0));
    }
    void changeEvent(QEvent* event) override {
        // Cached layouts keep the fonts they were shaped with, so a font change makes every entry
        // stale.
        if (event->type() == QEvent::FontChange) _laid.clear();
        QWidget::changeEvent(event);
    }

private:
    struct Laid {
        std::shared_ptr<QTextLayout> layout;
        int height = 0;
    };
    // The room the tags take in the first row: for each one its text, 10 px of padding and the 5
    // px gap after it. Without marks it is 0 and the title starts at the left edge.
    double marksWidth() const {
        const QFontMetricsF tfm(ui::font(11, 900));
        double x = 0;
        for (const Mark& m : _marks) x += tfm.horizontalAdvance(m.text) + 10 + 5;
        return x;
    }
    // Lays the title out for one width and remembers the result, since height queries and painting
    // ask for the same widths again and again. The returned reference is good until a later call
    // empties the cache.
    const Laid& layoutAt(int width) const {
        const auto hit = _laid.find(width);
        if (hit != _laid.end()) return hit->second;
        auto layout = std::make_shared<QTextLayout>(_title, ui::font(kTitlePx, 900));
        const double box = kTitlePx * kTitleLine;
        // Only the first row is indented past the tags, and the indent stops at 40 px before the
        // right edge. With tags of 70 px in a width of 300, the first row starts at 70 and has 230
        // px; later rows have all 300.
        const double indent = std::min<double>(marksWidth(), std::max(0, width - 40));
        // Half of what the row height leaves over the font's own height, so the text sits in the
        // middle of its row. paintEvent() centres the tags in the same row height, which keeps
        // both on one axis.
        const double ascentPad = (box - QFontMetricsF(ui::font(kTitlePx, 900)).height()) / 2;
        layout->beginLayout();
        double y = 0;
        for (int n = 0;; ++n) {
            QTextLine line = layout->createLine();
            // createLine() gives an invalid line once the whole text is placed; this is the loop's
            // only exit.
            if (!line.isValid()) break;
            const double left = n == 0 ? indent : 0;
            // The width is kept at 1 or more, so a card that is not laid out yet still gets usable
            // lines.
            line.setLineWidth(std::max(1.0, width - left));
            line.setPosition(QPointF(left, y + ascentPad));
            y += box;
        }
        layout->endLayout();
        // Without a title the rows are not counted: the tags alone need one row, 23.2 rounded up
        // to 24 px, and with no tags either the height is 0.
        if (_title.isEmpty()) y = _marks.isEmpty() ? 0 : box;
        // Keeps the cache small while a window is dragged through many widths. The check comes
        // before the insert, so the map holds 17 entries at most, and the entry about to be
        // returned is never the one dropped.
        if (_laid.size() > 16) _laid.clear();
        return _laid.emplace(width, Laid{layout, int(std::ceil(y))}).first->second;
    }

    QList<Mark> _marks;
    QString _title;
    mutable std::map<int, Laid> _laid;
};

// One footer action: the icon and its count.
QWidget* act(LineIcon* icon, ElidedLabel* count, std::function<void()> onTap, const char* name) {
    auto* area = new TapArea(std::move(onTap));
    area->setObjectName(QLatin1String(name));
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    if (count) row->addWidget(count, 0, Qt::AlignVCenter);
    return area;
}

// Whether `w` is on the topmost page of every navigator around it.

}  // namespace

void TopicCard::setClockForTests(std::function<qint64()> c) {
    testClock() = std::move(c);
}

// _t starts as a copy of the topic in the arguments and is the one kept up to date afterwards. It
// is read from _a because `args` has already been moved from.
TopicCard::TopicCard(TopicCardArgs args, QWidget* parent)
    : QWidget(parent), _a(std::move(args)), _t(_a.topic) {
    setObjectName(QStringLiteral("topicCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _column = new QVBoxLayout(this);
    _column->setSpacing(8);
    build();
    _viewTimer.setInterval(kViewTickMs);
    connect(&_viewTimer, &QTimer::timeout, this, &TopicCard::tick);
    // The timer runs for the card's whole life; tick() returns at once when the view is already
    // counted or the topic is not tracked.
    _viewTimer.start();
}

// Takes a new state of the same topic or another topic altogether. Another id resets the view
// count's state and drops the body, so that build() makes a new one instead of reusing the old
// one's fold.
void TopicCard::setTopic(QJsonObject topic) {
    if (json::integer(topic, QStringLiteral("id")) != json::integer(_t, QStringLiteral("id"))) {
        _viewed = false;
        _watch = {};
        // A body belongs to one topic.
        if (_body) {
            _column->removeWidget(_body);
            // deleteLater() keeps the widget alive until control is back in the event loop, so it
            // has to be hidden now or it would still be drawn as a child of the card.
            _body->hide();
            _body->deleteLater();
            _body = nullptr;
        }
    }
    // An owner that hands back the object it got from topicChanged causes no rebuild, because it
    // equals _t. A topic with another id cannot be equal, so a body dropped above does not stay
    // missing.
    if (topic == _t) return;
    _t = std::move(topic);
    build();
}

void TopicCard::setWide(bool wide) {
    // Width mode changes only how the background is painted, so a repaint is enough and no rebuild
    // is needed.
    if (wide == _a.wide) return;
    _a.wide = wide;
    update();
}

// Rebuilds the column from _t. The footer labels, the heart and the spinner are created anew each
// time, so code that waits must read these members again afterwards and not keep the old pointers.
void TopicCard::build() {
    // The body keeps its fold while the card is rebuilt around it.
    if (_body) _column->removeWidget(_body);
    ui::clearLayout(_column);
    _column->setContentsMargins(kPad, 12, kPad, 8);
    _column->addWidget(buildHeader());
    if (topic::showsTitleLine(_t)) _column->addWidget(buildTitle());
    const QString title = str(_t, "title");
    const QJsonValue project = _t.value(QLatin1String("project"));
    if (project.isObject()) _column->addWidget(attachments::projectBlock(project.toObject(), title));

    const QString content = str(_t, "content").trimmed();
    // A topic locked for guests is not marked as cut, so its body does not offer to fetch the
    // rest; the login button further down is shown instead.
    const bool cut = topic::flag(_t, "more") && !topic::flag(_t, "guest_locked");
    if (!content.isEmpty()) {
        if (!_body) {
            QPointer<TopicCard> self(this);
            // The starting fold state from the arguments counts only when a body is created. Later
            // builds reuse the body, and with it whatever the reader has folded or unfolded.
            _body = new TopicBody({.text = content,
                                   .expanded = _a.expanded,
                                   .more = cut,
                                   .onView =
                                       [self] {
                                           if (self) self->view();
                                       },
                                   .onLoad = [self]() -> QCoro::Task<bool> {
                                       if (!self) co_return false;
                                       // Awaited apart.
                                       QCoro::Task<bool> loading = self->loadBody();
                                       co_return co_await std::move(loading);
                                   }});
        } else {
            _body->setText(content, cut);
        }
        _column->addWidget(_body);
        _body->show();
    } else if (_body) {
        // The text is gone and the body was already taken out of the layout above. Clearing the
        // pointer makes a later build with text create a new body.
        _body->deleteLater();
        _body = nullptr;
    }
    if (topic::flag(_t, "guest_locked")) {
        QPointer<TopicCard> self(this);
        auto* locked = new PillBtn({.label = QStringLiteral("登录后看全文和评论"),
                                    .color = ColorRef::rgba(kLockedFill),
                                    .textColor = ColorRef::rgba(0xFF15171C),
                                    .onTap =
                                        [self] {
                                            if (self) showLoginSheet(self, QStringLiteral("看全部内容"));
                                        },
                                    .height = 38});
        locked->setObjectName(QStringLiteral("topicLocked"));
        _column->addWidget(locked, 0, Qt::AlignLeft);
    }
    _spinner = new QWidget;
    auto* spinRow = new QHBoxLayout(_spinner);
    spinRow->setContentsMargins(0, 0, 0, 0);
    spinRow->addWidget(new Spinner(20), 0, Qt::AlignCenter);
    // A rebuild can happen while loadBody() waits, so the new spinner takes over the loading
    // state.
    _spinner->setVisible(_loading);
    _column->addWidget(_spinner);
    const QStringList pictures = topic::images(_t);
    if (!pictures.isEmpty()) _column->addWidget(new PhotoStrip(pictures));
    const QJsonValue ref = _t.value(QLatin1String("ref"));
    // refBlock() can return null, in which case the card shows no block for the reference.
    if (ref.isObject())
        if (QWidget* block = attachments::refBlock(ref.toObject(), title)) _column->addWidget(block);
    _column->addWidget(buildFooter());
    update();
}

QWidget* TopicCard::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QJsonObject author = json::obj(_t, QStringLiteral("author"));
    const QString id = str(author, "id"), name = str(author, "name");
    QPointer<TopicCard> self(this);
    // The id and name are copied into the handler, so a tap opens the author this header was built
    // for.
    auto* who = new TapArea([self, id, name] {
        if (self) ui::pushPage(self, routes::memberPage(id, name));
    });
    who->setObjectName(QStringLiteral("topicAuthor"));
    who->setToolTip(name);
    auto* whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    whoRow->setSpacing(8);
    whoRow->addWidget(new Avatar(str(author, "avatar")), 0, Qt::AlignVCenter);
    auto* nameLabel = ui::label(name, 13.5, 800, &C::ink, 1);
    nameLabel->setObjectName(QStringLiteral("topicAuthorName"));
    whoRow->addWidget(nameLabel, 1, Qt::AlignVCenter);
    row->addWidget(who, 1);
    if (topic::flag(author, "is_admin")) {
        auto* admin = new Tag({.text = QStringLiteral("站长"),
                               .bg = ColorRef::rgba(kAdminTag),
                               .fg = ColorRef::rgba(0xFFFFFFFF)});
        admin->setObjectName(QStringLiteral("topicAdmin"));
        row->addWidget(admin, 0, Qt::AlignVCenter);
    }
    row->addStretch(0);
    const Board& board = boardOf(str(_t, "board"));
    QString boardText = str(_t, "board_name");
    // The name sent with the topic wins; the label of the local board entry is used when it is
    // empty. The colour comes from the local entry in both cases.
    if (boardText.isEmpty()) boardText = board.label;
    row->addWidget(new BoardChip(boardText, board.color), 0, Qt::AlignVCenter);
    auto* dots = new TapArea([self] {
        if (self) self->more();
    });
    dots->setObjectName(QStringLiteral("topicMore"));
    dots->setToolTip(QStringLiteral("更多操作"));
    auto* dotsRow = new QHBoxLayout(dots);
    dotsRow->setContentsMargins(6, 2, 2, 2);
    dotsRow->addWidget(ui::label(QStringLiteral("···"), 16, 900, &C::ink3, 1));
    row->addWidget(dots, 0, Qt::AlignVCenter);
    return header;
}

QWidget* TopicCard::buildTitle() {
    // The order of the appends is the order on screen, left to right: pinned, digest, then the
    // status if the topic has one. The title follows after the last mark.
    QList<TitleLine::Mark> marks;
    if (topic::flag(_t, "pinned")) marks.append({QStringLiteral("顶"), kRed, 0xFFFFFFFF});
    if (topic::flag(_t, "digest")) marks.append({QStringLiteral("精"), kDigest, 0xFF15171C});
    if (const auto status = topic::titleStatus(_t)) marks.append({status->label, status->fill, status->text});
    return new TitleLine(marks, str(_t, "title"));
}

QWidget* TopicCard::buildFooter() {
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("topicFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _footerText = ui::label(topic::footerText(_t), 12, 500, &C::ink3, 1);
    _footerText->setObjectName(QStringLiteral("topicFooterText"));
    row->addWidget(_footerText, 1, Qt::AlignVCenter);
    QPointer<TopicCard> self(this);
    _commentCount = ui::label(QString::number(topic::count(_t, "comments")), 12.5, 800, &C::ink3, 1);
    row->addWidget(act(
        new LineIcon(kBubble, {}, &C::ink3, 17, 1.9), _commentCount,
        [self] {
            if (self) self->comment();
        },
        "topicComment"));
    _heart = new LineIcon(kHeart, {}, &C::ink3, 17, 1.9);
    _likeCount = ui::label(QString(), 12.5, 800, &C::ink3, 1);
    row->addWidget(act(
        _heart, _likeCount,
        [self] {
            if (self) self->like();
        },
        "topicLike"));
    row->addWidget(act(
        new LineIcon(kShare, {}, &C::ink3, 17, 1.9), nullptr,
        [self] {
            if (self) self->share();
        },
        "topicShare"));
    // The heart and its count were created without a state, so this has to run after both exist.
    // Later likes call it alone and leave the rest of the card as it is.
    buildLike();
    return footer;
}

void TopicCard::buildLike() {
    const bool liked = topic::flag(_t, "liked");
    const ColorRef color = liked ? ColorRef::rgba(kRed) : ColorRef(&C::ink3);
    _heart->setPaths(kHeart, liked ? kHeart : QStringList());
    _heart->setColor(color);
    _likeCount->setText(QString::number(topic::count(_t, "likes")));
    // The count is text and gets a red adjusted for reading on the paper colour, while the heart
    // icon keeps the plain red.
    _likeCount->setColor(
        liked ? ColorRef::computed([] { return readableInk(QColor::fromRgba(kRed), C::paper); })
              : ColorRef(&C::ink3));
}

void TopicCard::changed() {
    Q_EMIT topicChanged(_t);
}

// Shows the tap at once and corrects it later. The tap is applied to _t, drawn and announced
// before the request is sent; the answer or the failure is then matched to that tap.
QCoro::Task<> TopicCard::like() {
    QPointer<TopicCard> self(this);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this);
    const bool ok = co_await std::move(login);
    if (!self || !ok) co_return;
    // Read after the login, since the card may have been given another topic while the reader was
    // signing in.
    const std::optional<qint64> id = topics::idOf(_t);
    if (!id) co_return;
    const topic::LikeTap tap = _likes.tap(_t);
    buildLike();
    changed();
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().post(QStringLiteral("/topics/%1/like").arg(*id), QJsonObject()));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return;
    if (outcome.failure) {
        // _likes decides by its return value whether this tap's failure changes what is shown. The
        // message appears in either case.
        if (_likes.failed(tap, _t)) {
            buildLike();
            changed();
        }
        toast(this, *outcome.failure);
        co_return;
    }
    if (_likes.answered(tap, _t, json::toObj(outcome.answer))) {
        buildLike();
        changed();
    }
}

QCoro::Task<> TopicCard::view() {
    if (_viewed || !topic::flag(_t, "track_visible")) co_return;
    const std::optional<qint64> id = topics::idOf(_t);
    if (!id) co_return;
    // Set before the request goes out. tick() and the body's onView can both get here while it is
    // pending, and this keeps the second call from sending it again. A failed request leaves it
    // set, so the view is not retried until the card gets another id.
    _viewed = true;
    QPointer<TopicCard> self(this);
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().post(QStringLiteral("/topics/%1/view").arg(*id), QJsonObject()));
    const RequestOutcome outcome = co_await std::move(request);
    // The card may hold another topic by now, and the count in the answer belongs to the id that
    // was asked for.
    if (!self || outcome.failure || topics::idOf(_t) != id) co_return;
    const QJsonObject answer = json::toObj(outcome.answer);
    if (!answer.contains(QLatin1String("views"))) co_return;
    _t.insert(QStringLiteral("views"), answer.value(QLatin1String("views")));
    // Only the footer line shows the views, so the card is not rebuilt for it.
    _footerText->setText(topic::footerText(_t));
    changed();
}

// Fetches the whole topic for the body's unfold and returns true only when the full text is in
// place. A call while another one is running returns false and sends nothing.
QCoro::Task<bool> TopicCard::loadBody() {
    if (_loading) co_return false;
    const std::optional<qint64> id = topics::idOf(_t);
    if (!id) co_return false;
    QPointer<TopicCard> self(this);
    _loading = true;
    _spinner->setVisible(true);
    // The state at the time of asking, compared with _t after the wait to see whether anything
    // changed in between.
    const QJsonObject before = _t;
    // Awaited apart.
    QCoro::Task<RequestOutcome> request =
        outcomeOf(Api::I().get(QStringLiteral("/topics/%1").arg(*id), false));
    const RequestOutcome outcome = co_await std::move(request);
    if (!self) co_return false;
    _loading = false;
    _spinner->setVisible(false);
    if (outcome.failure) {
        toast(this, *outcome.failure);
        co_return false;
    }
    // If _t changed during the wait, the answer is dropped and the unfold is told false, so older
    // values do not overwrite newer ones.
    if (_t != before) co_return false;
    const QJsonObject full = json::toObj(outcome.answer);
    // Merges key by key: the answer's values replace the old ones, and keys it does not carry stay
    // as they were.
    for (auto it = full.begin(); it != full.end(); ++it) _t.insert(it.key(), it.value());
    // Comes after the merge, so a "more" in the answer cannot mark the text as cut again.
    _t.insert(QStringLiteral("more"), false);
    // Must come before the return: it gives the body the full text, which the waiting unfold
    // relies on when it gets true.
    build();
    changed();
    co_return true;
}

QCoro::Task<> TopicCard::comment() {
    QPointer<TopicCard> self(this);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this);
    const bool ok = co_await std::move(login);
    if (!self || !ok) co_return;
    // The sheet reports the new number of comments through this handler, which can be called after
    // the card is gone. It updates the one label and announces the change without a rebuild.
    commentSheet(this, _t, [self](int count) {
        if (!self) return;
        self->_t.insert(QStringLiteral("comments"), count);
        self->_commentCount->setText(QString::number(count));
        self->changed();
    });
}

void TopicCard::share() {
    routes::openShare(this, topic::shareData(_t, Api::I().site()));
}

void TopicCard::more() {
    topicMore(this, _t, _a.onChanged, _a.onRemoved);
}

// True when at least half of the card's height lies inside the viewport of the nearest scroll area
// around it. A card outside any scroll area does not count as watched.
bool TopicCard::isWatched() const {
    if (!ui::watched(this)) return false;
    const QAbstractScrollArea* area = nullptr;
    for (const QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<const QAbstractScrollArea*>(w);
    // Without the height check a card not laid out yet would pass the last line, because 0 >= 0 is
    // true.
    if (!area || height() <= 0) return false;
    // Both rectangles are mapped to the window, so they can be compared however deep the card is
    // nested in the scroll area.
    const QRect mine(mapTo(window(), QPoint(0, 0)), size());
    const QRect view(area->viewport()->mapTo(window(), QPoint(0, 0)), area->viewport()->size());
    // Doubling the visible part avoids a division: of a 300 px card, 150 visible pixels are enough
    // and 149 are not.
    return mine.intersected(view).height() * 2 >= height();
}

void TopicCard::tick() {
    if (_viewed || !topic::flag(_t, "track_visible")) return;
    // _watch is also told when the card is not watched, and it gets the time from now() so that
    // tests can drive it with their own clock. view() runs on as a coroutine after this call
    // returns.
    if (_watch.tick(isWatched(), now())) view();
}

void TopicCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_a.wide)
        ui::paintFramed(p, QRectF(rect()), 16, 2, C::paper, C::line);
    else
        p.fillRect(rect(), C::paper);
}
