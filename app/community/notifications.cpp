/*
 * Draws the message list out of Notifier's store, first from what it already holds and again once
 * a forced refresh has ended. build() takes a filtered snapshot and starts the rows over;
 * appendRows() then extends them chunk by chunk, with the size of _rows as the next index into
 * _shown. The seen mark is read with the first rows and kept, and only after that does load() mark
 * everything read, so new rows keep their look during the visit. A tap on a row comes back to
 * open().
 */
#include "community/notifications.h"

#include "catalog/cards.h"
#include "community/notifications_logic.h"
#include "community/notifier.h"
#include "community/notify.h"
#include "community/round_avatar.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 860;
// New messages sit on a light fill in both palettes, so they take the light palette's inks.
constexpr QRgb kNewFill = 0xFFFFF8DC;
constexpr QRgb kNewInk = 0xFF15171C;
constexpr QRgb kNewMuted = 0xFF63666D;
constexpr QRgb kNewDot = 0xFFFF6B5B;
// Rows are added while the end of the list is nearer than this below the view.
constexpr int kMoreDistance = 600;

class Dot : public QWidget {
public:
    Dot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kNewDot));
        p.drawEllipse(QRectF(rect()));
    }
};

// The trimmed picture address may be empty; the glyph for the message's type goes along as the
// placeholder.
QWidget* avatarOf(const QJsonObject& item) {
    const QString url = json::str(item, QStringLiteral("avatar")).trimmed();
    auto* glyph = new Gi(notices::glyph(json::str(item, QStringLiteral("type"))), std::nullopt, 22);
    glyph->setObjectName(QStringLiteral("noticeGlyph"));
    auto* avatar = new RoundAvatar({.url = url, .size = 40, .border = 1.5, .placeholder = glyph});
    avatar->setObjectName(QStringLiteral("noticeAvatar"));
    return avatar;
}

// Builds one row without a parent; the caller's layout takes it over. The index is the place in
// the whole list, so the second chunk starts at 12, not at 0.
QWidget* noticeRow(NotificationsPage* page, const QJsonObject& item, int index, bool isNew) {
    const ColorRef ink = isNew ? ColorRef::rgba(kNewInk) : ColorRef(&C::ink);
    const ColorRef muted = isNew ? ColorRef::rgba(kNewMuted) : ColorRef(&C::ink3);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(avatarOf(item), 0, Qt::AlignTop);
    row->addSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    // The layout adds no gaps of its own: each optional line brings its gap, so a message without
    // text or quote leaves no hole.
    texts->setSpacing(0);
    auto* title = ui::label(json::str(item, QStringLiteral("title")), 14.5, 900, ink, 0);
    title->setObjectName(QStringLiteral("noticeTitle"));
    texts->addWidget(title);
    const QString text = json::str(item, QStringLiteral("text"));
    if (!text.isEmpty()) {
        texts->addSpacing(3);
        auto* body = ui::label(text, 13.5, 400, ink, 0, 1.5);
        body->setObjectName(QStringLiteral("noticeText"));
        texts->addWidget(body);
    }
    const QString sub = notices::quoted(item);
    if (!sub.isEmpty()) {
        texts->addSpacing(5);
        auto* quote = ui::label(sub, 12.5, 400, muted, 1);
        quote->setObjectName(QStringLiteral("noticeSub"));
        texts->addWidget(quote);
    }
    texts->addSpacing(4);
    auto* when = ui::label(fmt::ago(json::str(item, QStringLiteral("date"))), 11.5, 400, muted, 1);
    when->setObjectName(QStringLiteral("noticeAgo"));
    texts->addWidget(when);
    row->addLayout(texts, 1);

    if (isNew) {
        auto* dot = new Dot;
        dot->setObjectName(QStringLiteral("noticeDot"));
        auto* dotBox = new QVBoxLayout;
        dotBox->setContentsMargins(8, 4, 0, 0);
        dotBox->addWidget(dot);
        // The stretch takes the height left over and holds the dot at the top of the row.
        dotBox->addStretch(1);
        row->addLayout(dotBox);
    }

    // The tap handler keeps its own copy of the message, since build() replaces _shown, and only a
    // weak pointer to the page.
    QPointer<NotificationsPage> target(page);
    auto* card = new Brutal({.child = content,
                             .color = isNew ? ColorRef::rgba(kNewFill) : ColorRef(&C::paper),
                             .radius = 18,
                             .depth = 3,
                             .border = 2,
                             .padding = QMarginsF(12, 12, 12, 12),
                             .onTap = [target, item] {
                                 if (target) target->open(item);
                             }});
    card->setObjectName(isNew ? QStringLiteral("noticeRowNew") : QStringLiteral("noticeRow"));
    auto* slide = new FadeSlide(index, card);
    slide->setObjectName(QStringLiteral("noticeSlide"));
    return slide;
}

}  // namespace

