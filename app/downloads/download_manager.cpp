/*
 * Shows the process-wide download centre's tasks as a filtered column of cards. Data flows one
 * way: the centre's `changed` signal runs buildList, which picks the tasks that pass the filter,
 * reuses or creates one card per task id and has each card read its task afresh. Taps flow back
 * through TaskCard::act to the centre, and the card does not alter its own display there. A change
 * of filter runs the same rebuild. The page also asks the centre to refresh once after opening and
 * whenever the application becomes active.
 */
#include "downloads/download_manager.h"

#include "core/theme.h"
#include "downloads/download_center.h"
#include "downloads/download_parts.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/ui.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kRunningText = C::kBlue;
constexpr QRgb kDoneText = 0xFF1FA463;
constexpr QRgb kTroubleText = C::kCoral;
constexpr QRgb kChipFill = C::kBlue;
constexpr double kSide = 16;
constexpr double kButtonHeight = 38;
constexpr int kCardGap = 10;

// A rubbish bin in the 24-unit box.
const QStringList kBinPaths = {"M4 7h16", "M9.5 7V4.5h5V7", "M6.5 7l1 12.5h9l1-12.5", "M10 11v5.5",
                               "M14 11v5.5"};

// One task's card; it is rebuilt from the task at every change of the centre.
class TaskCard : public Brutal {
public:
    // Lays out the fixed parts and leaves the changing texts empty. build() must follow before the
    // card is shown; buildList calls it right after construction.
    explicit TaskCard(DownloadTaskPtr task)
        : Brutal({.padding = QMarginsF(14, 12, 14, 14)}), _task(std::move(task)) {
        setObjectName(QStringLiteral("taskCard"));
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(10);
        auto* glyph = new Gi(QStringLiteral("download"), std::nullopt, 24);
        glyph->setFixedSize(24, 24);
        head->addWidget(glyph, 0, Qt::AlignTop);
        // The name is set only here; build() does not renew it.
        _name = ui::label(_task->name, 15, 900, &C::ink, 2);
        _name->setObjectName(QStringLiteral("taskName"));
        head->addWidget(_name, 1);
        _state = ui::label(QString(), 13, 800, &C::ink, 1);
        _state->setObjectName(QStringLiteral("taskState"));
        _state->setAlignment(Qt::AlignRight | Qt::AlignTop);
        _state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        head->addWidget(_state, 0, Qt::AlignTop);
        col->addLayout(head);

        _detail = ui::label(QString(), 12.5, 600, &C::ink3, 2);
        _detail->setObjectName(QStringLiteral("taskDetail"));
        _detail->setBreakAfter(QStringLiteral("/\\"));
        // The gaps are layout items of their own and remain when build() hides a label. With
        // detail, rate and error all hidden, 6 + 6 + 4 + 8 = 24 pixels separate the head from the
        // bar.
        col->addSpacing(6);
        col->addWidget(_detail);
        _rate = ui::label(QString(), 12.5, 600, &C::ink3, 1);
        _rate->setObjectName(QStringLiteral("taskRate"));
        col->addSpacing(6);
        col->addWidget(_rate);
        _error = ui::label(QString(), 12.5, 700, ColorRef::rgba(kTroubleText), 2);
        _error->setObjectName(QStringLiteral("taskError"));
        col->addSpacing(4);
        col->addWidget(_error);
        col->addSpacing(8);
        _bar = new DownloadBar;
        _bar->setObjectName(QStringLiteral("taskBar"));
        col->addWidget(_bar);
        col->addSpacing(12);
        _buttons = new ButtonRow(kButtonHeight, QStringLiteral("taskAction"), QStringLiteral("taskRemove"));
        col->addWidget(_buttons);
        setChild(body);
    }

