/*
 * Shows a row of avatars that drifts by itself, fed by one request for the active members.
 * ActiveMembers starts hidden, fetches the list in a coroutine, hands it to its MemberStrip and
 * runs a timer once there are at least two members to scroll. Each timer frame gathers the strip's
 * state (offset, hover, press, wheel use) into one record for the motion logic, and the offset
 * that comes back goes to the strip. The strip keeps buttons only for the positions its width
 * covers, creating and deleting them as the offset moves. Members must be set before the ticker
 * starts, because its start condition reads their count.
 */
#include "community/active_members.h"

#include "community/member_page.h"
#include "community/round_avatar.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "platform/motion.h"
#include "ui/icons.h"
#include "ui/on_screen.h"
#include "ui/page_scroll.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A wheel turn this recent counts as the user scrolling the strip.
constexpr int kWheelHoldMs = 250;
// One notch of a wheel moves the strip by one avatar.
constexpr double kNotch = 120;

// One avatar of the strip: a button named after the member, its picture in a coloured ring.
class MemberItem : public QAbstractButton {
public:
    MemberItem(const QJsonObject& member, QColor ring, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("memberItem"));
        const QString name = json::str(member, QStringLiteral("name"));
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        // Focus comes by the Tab key only; a click on an avatar does not take it.
        setFocusPolicy(Qt::TabFocus);
        auto* person = new LineIcon(
            {QStringLiteral("M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0")}, {}, &C::ink2, 22, 2);
        auto* avatar = new RoundAvatar({.url = json::str(member, QStringLiteral("avatar")),
                                        .size = MemberStrip::kAvatar,
                                        .border = 0.8,
                                        .borderColor = &C::ink,
                                        .ring = 1.4,
                                        .ringColor = ring,
                                        .placeholder = person},
                                       this);
        // The picture covers the whole button, so it must let the mouse through or the button
        // would never see a press.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(MemberStrip::kAvatar, MemberStrip::kAvatar);
    }

protected:
    // QAbstractButton leaves this pure virtual, so it must exist; the avatar child does the
    // drawing.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// ----------------------------------------------------------------------------- MemberStrip

MemberStrip::MemberStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("memberStrip"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(int(members::kItemWidth));
}

// The old buttons go first because they are keyed by position, not by member: place() would
// otherwise keep them for the new list. An empty list leaves the strip without buttons.
void MemberStrip::setMembers(QList<QJsonObject> list) {
    _members = std::move(list);
    qDeleteAll(_items);
    _items.clear();
    _offset = 0;
    place();
}

// -1 stands for an endless row. An empty list gives -1 too, but place() returns before asking.
qint64 MemberStrip::itemCount() const {
    return _members.size() == 1 ? 1 : -1;
}

// The offset never falls below 0, which also keeps item numbers from going negative. A strip of
// one member, or none, stays at 0.
void MemberStrip::setOffset(double offset) {
    _offset = _members.size() > 1 ? std::max(0.0, offset) : 0.0;
    place();
}

// The timer is invalid until the first wheel turn, so an untouched strip does not count as
// scrolled.
bool MemberStrip::userScrolling() const {
    return _wheel.isValid() && _wheel.elapsed() < kWheelHoldMs;
}

QList<QAbstractButton*> MemberStrip::items() const {
    QList<qint64> keys = _items.keys();
    std::sort(keys.begin(), keys.end());
    QList<QAbstractButton*> out;
    for (const qint64 k : keys) out << _items.value(k);
    return out;
}

// Needs a non-empty list and n of 0 or more. With 5 members, item 12 shows member 12 % 5 = 2, so
// one member can have several buttons at once on a wide strip.
QAbstractButton* MemberStrip::makeItem(qint64 n) {
    const int count = int(_members.size());
    const int index = int(n % count);
    auto* item = new MemberItem(_members.at(index), members::ringColor(index, count), this);
    item->installEventFilter(this);
    const QJsonObject member = _members.at(index);
    // The click carries its own copy of the member, so it does not look the list up again.
    connect(item, &QAbstractButton::clicked, this, [this, member] { Q_EMIT opened(member); });
    // A child added to a parent that is already on screen stays hidden until it is shown.
    item->show();
    return item;
}

// Brings the buttons in line with the offset and the width. At an offset of 2.5 items and a width
// of 3 items, first is 2 and last is floor(5.5) = 5, so four buttons exist, the outer two cut by
// the edges.
void MemberStrip::place() {
    if (_members.isEmpty()) return;
    const double w = members::kItemWidth;
    qint64 first = 0, last = 0;
    if (itemCount() < 0) {
        first = qint64(std::floor(_offset / w));
        last = qint64(std::floor((_offset + width()) / w));
    }
    // Buttons that left the range are deleted, so their number depends on the width and not on how
    // far the row has run. erase() gives the next valid iterator, hence no ++ in that branch.
    for (auto it = _items.begin(); it != _items.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = _items.erase(it);
        } else {
            ++it;
        }
    }
    const int inset = int((w - kAvatar) / 2);
    for (qint64 n = first; n <= last; ++n) {
        QAbstractButton* item = _items.value(n);
        if (!item) item = _items[n] = makeItem(n);
        // The offset is fractional but widgets sit on whole pixels. Small steps often round to the
        // same x, and then the move below is skipped.
        const int x = int(std::lround(n * w - _offset)) + inset;
        if (item->x() != x || item->y() != (kHeight - kAvatar) / 2) item->move(x, (kHeight - kAvatar) / 2);
    }
}

