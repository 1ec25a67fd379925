/*
 * Keeps three pieces of state apart, the latest backend answer, the folder map and the picks, and
 * rebuilds rows, chips and compare button from them. Answers arrive through watch() until the
 * stream ends or fails; taps go through select(), pick() and move(), which change the state first
 * and then call the build functions. The dialogs do not touch the page's state: the folder dialog
 * closes its sheet with a name or with nothing, and move() acts on that result. Folder edits are
 * written to the preferences in move() alone.
 */
#include "account/favs.h"

#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/check_box.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/sheet.h"
#include "ui/side_scroll.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Shared by the bars and the scrolled list, so that both have the same widest column.
constexpr int kMaxWidth = 860;
constexpr int kSide = 16;
constexpr int kChipStrip = 48;
constexpr int kIcon = 40;
constexpr int kGap = 18;

const QStringList kFolder = {
    QStringLiteral("M3.5 7.5a2 2 0 0 1 2-2h4l2 2.2h7a2 2 0 0 1 2 2v7.8a2 2 0 0 1-2 2h-13a2 "
                   "2 0 0 1-2-2z")};

// A small outlined action of a dialog or a row.
PillBtn* action(const QString& label, std::function<void()> onTap, QWidget* icon = nullptr) {
    return new PillBtn({.label = label, .onTap = std::move(onTap), .height = 34, .icon = icon});
}

// The dialog that names the folder of one app: closes with the name (trimmed, "" to take
// it out of its folder) or with nothing.
QWidget* folderDialog(QWidget* panel, const QString& start, const QStringList& folders) {
    // Returned without a parent; the sheet that asked for the content takes it from here.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("folderDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);
    col->addWidget(ui::label(QStringLiteral("本机收藏夹"), 19, 900, &C::ink, 1));
    col->addSpacing(14);
    // The limit applies to typed names only: moveTo() does not test the length, and a name stored
    // earlier can be chosen by its chip whatever its length.
    auto* field = new Field({.text = start,
                             .hint = QStringLiteral("输入名称，留空移回未分组"),
                             .maxLength = favs::kMaxFolderName});
    field->setObjectName(QStringLiteral("folderName"));
    col->addWidget(field);
    // Guards the callbacks below: the pointer turns null once the panel is destroyed, so a late
    // tap does nothing.
    QPointer<QWidget> inside(panel);
    // Used by both the Return key and the save button, so the two trim alike: "  Work " closes the
    // sheet with "Work", and blanks alone give "", which takes the app out of its folder.
    const auto save = [inside, field] {
        if (inside) closeSheet(inside, field->text().trimmed());
    };
    // With box as the context the connection ends when the dialog goes, so the raw field pointer
    // in save is not used after that.
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, box, save);
    if (!folders.isEmpty()) {
        col->addSpacing(12);
        auto* chips = new QWidget;
        auto* flow = new cardparts::FlowLayout(0, 0, true, chips);
        for (const QString& name : folders) {
            // Choosing an existing folder answers at once with the stored name; the text in the
            // field is ignored.
            auto* chip = new PickChip({.label = name, .onTap = [inside, name] {
                                           if (inside) closeSheet(inside, name);
                                       }});
            chip->setObjectName(QStringLiteral("folderChoice"));
            flow->addWidget(chip);
        }
        col->addWidget(chips);
    }
    col->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Closes without a value, which move() tells apart from the empty name.
    auto* cancel = action(QStringLiteral("取消"), [inside] {
        if (inside) closeSheet(inside);
    });
    cancel->setObjectName(QStringLiteral("folderCancel"));
    buttons->addWidget(cancel);
    auto* ok = new PillBtn({.label = QStringLiteral("保存"),
                            .color = &C::ink,
                            .textColor = &C::bg,
                            .onTap = save,
                            .height = 34});
    ok->setObjectName(QStringLiteral("folderSave"));
    buttons->addWidget(ok);
    col->addLayout(buttons);
    field->lineEdit()->setFocus();
    return box;
}