    // `nameShared`: another task in the list has the same name.
    void build(bool nameShared) {
        const DownloadTask& t = *_task;
        const QString detail = cardDetailText(t, nameShared);
        _detail->setText(detail);
        _detail->setVisible(!detail.isEmpty());
        _state->setText(cardStatusText(t));
        // Any status other than Downloading and Done takes the trouble colour, so a newly added
        // status would too.
        _state->setColor(ColorRef::rgba(t.status == TaskStatus::Downloading ? kRunningText
                                        : t.status == TaskStatus::Done      ? kDoneText
                                                                            : kTroubleText));
        const QString rate = t.rate();
        _rate->setText(rate);
        _rate->setVisible(!rate.isEmpty());
        _error->setText(t.error);
        _error->setVisible(!t.error.isEmpty());
        _bar->setValue(cardProgress(t));
        buildButtons(cardActions(t.status));
    }

private:
    void buildButtons(const QList<CardAction>& actions) {
        QList<RowButton> row;
        for (const CardAction a : actions) {
            // Captures the action by value, because the button is tapped long after the loop
            // variable is gone.
            const auto tap = [this, a] { act(a); };
            // Remove is the one action given bin strokes and no caption; its words go in the last
            // field instead.
            if (a == CardAction::Remove) {
                row << RowButton{{}, RowButton::Look::Plain, tap, kBinPaths, QStringLiteral("删除记录")};
                continue;
            }
            // At most one look applies: Resume is Main, Cancel is Warning, and Pause or OpenFolder
            // stays Plain.
            const bool main = a == CardAction::OpenFile || a == CardAction::Resume || a == CardAction::Again;
            row << RowButton{cardActionLabel(a),
                             main                      ? RowButton::Look::Main
                             : a == CardAction::Cancel ? RowButton::Look::Warning
                                                       : RowButton::Look::Plain,
                             tap};
        }
        _buttons->setButtons(row);
    }

    // Each case returns straight after its call, so nothing here relies on the card's state once
    // the centre has acted. Resume and Again both go to retry().
    void act(CardAction a) {
        DownloadCenter& center = DownloadCenter::I();
        switch (a) {
            case CardAction::OpenFile:
                openTaskFile(this, _task);
                return;
            case CardAction::OpenFolder:
                center.openDirectory(_task);
                return;
            case CardAction::Resume:
            case CardAction::Again:
                center.retry(_task);
                return;
            case CardAction::Pause:
                center.pause(_task);
                return;
            case CardAction::Cancel:
                center.cancel(_task);
                return;
            case CardAction::Remove:
                center.remove(_task);
                return;
        }
    }

    // Set once. buildList finds a card by task id and never hands it another pointer, so an id has
    // to keep the same task object while its card lives.
    DownloadTaskPtr _task;
    ElidedLabel* _name = nullptr;
    ElidedLabel* _state = nullptr;
    ElidedLabel* _detail = nullptr;
    ElidedLabel* _rate = nullptr;
    ElidedLabel* _error = nullptr;
    DownloadBar* _bar = nullptr;
    ButtonRow* _buttons = nullptr;
};

}  // namespace

