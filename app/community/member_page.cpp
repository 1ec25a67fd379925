// UserPage and its listed-apps tab.
#include "community/member_page.h"

#include "catalog/cards.h"
#include "community/members_logic.h"
#include "community/round_avatar.h"
#include "community/tab_label.h"
#include "community/topic_feed.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/spinner.h"
#include "ui/tap_area.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kAvatar = 68;
constexpr int kFeedWidth = 1180;

const QStringList kPerson = {QStringLiteral("M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0")};

// The box is returned without a parent; the layout it is added to takes it over.
QWidget* note(const QString& text, const char* name) {
    auto* label = ui::label(text, 14, 400, &C::ink3, 0);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(24, 48, 24, 24);
    lay->addWidget(label);
    return box;
}

}  // namespace

// --------------------------------------------------------------------------- Contributions

Contributions::Contributions(qint64 id, QWidget* parent) : QWidget(parent), _id(id) {
    setObjectName(QStringLiteral("contributions"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll(kFeedWidth);
    _scroll->setObjectName(QStringLiteral("contributionsScroll"));
    outer->addWidget(_scroll);
    auto* list = new QWidget;
    _column = new QVBoxLayout(list);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(10);
    _scroll->column()->addWidget(list);
    // Takes up the spare height, so a short list stays at the top.
    _scroll->column()->addStretch(1);
}

void Contributions::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The request waits until the tab is first shown, so a visitor who never opens it causes none.
    // load() leaves Idle at once and nothing returns to it, so showing the tab again neither
    // fetches anew nor retries a failure.
    if (_state == State::Idle) load();
}

void Contributions::reload() {
    // Keeps to one request at a time; load() has no such check, and two overlapping answers would
    // each rewrite _apps and the rows.
    if (_state == State::Loading) return;
    load();
}

QCoro::Task<> Contributions::load() {
    // The widget can be destroyed while the request is awaited. The coroutine's locals survive
    // that but its members do not, so no member may be touched after the await until this pointer
    // has been tested.
    QPointer self(this);
    // Set before the first suspension, so that a reload() or show event arriving during the
    // request finds Loading and starts nothing.
    _state = State::Loading;
    build();
    QJsonValue answer;
    bool failed = false;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(members::worksPath(_id), false);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        // Only noted here, so that failure and success both pass the same check of `self` below.
        failed = true;
    }
    if (!self) co_return;
    _apps.clear();
    if (!failed) {
        // Entries that are not objects are dropped: an "items" of one object and one null gives a
        // single row, and a list of nulls alone ends in Empty.
        for (const QJsonValue& v : json::arr(json::toObj(answer), QStringLiteral("items")))
            if (v.isObject()) _apps.append(v.toObject());
    }
    // Failure is tested first because _apps is empty then too, and would otherwise be shown as
    // having no contributions.
    _state = failed ? State::Failed : _apps.isEmpty() ? State::Empty : State::Shown;
    build();
}

void Contributions::build() {
    // Rebuilds the column from scratch for the current state. _rows points at widgets inside this
    // column, so both have to be emptied together.
    ui::clearLayout(_column);
    _rows.clear();
    switch (_state) {
        case State::Idle:
            return;
        case State::Loading: {
            auto* spinner = new Spinner(28);
            spinner->setObjectName(QStringLiteral("contributionsSpinner"));
            _column->addWidget(ui::centred(spinner, 30));
            return;
        }
        case State::Failed: {
            // The state is Failed while this button shows, so reload() gets past its check and the
            // spinner replaces the button.
            auto* retry = new TapArea([this] { reload(); });
            retry->setObjectName(QStringLiteral("contributionsRetry"));
            retry->setCursor(Qt::PointingHandCursor);
            retry->setFocusPolicy(Qt::TabFocus);
            auto* lay = new QHBoxLayout(retry);
            lay->setContentsMargins(12, 8, 12, 8);
            lay->addWidget(ui::label(QStringLiteral("重新加载投稿"), 14, 800, ColorRef::rgba(C::kBlue), 1));
            _column->addWidget(ui::centred(retry, 30));
            return;
        }
        case State::Empty:
            _column->addWidget(note(QStringLiteral("暂无已上架投稿"), "contributionsEmpty"));
            return;
        case State::Shown:
            for (const QJsonObject& app : _apps) {
                auto* row = new AppRow(app);
                row->setObjectName(QStringLiteral("contributionRow"));
                _rows.append(row);
                _column->addWidget(row);
            }
            return;
    }
}

// -------------------------------------------------------------------------------- UserPage