// One app of the comparison, top to bottom.
QWidget* compareColumn(QWidget* panel, const QJsonObject& app) {
    const favs::Column c = favs::column(app);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("compareColumn"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(6, 0, 6, 0);
    col->setSpacing(6);
    col->addWidget(new AppIcon(app, kIcon), 0, Qt::AlignLeft);
    auto* title = ui::label(c.title, 15, 900, &C::ink, 2);
    title->setObjectName(QStringLiteral("compareTitle"));
    col->addWidget(title);
    auto* summary = ui::label(c.summary, 12.5, 400, &C::ink2, 0, 1.4);
    summary->setObjectName(QStringLiteral("compareSummary"));
    col->addWidget(summary);
    col->addWidget(cardparts::rule());
    // The three lines differ only in text and object name; both strings of a pair travel together
    // so that they cannot get out of step.
    for (const auto& [text, name] :
         {std::pair{c.platforms, "comparePlatforms"}, std::pair{c.downloads, "compareDownloads"},
          std::pair{c.stars, "compareStars"}}) {
        auto* line = ui::label(text, 13, 600, &C::ink, 0);
        line->setObjectName(QLatin1String(name));
        col->addWidget(line);
    }
    QPointer<QWidget> inside(panel);
    // The app is captured by value, since the reference passed in need not outlive this function.
    auto* open = action(QStringLiteral("查看详情"), [inside, app] {
        if (inside) openApp(inside, app);
    });
    open->setObjectName(QStringLiteral("compareOpen"));
    col->addWidget(open, 0, Qt::AlignLeft);
    // Takes up the spare height, so a column with a short summary still starts at the top beside a
    // longer one.
    col->addStretch(1);
    return box;
}

// Works for a list of any length; the rule that there are exactly two apps is kept by
// compareSelected().
QWidget* compareDialog(QWidget* panel, const QList<QJsonObject>& picks) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("compareDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);
    col->addWidget(ui::label(QStringLiteral("应用对比"), 19, 900, &C::ink, 1));
    col->addSpacing(14);
    auto* row = new QWidget;
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(12);
    // The equal stretch factor shares the width evenly, whatever the length of the titles.
    for (const QJsonObject& app : picks) columns->addWidget(compareColumn(panel, app), 1);
    // Only the columns go into the scroll area, so the heading and the close button stay in place.
    // This goes with the managesScroll option that compareSelected() passes to the sheet.
    col->addWidget(ui::bareScroll(row), 1);
    col->addSpacing(14);
    QPointer<QWidget> inside(panel);
    auto* close = action(QStringLiteral("关闭"), [inside] {
        if (inside) closeSheet(inside);
    });
    close->setObjectName(QStringLiteral("compareClose"));
    col->addWidget(close, 0, Qt::AlignRight);
    return box;
}

}  // namespace

// The widgets are made first and filled last: the build functions use _compare, _chipRow, _scroll
// and _list without testing them for null.
FavsPage::FavsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("favsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bars keep to the list's column.
    auto* head = new QWidget;
    head->setMaximumWidth(kMaxWidth);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(0);
    _compare =
        new PillBtn({.label = favs::compareLabel(0), .onTap = [this] { compareSelected(); }, .height = 38});
    _compare->setObjectName(QStringLiteral("favsCompare"));
    headColumn->addWidget(
        new TopBar({.title = QStringLiteral("我的收藏"), .actions = {_compare}, .back = true}));
    auto* chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(kSide, 6, kSide, 0);
    _chipRow->setSpacing(0);
    auto* strip = new SideScroll;
    strip->setFixedHeight(kChipStrip);
    strip->setWidget(chips);
    strip->setObjectName(QStringLiteral("favsFolders"));
    headColumn->addWidget(strip);
    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(head);
    outer->addLayout(headRow);
    _scroll = new PageScroll(kMaxWidth);
    _scroll->setObjectName(QStringLiteral("favsScroll"));
    outer->addWidget(_scroll, 1);
    auto* list = new QWidget;
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(kSide, 8, kSide, 60);
    _list->setSpacing(kGap);
    _scroll->column()->addWidget(list);
    _scroll->column()->addStretch(1);
    buildCompare();
    buildChips();
    buildList();
    // Comes last because a QCoro task starts running at once, up to its first suspension, and may
    // call buildList() before the constructor returns. Until an answer or a failure arrives, the
    // list shows the spinner.
    watch();
}

void FavsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// Reads the map on first use and then keeps it, so edits through the returned reference are seen
// by the chips and the rows at once. The key is settled in the same step: the map is later saved
// under the key it was read from, even if the user has changed meanwhile.
favs::Folders& FavsPage::folderMap() {
    if (!_folders) {
        _key = favs::folderKey(Api::I().user());
        _folders = favs::Folders::read(Api::I().prefs().getString(_key));
    }
    return *_folders;
}

QString FavsPage::key() {
    // Called for its side effect, as _key is empty until the map has been read.
    folderMap();
    return _key;
}

QCoro::Task<> FavsPage::watch() {
    // The page can be destroyed while this coroutine is suspended. The guard is therefore tested
    // after each wait, before a member is touched.
    QPointer self(this);
    try {
        auto stream = Api::I().watch(QStringLiteral("/me/favorites"), std::chrono::milliseconds(0));
        auto it = co_await stream.begin();
        // Runs after the wait for the first answer as well as after the one at the end of the
        // body, so a single test of self covers both.
        while (self && it != stream.end()) {
            _data = *it;
            buildList();
            // The next answer replaces the whole of _data; nothing is merged. Picks and folders
            // are left as they are.
            co_await ++it;
        }
    } catch (const ApiError& e) {
        // The handlers sit outside the loop, so a failure ends the watch. It is shown only if no
        // answer has come yet, because buildList() looks at _data first; after an answer the rows
        // stay.
        if (!self) co_return;
        _failure = e.message;
        buildList();
    } catch (const std::exception& e) {
        if (!self) co_return;
        _failure = QString::fromUtf8(e.what());
        buildList();
    }
}

void FavsPage::select(QString folder) {
    // The name comes by value, so it does not depend on the chip that was tapped, which
    // buildChips() replaces. It is not checked against the known folders: an unknown name simply
    // gives the empty message.
    _selected = std::move(folder);
    buildChips();
    buildList();
}

void FavsPage::pick(const QJsonObject& app, bool ticked) {
    // Must come before the rebuild. The reference can point into the callback of the row's check
    // box, and buildList() replaces that row; set() takes its own copy first.
    _picks.set(app, ticked);
    buildCompare();
    // All rows are rebuilt, not just the one ticked, because the second pick disables the boxes of
    // the other apps and unticking one enables them again.
    buildList();
}

void FavsPage::buildCompare() {
    // With one pick the label reads "对比 1/2" and the button stays disabled in the paler colour;
    // only 2 of 2 enables it.
    const bool ready = _picks.size() == favs::kMaxPicks;
    _compare->setLabel(favs::compareLabel(_picks.size()));
    _compare->setEnabled(ready);
    _compare->setTextColor(ready ? &C::ink : &C::ink3);
}