NotificationsPage::NotificationsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notificationsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("notificationsScroll"));
    outer->addWidget(_scroll);
    QVBoxLayout* column = _scroll->column();

    auto* settings = new IconBtn({.icon = new Gi(QStringLiteral("bulb"), std::nullopt, 22),
                                  .onTap = [this] { openSettings(); },
                                  .size = 42});
    settings->setObjectName(QStringLiteral("notifySettingsButton"));
    settings->setToolTip(QStringLiteral("通知设置"));
    column->addWidget(new TopBar({.title = QStringLiteral("消息"), .actions = {settings}, .back = true}));

    // Status and rows have separate holders, so build() can empty both without touching the title
    // bar.
    auto* status = new QWidget;
    _status = new QVBoxLayout(status);
    _status->setContentsMargins(0, 0, 0, 0);
    column->addWidget(status);
    auto* list = new QWidget;
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(16, 6, 16, 40);
    _list->setSpacing(10);
    column->addWidget(list);
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);

    QScrollBar* bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &NotificationsPage::checkEnd);
    // Added rows and a resized window change the range without a scroll. If 300 is left below the
    // view after the first 12 rows, the range change brings the next 12, and so on until at least
    // 600 is left.
    connect(bar, &QScrollBar::rangeChanged, this, &NotificationsPage::checkEnd);

    // Stored messages show at once, before the request in load() is answered.
    build();
    load();
}

void NotificationsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> NotificationsPage::load() {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<> refresh = Notifier::refresh(true);
    co_await std::move(refresh);
    // The page may have been closed during the wait; then no member may be touched, and the
    // messages stay unread.
    if (!self) co_return;
    // Cleared before build(), which would otherwise show the spinner again for an empty list. A
    // failed refresh also ends here, with the list the store had.
    _loading = false;
    build();
    // Must follow build(): the rows made there take the old mark, which this call moves on to the
    // newest message.
    Notifier::markAllRead();
}

QCoro::Task<> NotificationsPage::openSettings() {
    QPointer self(this);
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(this, new NotifySettingsPage);
    co_await std::move(pushed);
    // Switched-off types leave the list as soon as the reader is back.
    if (self) build();
}

// Starts the list over from the store and the current switches. Only the first chunk is made
// again; _mark survives, so rows that were new are still drawn as new.
void NotificationsPage::build() {
    _shown = notices::shown(Notifier::items());
    ui::clearLayout(_status);
    ui::clearLayout(_list);
    // appendRows() goes on from the size of this list, so it has to be empty once the widgets are
    // gone.
    _rows.clear();
    if (_shown.isEmpty()) {
        // Until load() has its answer an empty list means waiting; afterwards it means there is
        // nothing to show.
        if (_loading) {
            auto* spinner = new Spinner(28);
            spinner->setObjectName(QStringLiteral("notificationsSpinner"));
            _status->addWidget(ui::centred(spinner, 40));
        } else {
            auto* empty = new Empty(
                {.text = QStringLiteral("还没有消息\n有人回复、点赞你，或者投稿审核完，都会在这里告诉你")});
            empty->setObjectName(QStringLiteral("notificationsEmpty"));
            _status->addWidget(empty);
        }
        return;
    }
    appendRows();
}

void NotificationsPage::appendRows() {
    // Read once per page. On a first run with an empty store, refresh() has already stored the
    // newest date by now, so no row is drawn as new.
    if (!_mark) _mark = Notifier::seen();
    // A list of 30 grows to 12, 24 and then 30 rows; with all rows made, the loop does not run.
    const qsizetype end = std::min(_shown.size(), _rows.size() + kChunk);
    for (qsizetype i = _rows.size(); i < end; ++i) {
        const QJsonObject& item = _shown.at(i);
        QWidget* row = noticeRow(this, item, int(i), Notifier::isNewer(item, *_mark));
        _rows.append(row);
        _list->addWidget(row);
    }
}

void NotificationsPage::checkEnd() {
    // With all rows made there is nothing to add, however near the end is.
    if (_rows.size() >= _shown.size()) return;
    if (_scroll->remaining() < kMoreDistance) appendRows();
}

void NotificationsPage::open(const QJsonObject& item) {
    const notices::Target target = notices::targetOf(item);
    switch (target.kind) {
        case notices::Target::Kind::Topic:
            ui::pushPage(this, routes::topicPage(target.id));
            break;
        case notices::Target::Kind::App:
            // The message gives only the app's id, so the app is passed as an object with that id
            // and a blank title.
            openApp(this, QJsonObject{{"id", target.id}, {"title", ""}});
            break;
        case notices::Target::Kind::Vip:
            ui::pushPage(this, routes::vipPage());
            break;
        case notices::Target::Kind::None:
            break;
    }
}