DownloadManagerPage::DownloadManagerPage(bool embedded, QWidget* parent)
    : QWidget(parent), _embedded(embedded) {
    setObjectName(QStringLiteral("downloadManagerPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = QStringLiteral("下载管理"), .actions = {}, .back = !embedded}));

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("managerFilters"));
    auto* flow = new cardparts::FlowLayout(0, 0, false, chips);
    auto* chipRow = new QVBoxLayout;
    chipRow->setContentsMargins(int(kSide), 4, int(kSide), 6);
    chipRow->addWidget(chips);
    // _chips is filled in the order of managerFilters(); buildChips relies on the two having
    // matching indexes.
    for (const ManagerFilter f : managerFilters()) {
        auto* chip = new PickChip({.label = managerFilterLabel(f),
                                   .onTap = [this, f] { setFilter(f); },
                                   .color = ColorRef::rgba(kChipFill)});
        chip->setObjectName(QStringLiteral("managerFilter"));
        _chips << chip;
        flow->addWidget(chip);
    }
    outer->addLayout(chipRow);

    _scroll = new PageScroll;
    _scroll->setObjectName(QStringLiteral("managerList"));
    _column = _scroll->column();
    _column->setContentsMargins(int(kSide), 6, int(kSide), 24);
    _column->setSpacing(kCardGap);
    outer->addWidget(_scroll, 1);

    _empty = ui::label(QStringLiteral("还没有下载记录"), 14, 600, &C::ink3, 1);
    _empty->setObjectName(QStringLiteral("managerEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    // The list and this label have the same stretch, and buildList shows exactly one of them, so
    // the visible one takes the remaining height.
    outer->addWidget(_empty, 1);

    DownloadCenter& center = DownloadCenter::I();
    // With `this` as context the connection ends with the page, so the longer-lived centre can't
    // call into a destroyed one.
    connect(&center, &DownloadCenter::changed, this, [this] { buildList(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        // Files may have been deleted in another program while this one was in the background.
        if (state == Qt::ApplicationActive) DownloadCenter::I().refresh();
    });
    // After the first frame, and only while the page is there.
    QTimer::singleShot(0, this, [] { DownloadCenter::I().refresh(); });
    // Called directly because setFilter returns early for the filter already set, and the page
    // starts with All.
    buildChips();
    buildList();
}

void DownloadManagerPage::setFilter(ManagerFilter filter) {
    if (filter == _filter) return;
    _filter = filter;
    buildChips();
    buildList();
}

QList<QWidget*> DownloadManagerPage::cards() const {
    return _shown;
}

void DownloadManagerPage::buildChips() {
    const QList<ManagerFilter>& filters = managerFilters();
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(filters.at(i) == _filter);
}

// Brings the column in line with the centre's tasks and the filter. It can run at any change:
// existing cards are kept and updated in place, and only missing ones are created.
void DownloadManagerPage::buildList() {
    QList<QWidget*> shown;
    QSet<QString> alive;
    // A copy of the list, so the loops keep a stable sequence even if the centre's own list
    // changes meanwhile.
    const QList<DownloadTaskPtr> tasks = DownloadCenter::I().tasks();
    QHash<QString, int> names;
    // Counts names over all tasks before filtering. If two tasks share a name and the filter hides
    // one, the count is still 2 and the visible card is told that its name is shared.
    for (const DownloadTaskPtr& t : tasks) ++names[t->name];
    for (const DownloadTaskPtr& t : tasks) {
        if (!passesFilter(_filter, t->status)) continue;
        alive.insert(t->id);
        // Indexing adds a null entry for an unknown id. The reference is valid only until the next
        // insertion, so it must not be kept beyond this pass.
        QPointer<QWidget>& slot = _cards[t->id];
        // The pointer is also null if the card was destroyed elsewhere; a new card then takes its
        // place.
        if (!slot) slot = new TaskCard(t);
        static_cast<TaskCard*>(slot.data())->build(names.value(t->name) > 1);
        shown << slot;
    }
    // Drops the cards of tasks that were removed or no longer pass the filter; if such a task
    // shows up again, it gets a new card. erase() returns the next iterator, so only the kept
    // entries advance by hand.
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (alive.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (it.value()) {
            // Deletion waits for the event loop, so the card is hidden at once. Deleting it
            // directly could destroy a card whose own button tap led to this rebuild.
            it.value()->hide();
            it.value()->deleteLater();
        }
        it = _cards.erase(it);
    }
    // The cards in the centre's order, the stretch last.
    while (_column->count() > 0) delete _column->takeAt(0);
    // Emptying the layout deleted only its items, not the card widgets, so kept cards can be added
    // again. A new card gets its parent here.
    for (QWidget* card : std::as_const(shown)) _column->addWidget(card);
    // Takes up the spare height, so a few cards stay at the top and are not spread over the page.
    _column->addStretch(1);
    _shown = shown;
    _scroll->setVisible(!shown.isEmpty());
    _empty->setVisible(shown.isEmpty());
}

void DownloadManagerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}