void FavsPage::buildChips() {
    ui::clearLayout(_chipRow);
    // The stored pointers refer to the chips just cleared from the row, so they must go too.
    _chips.clear();
    // The two fixed filters come first and are not part of the map; moveTo() refuses their names,
    // so a move cannot create a second chip with the same label.
    QStringList names{favs::kAll, favs::kUngrouped};
    names << folderMap().names();
    for (const QString& name : names) {
        auto* chip = new PickChip({.label = name,
                                   .selected = name == _selected,
                                   .onTap = [this, name] { select(name); },
                                   .color = &C::ink});
        chip->setObjectName(QStringLiteral("folderChip"));
        _chips.append(chip);
        _chipRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    _chipRow->addStretch(1);
}

void FavsPage::buildList() {
    // Read before the rows are cleared, since an emptied list can pull the scroll position back to
    // the top.
    const int offset = _scroll->offset();
    ui::clearLayout(_list);
    if (!_data) {
        // A failure with an empty message still counts, because the test is whether _failure is
        // set, not whether it has text.
        if (_failure) {
            auto* empty = new Empty({.text = *_failure});
            empty->setObjectName(QStringLiteral("favsEmpty"));
            _list->addWidget(empty);
        } else {
            auto* spinner = new Spinner(28);
            spinner->setObjectName(QStringLiteral("favsSpinner"));
            _list->addWidget(ui::centred(spinner, 48));
        }
        return;
    }
    const QList<QJsonObject> apps = favs::shown(*_data, folderMap(), _selected);
    if (apps.isEmpty()) {
        auto* empty = new Empty({.text = QStringLiteral("这个收藏夹还没有应用")});
        empty->setObjectName(QStringLiteral("favsEmpty"));
        _list->addWidget(empty);
        return;
    }
    for (const QJsonObject& app : apps) _list->addWidget(entry(app));
    // Keeps the reader's place when a tick or a new answer rebuilds the rows. The spinner, failure
    // and empty branches return earlier and leave the position alone.
    _scroll->verticalScrollBar()->setValue(offset);
}

QWidget* FavsPage::entry(const QJsonObject& app) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("favEntry"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new AppRow(app, std::nullopt, QString(), false));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    // The button shows the current folder's name, or an invitation to choose one when the app has
    // none.
    const std::optional<QString> folder = folderMap().of(favs::idText(app));
    auto* move = action(
        folder.value_or(QStringLiteral("移入收藏夹")), [this, app] { this->move(app); },
        new LineIcon(kFolder, {}, &C::ink, 16, 2));
    move->setObjectName(QStringLiteral("favMove"));
    line->addWidget(move);
    line->addStretch(1);
    auto* check = new CheckBox(QStringLiteral("对比"), _picks.has(app),
                               [this, app](bool ticked) { pick(app, ticked); });
    check->setObjectName(QStringLiteral("favCompare"));
    // With two picks made, only the two ticked apps keep a working box, which is what holds the
    // picks to the limit.
    check->setEnabled(_picks.canChange(app));
    line->addWidget(check);
    col->addLayout(line);
    return box;
}

// The app is taken by value, so the coroutine owns it while the sheet is open, even if a new
// answer replaces the row that started it.
QCoro::Task<> FavsPage::move(QJsonObject app) {
    QPointer self(this);
    const QString id = favs::idText(app);
    const QString start = folderMap().of(id).value_or(QString());
    const QStringList folders = folderMap().names();
    // Awaited apart.
    QCoro::Task<QVariant> asking =
        showSheet(this, [start, folders](QWidget* panel) { return folderDialog(panel, start, folders); },
                  {.compact = true});
    const QVariant result = co_await std::move(asking);
    // An invalid result means the dialog gave no name. An empty string is a valid result and goes
    // on to moveTo(), so testing for emptiness here would make it impossible to clear a folder.
    if (!self || !result.isValid()) co_return;
    // A refusal leaves the map unchanged, so nothing needs to be rebuilt or saved.
    if (favs::moveTo(folderMap(), id, result.toString()) == favs::Move::Refused) {
        toast(this, QStringLiteral("请换一个收藏夹名称"));
        co_return;
    }
    // The folder on show may have just lost its last app and with it its chip. If "Games" held
    // only this app, keeping it selected would leave an empty list with no chip marked.
    _selected = favs::kAll;
    buildChips();
    buildList();
    // Writes the whole map, not the one change; _key was set by the folderMap() calls above.
    Api::I().prefs().setString(_key, folderMap().encode());
}

QCoro::Task<> FavsPage::compareSelected() {
    // Repeats the button's condition, because this method is public and can be called without the
    // button.
    if (_picks.size() != favs::kMaxPicks) co_return;
    // A copy of the picks, so the dialog does not depend on later ticks.
    const QList<QJsonObject> picks = _picks.list();
    // Awaited apart.
    QCoro::Task<QVariant> showing = showSheet(
        this, [picks](QWidget* panel) { return compareDialog(panel, picks); }, {.managesScroll = true});
    co_await std::move(showing);
}