UserPage::UserPage(QString id, QString name, QWidget* parent)
    : QWidget(parent), _id(std::move(id)), _name(std::move(name)) {
    setObjectName(QStringLiteral("userPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = QStringLiteral("个人主页"), .actions = {}, .back = true}));
    // Header and tabs keep to the width of the topics' column below them.
    auto* top = new QWidget;
    top->setMaximumWidth(kFeedWidth);
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(0);
    topCol->addWidget(buildHeader());
    auto* centre = new QHBoxLayout;
    centre->addWidget(top);
    outer->addLayout(centre);

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 0, 16, 0);
    tabRow->setSpacing(18);
    const QStringList titles = {QStringLiteral("历史帖子"), QStringLiteral("已上架投稿")};
    for (int i = 0; i < titles.size(); ++i) {
        // The index is captured by value because the loop variable is gone by the time of a tap.
        // The first tab starts as current, matching the stacked layout, which shows its first page
        // by default.
        auto* tab = new TabLabel(titles.at(i), i == 0, [this, i] { setTab(i); });
        tab->setObjectName(QStringLiteral("userTab"));
        tab->setFocusPolicy(Qt::TabFocus);
        _tabs.append(tab);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    topCol->addLayout(tabRow);

    auto* pages = new QWidget;
    _pages = new QStackedLayout(pages);
    outer->addWidget(pages, 1);
    // Only a positive whole number names a member; anything else would ask for other lists.
    if (const std::optional<qint64> member = members::pathId(_id)) {
        // The feed gets the parsed number written out again, not the raw _id string.
        _feed = new TopicFeed({.embedded = true, .user = QString::number(*member), .title = _name});
        _works = new Contributions(*member);
        _pages->addWidget(_feed);
        _pages->addWidget(_works);
        // Comes after buildHeader(), since the answer is written into the labels and avatar
        // created there.
        loadProfile(*member);
    } else {
        // Added twice because a widget can sit in only one place of the stack, and setTab() needs
        // a page at index 1 as well. No feed, contributions tab or profile request is started on
        // this path.
        _pages->addWidget(note(QStringLiteral("没有找到这位用户"), "userMissing"));
        _pages->addWidget(note(QStringLiteral("没有找到这位用户"), "userMissing"));
    }
}

void UserPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QWidget* UserPage::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("userHeader"));
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(16, 4, 16, 12);
    col->setSpacing(0);
    _avatar = new RoundAvatar(
        {.size = kAvatar, .border = 2, .placeholder = new LineIcon(kPerson, {}, &C::ink2, 34, 1.8)});
    _avatar->setObjectName(QStringLiteral("userAvatar"));
    col->addWidget(_avatar, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    _nameLabel = ui::label(QString(), 22, 900, &C::ink, 1);
    _nameLabel->setObjectName(QStringLiteral("userName"));
    _nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(_nameLabel);
    _bioLabel = ui::label(QString(), 13.5, 400, &C::ink2, 2, 1.45);
    _bioLabel->setObjectName(QStringLiteral("userBio"));
    _bioLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addSpacing(6);
    col->addWidget(_bioLabel);
    // Fills the header before any answer has come, from an empty profile and the name passed to
    // the constructor.
    fillHeader();
    return header;
}

void UserPage::fillHeader() {
    const QJsonObject profile = _profile.value_or(QJsonObject());
    _nameLabel->setText(members::shownName(profile, _name));
    const QString bio = members::shownBio(profile);
    _bioLabel->setText(bio);
    // A hidden label takes no room in the layout, so an empty bio leaves no blank line.
    _bioLabel->setVisible(!bio.isEmpty());
    _avatar->setUrl(json::str(profile, QStringLiteral("avatar")));
}

QString UserPage::shownName() const {
    return _nameLabel->text();
}

QString UserPage::shownBio() const {
    // isVisibleTo() looks only at the label's own hiding within this page, so the bio is also
    // reported while the page itself is not on screen.
    return _bioLabel->isVisibleTo(this) ? _bioLabel->text() : QString();
}

QCoro::Task<> UserPage::loadProfile(qint64 id) {
    QPointer self(this);
    QJsonValue answer;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(members::profilePath(id), false);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
        // The header keeps what it already shows; the failure is not reported on the page.
        if (self) _profileSettled = true;
        co_return;
    }
    if (!self) co_return;
    // Means the request has ended, not that a profile arrived: it is also set after an exception
    // and for an answer that is not an object.
    _profileSettled = true;
    if (!answer.isObject()) co_return;
    _profile = answer.toObject();
    fillHeader();
}

void UserPage::setTab(int tab) {
    // With two tabs only 0 and 1 pass; any other index leaves the current tab as it is.
    if (tab < 0 || tab >= _tabs.size()) return;
    _tab = tab;
    for (int i = 0; i < _tabs.size(); ++i) _tabs.at(i)->setCurrent(i == tab);
    // Tab and page share one index, so titles and pages must be added in the same order. Switching
    // to the contributions page for the first time triggers its show event and with it the load.
    _pages->setCurrentIndex(tab);
}