bool MemberStrip::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            _hovering = true;
            break;
        case QEvent::Leave:
            _hovering = false;
            break;
        case QEvent::MouseButtonPress:
            _pressing = true;
            break;
        case QEvent::MouseButtonRelease:
            _pressing = false;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool MemberStrip::eventFilter(QObject* watched, QEvent* event) {
    // Presses on an avatar hold the strip as presses between them do.
    if (event->type() == QEvent::MouseButtonPress) _pressing = true;
    if (event->type() == QEvent::MouseButtonRelease) _pressing = false;
    // The event is only observed: it goes on to the avatar, which still gets its click.
    return QWidget::eventFilter(watched, event);
}

void MemberStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void MemberStrip::wheelEvent(QWheelEvent* event) {
    // Only a sideways turn (or a turn with Shift) is the strip's: the page keeps the rest.
    QPoint turn = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier) turn = QPoint(turn.y(), 0);
    if (turn.x() == 0 || _members.size() < 2) {
        // An ignored wheel event travels on to the parent, which lets the page scroll.
        event->ignore();
        return;
    }
    _wheel.start();
    // A turn of -120 moves the offset one item forward, and a trackpad's -30 a quarter of one.
    setOffset(_offset - turn.x() / kNotch * members::kItemWidth);
    event->accept();
}

// --------------------------------------------------------------------------- ActiveMembers

ActiveMembers::ActiveMembers(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("activeMembers"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(6);
    auto* fire = new Gi(QStringLiteral("fire"), QColor::fromRgba(kFire), 24);
    fire->setObjectName(QStringLiteral("activeMembersFire"));
    row->addWidget(fire, 0, Qt::AlignVCenter);
    _strip = new MemberStrip;
    row->addWidget(_strip, 1);
    connect(_strip, &MemberStrip::opened, this, [this](const QJsonObject& member) {
        ui::pushPage(this, new UserPage(json::str(member, QStringLiteral("id")),
                                        json::str(member, QStringLiteral("name"))));
    });
    _ticker.setTimerType(Qt::PreciseTimer);
    connect(&_ticker, &QTimer::timeout, this, &ActiveMembers::frame);
    setVisible(false);
    load();
}

QCoro::Task<> ActiveMembers::load() {
    QPointer self(this);
    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(QStringLiteral("/members/active"), false);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        if (self) _settled = true;
        co_return;
    }
    if (!self) co_return;
    QList<QJsonObject> list;
    for (const QJsonValue& v : json::arr(json::toObj(answer), QStringLiteral("items")))
        if (v.isObject()) list.append(v.toObject());
    // Set before setVisible(), which can run showEvent() at once; startTicker() there needs both
    // this flag and the members.
    _settled = true;
    _strip->setMembers(list);
    setVisible(!list.isEmpty());
    // If the parent is not on screen yet this does nothing, and showEvent() starts the ticker
    // later.
    startTicker();
}

// At 18 pixels a second a ratio of 1 gives 55 ms and a ratio of 2 gives 27 ms; the floor of 16 ms
// takes over at high ratios.
int ActiveMembers::frameMs() const {
    return std::max(16, int(1000.0 / (members::kSpeed * devicePixelRatioF())));
}

void ActiveMembers::startTicker() {
    if (!_settled || _strip->members().size() < 2 || !isVisible() || _ticker.isActive()) return;
    // The clock restarts from zero, so the motion must forget the seconds it was given before.
    _motion.reset();
    _clock.start();
    _ticker.start(frameMs());
}

void ActiveMembers::frame() {
    if (!ui::watched(_strip)) {
        // Nobody sees it move: it holds where it is and only looks again now and then.
        _motion.reset();
        if (_ticker.interval() != kRestMs) _ticker.setInterval(kRestMs);
        return;
    }
    // Setting the interval restarts a running timer, so it is done only on a change: after a rest,
    // or when the device pixel ratio differs.
    if (_ticker.interval() != frameMs()) _ticker.setInterval(frameMs());
    tick(double(_clock.nsecsElapsed()) / 1e9);
}

void ActiveMembers::tick(double seconds) {
    const members::StripMotion::Frame f{.seconds = seconds,
                                        .offset = _strip->offset(),
                                        .count = int(_strip->members().size()),
                                        .hovering = _strip->hovering(),
                                        .pressing = _strip->pressing(),
                                        .ready = _strip->width() > 0,
                                        .userScrolling = _strip->userScrolling(),
                                        .animationsOff = motion::animationsDisabled()};
    // Without a value the strip stays where it is.
    if (const std::optional<double> to = _motion.tick(f)) _strip->setOffset(*to);
}

void ActiveMembers::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startTicker();
}

void ActiveMembers::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _ticker.stop();
    _motion.reset();
}
