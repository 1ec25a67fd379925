/*
 * Puts a floating search panel over the current page: a text box, a scrolling list and, at times,
 * a button at the foot. The results live in a SearchOverlayState; typing, Return, chips, choosers
 * and scrolling are passed to it, and its signals bring the outcome back, `changed` for a full
 * rebuild and `rowsAdded` for an append. After either signal place() measures the panel again, so
 * its height follows the list up to a limit. openSearch() pushes the overlay on the Navigator with
 * its own transition. Rows and chips are thrown away on a rebuild, so their callbacks go through
 * QPointers to the overlay or the state.
 */
#include "catalog/search.h"

#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "catalog/search_state.h"
#include "core/curves.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/in_app_web.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kInset = 12;
constexpr int kTop = 10;
constexpr int kBottomFree = 20;
// Largest part of the overlay's height that the panel may take; a longer list scrolls inside it.
constexpr double kMaxShare = 0.78;
constexpr double kRadius = 22;
constexpr double kShadow = 5;
// Without the bottom button the list stops this far above the panel's edge, so its rows
// never cover the rounded corners.
constexpr int kCornerClear = 12;
// The header, the list and the bottom area share this left margin, so their contents line up.
constexpr int kSide = 14;
constexpr QRgb kGithubBlue = C::kBlue;
constexpr QRgb kResultsTeal = C::kTeal;
const QStringList kChevronDown = {QStringLiteral("M6 9l6 6 6-6")};

// A tappable row of both result lists: a picture, lines of text and a chevron.
Brutal* listRow(QWidget* lead, QList<ElidedLabel*> lines, std::function<void()> onTap) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(lead, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    for (ElidedLabel* line : lines) texts->addWidget(line);
    // The stretch of 1 hands the spare width to the texts and keeps the chevron at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(cardparts::glyph(QStringLiteral("chevronRight"), 18, &C::ink3), 0, Qt::AlignVCenter);
    return new Brutal({.child = body,
                       .color = &C::paper,
                       .radius = 16,
                       .depth = 2,
                       .border = 1.6,
                       .padding = {10, 8, 12, 8},
                       .onTap = std::move(onTap)});
}

// "取消": a flat text button.
class CancelButton : public QAbstractButton {
public:
    explicit CancelButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(QStringLiteral("取消"));
        setObjectName(QStringLiteral("searchCancel"));
        setCursor(Qt::PointingHandCursor);
        setFont(ui::font(14.5, 800));
        // Without focus of its own the button stays out of the Tab order, and pressing it does not
        // take the focus from the text box.
        setFocusPolicy(Qt::NoFocus);
    }
    // Leaves 10 pixels on either side of the text and 7 above and below it. It measures with
    // font(), the same font paintEvent() draws with, so the two stay in step.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 20, fm.height() + 14};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(isDown() ? C::ink3 : C::ink2);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A drop-down chooser: the current choice and a chevron; a tap lists the choices.
class Chooser : public Brutal {
public:
    // `current`, `choices` and the argument of `chosen` are raw values; `labelOf` changes just
    // what is displayed and falls back to the value itself. The menu is given `menuOwner` as
    // parent, so that widget has to outlive the chooser.
    Chooser(QString current, QStringList choices, std::function<void(QString)> chosen, QWidget* menuOwner,
            std::function<QString(const QString&)> labelOf = {})
        : Brutal({.color = &C::paper, .radius = 12, .depth = 2, .border = 1.8, .padding = {12, 7, 10, 7}}),
          _current(std::move(current)),
          _choices(std::move(choices)),
          _chosen(std::move(chosen)),
          _menuOwner(menuOwner),
          _labelOf(labelOf ? std::move(labelOf) : [](const QString& choice) { return choice; }) {
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(ui::label(_labelOf(_current), 13, 800, &C::ink), 1);
        auto* chevron = new LineIcon(kChevronDown, {}, &C::ink2, 16, 2.4);
        // The chevron lets the mouse through, so a tap on it counts as a tap on the chooser.
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        setChild(body);
        setOnTap([this] { openMenu(); });
    }

private:
    void openMenu() {
        // The menu belongs to the overlay: a choice rebuilds the list, and this chooser with it.
        auto* menu = new QMenu(_menuOwner);
        menu->setObjectName(QStringLiteral("searchChooserMenu"));
        // popup() returns at once, so the menu cannot be freed here; it deletes itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QString& choice : _choices) {
            QAction* action = menu->addAction(_labelOf(choice));
            action->setCheckable(true);
            action->setChecked(choice == _current);
            // The action keeps its own copy of the callback. Choosing can rebuild the list and
            // destroy this chooser while the callback is still running, so the lambda must not
            // reach through `this`.
            const auto chosen = _chosen;
            QObject::connect(action, &QAction::triggered, menu, [chosen, choice] { chosen(choice); });
        }
        // The point (0, height()) is the chooser's lower left corner, so the menu opens directly
        // beneath it.
        menu->popup(mapToGlobal(QPoint(0, height())));
    }

    QString _current;
    QStringList _choices;
    std::function<void(QString)> _chosen;
    QWidget* _menuOwner;
    std::function<QString(const QString&)> _labelOf;
};

// The small square in the section's colour.
class SectionMark : public QWidget {
public:
    explicit SectionMark(QRgb color) : _color(QColor::fromRgba(color)) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::roundedPath(QRectF(rect()), 2.5), _color);
    }

private:
    QColor _color;
};

// The GitHub mark on a soft blue square.
class GithubTile : public QWidget {
public:
    GithubTile() {
        setFixedSize(40, 40);
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new GithubLogo(22), 0, Qt::AlignCenter);
        // Covers the logo inside as well, so a tap on the picture reaches the row that holds it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::roundedPath(QRectF(rect()), 12), C::blueSoft);
    }
};

// The barrier's dim layer fades in with the route; the panel fades and drops into place,
// overshooting a little on the way in.
Transition searchTransition(SearchOverlay* overlay) {
    Transition t;
    t.forwardMs = SearchOverlay::kForwardMs;
    t.reverseMs = SearchOverlay::kReverseMs;
    t.opaque = false;
    t.barrier = QColor::fromRgba(SearchOverlay::kBarrier);
    t.barrierDismissible = true;
    // The transition keeps this callback, and frames may still be asked for once the overlay has
    // been deleted; the guard then yields a frame with opacity alone.
    QPointer<SearchOverlay> guard(overlay);
    t.enter = [guard](double v, bool reverse) {
        PageFrame f;
        const double value = std::clamp(v, 0.0, 1.0);
        f.opacity = value;
        // Before its first layout the overlay has no height, and the offset below divides by it.
        if (!guard || guard->height() <= 0) return f;
        static const QEasingCurve in = Curves::easeOutBack();
        static const QEasingCurve out = Curves::easeIn();
        const double moved = (reverse ? out : in).valueForProgress(value);
        // The drop is scaled by the panel's share of the overlay: a panel of 300 in an overlay of
        // 600 starts at -kDrop / 2. The offset reaches 0 when `moved` is 1, and turns positive
        // while the opening curve runs past 1, which is the overshoot.
        f.offset.setY(-SearchOverlay::kDrop * (1 - moved) * guard->panelRect().height() / guard->height());
        return f;
    };
    return t;
}

// Widgets added to a shown layout appear a turn later and count for nothing until then;
// the panel measures its height now, so they are shown at once.
void showNow(QLayout* lay) {
    // Looks at the direct items of the layout; spacers and nested layouts have no widget and are
    // passed over. A widget that was hidden on purpose carries the explicit show/hide flag and
    // stays hidden.
    for (int i = 0; i < lay->count(); ++i)
        if (QWidget* w = lay->itemAt(i)->widget();
            w && w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

// Wrapping content is measured for the given width, the rest by its size hint. A minimum height
// wins over a smaller result, so a hint of 30 with a minimum of 44 gives 44. A null widget counts
// as 0.
int naturalHeight(QWidget* w, int width) {
    if (!w) return 0;
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::max(h, w->minimumHeight());
}

}  // namespace

void openSearch(QWidget* context) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) return;
    // Ctrl+F over an open overlay goes back to its box rather than stacking a second one.
    if (auto* open = qobject_cast<SearchOverlay*>(nav->top())) {
        open->box()->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto* overlay = new SearchOverlay;
    nav->push(overlay, searchTransition(overlay));
    // Closed as soon as it starts to leave: the typing timer must not search during the exit.
    QObject::connect(nav, &Navigator::stackChanged, overlay, [nav, overlay] {
        // The signal also comes when other pages are pushed or removed. A page opened above the
        // overlay leaves it in the stack, so its search stays alive.
        if (!nav->pages().contains(overlay)) overlay->state()->close();
    });
    overlay->box()->setFocus(Qt::OtherFocusReason);
}

SearchOverlay::SearchOverlay(QWidget* parent) : QWidget(parent), _state(new SearchOverlayState(this)) {
    setObjectName(QStringLiteral("searchOverlay"));
    auto* column = new QWidget;
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // buildHeader() also creates `_box`, which the focus proxy and the signal handlers below rely
    // on.
    _header = buildHeader();
    lay->addWidget(_header);
    _rule = cardparts::rule();
    lay->addWidget(_rule);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("searchList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("searchBody"));
    // Lets eventFilter() see the body's layout requests, which is how the panel's height follows
    // late changes.
    _body->installEventFilter(this);
    auto* bodyLay = new QVBoxLayout(_body);
    bodyLay->setContentsMargins(kSide, 12, kSide, 14);
    bodyLay->setSpacing(8);
    _scroll->setWidget(_body);
    // setWidget paints the content's background: a square that would cover the rounded corners.
    _body->setAutoFillBackground(false);
    lay->addWidget(_scroll, 1);
    _bottomArea = new QWidget;
    auto* bottomLay = new QVBoxLayout(_bottomArea);
    bottomLay->setContentsMargins(kSide, 4, kSide, 14);
    lay->addWidget(_bottomArea);

    _panel = new Brutal({.child = column,
                         .color = &C::bg,
                         .radius = kRadius,
                         .depth = kShadow,
                         .border = 2,
                         .lineColor = &C::edge},
                        this);
    _panel->setObjectName(QStringLiteral("searchPanel"));
    setFocusProxy(_box);

    // place() comes last because it measures both the new list and the bottom area, whose
    // visibility buildBottom() has just decided.
    connect(_state, &SearchOverlayState::changed, this, [this] {
        buildList();
        buildBottom();
        place();
    });
    // Appends to the rows already there instead of rebuilding, so the existing rows, their focus
    // and the scroll position stay as they are.
    connect(_state, &SearchOverlayState::rowsAdded, this, [this](int from) {
        addRows(from);
        place();
    });
    // setText() does not emit textEdited, so text set by the state is not sent back to it as if
    // the user had typed it.
    connect(_state, &SearchOverlayState::boxTextSet, this,
            [this](const QString& text) { _box->setText(text); });
    connect(_state, &SearchOverlayState::boxUnfocused, this, [this] { _box->clearFocus(); });
    // The user's scrolling (wheel, keys, dragging) asks for more rows; the bar moving because
    // the list changed under it does not.
    connect(_scroll->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        const QScrollBar* bar = _scroll->verticalScrollBar();
        // actionTriggered comes before the bar's value changes, so sliderPosition() has the new
        // place while value() still has the old one. The state receives the distance left to the
        // end: a maximum of 1000 and a position of 900 give 100.
        _state->scrolled(bar->maximum() - bar->sliderPosition());
    });

    // The signals are connected before this call, so anything the state emits while opening is
    // handled. The panel gets its geometry from resizeEvent() once the overlay has a size.
    _state->open();
    buildList();
    buildBottom();
}

SearchOverlay::~SearchOverlay() {
    // Covers an overlay that is destroyed without dismiss(). Since dismiss() and the stackChanged
    // handler close the state too, close() has to bear being called more than once.
    _state->close();
}

QWidget* SearchOverlay::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kSide, 10, 6, 10);
    row->setSpacing(10);
    row->addWidget(new Gi(QStringLiteral("search"), std::nullopt, 22), 0, Qt::AlignVCenter);
    _box = new QLineEdit;
    _box->setObjectName(QStringLiteral("searchBox"));
    _box->setPlaceholderText(QStringLiteral("搜索开源应用、工具、项目"));
    _box->setFrame(false);
    _box->setFont(ui::font(16, 700));
    _box->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 4px 0; }"));
    // Key presses in the box pass through eventFilter() first, so Down can move from the text to
    // the first row.
    _box->installEventFilter(this);
    row->addWidget(_box, 1);
    auto* cancel = new CancelButton;
    connect(cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    row->addWidget(cancel, 0, Qt::AlignVCenter);

    // textEdited reports the user's edits alone, while Return below hands over the whole text
    // through go(), the same entry the chips use.
    connect(_box, &QLineEdit::textEdited, this, [this](const QString& text) { _state->input(text); });
    connect(_box, &QLineEdit::returnPressed, this, [this] { _state->go(_box->text()); });
    return header;
}

void SearchOverlay::dismiss() {
    // The state is closed while the overlay certainly still exists. Removing it from the navigator
    // may end its life, so nothing touches the members after that.
    _state->close();
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

// Null while no button is displayed. buildBottom() replaces the button on each rebuild, so ask
// again rather than keep the pointer.
PillBtn* SearchOverlay::bottomButton() const {
    return _bottom;
}

void SearchOverlay::buildList() {
    // These four values tell whether it is still the same list. The null characters keep
    // neighbours apart: without them the text "a1" with view 0 and the text "a" with view 1 and a
    // platform starting with "0" would begin alike.
    const QString key = _state->text() + QChar(0) + QString::number(_state->githubView()) + QChar(0) +
                        _state->platform() + QChar(0) + QString::number(int(_state->sort()));
    QScrollBar* bar = _scroll->verticalScrollBar();
    // Read before the list is emptied, because a shrinking range can pull the bar's value down.
    const int before = bar->value();
    auto* lay = static_cast<QVBoxLayout*>(_body->layout());
    ui::clearLayout(lay);
    // The old row layout goes with the cleared list. With null here addRows() does nothing in the
    // views that have no result rows.
    _rows = nullptr;
    switch (_state->view()) {
        case SearchOverlayState::View::GitHub:
            buildGithub(lay);
            break;
        case SearchOverlayState::View::Loading: {
            auto* spinner = new Spinner(30);
            spinner->setObjectName(QStringLiteral("searchSpinner"));
            lay->addSpacing(28);
            lay->addWidget(spinner, 0, Qt::AlignHCenter);
            lay->addSpacing(28);
            break;
        }
        case SearchOverlayState::View::Idle:
            buildIdle(lay);
            break;
        case SearchOverlayState::View::Results:
            buildResults(lay);
            break;
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    lay->addStretch(1);
    showNow(lay);
    lay->activate();
    const bool restart = key != _listKey;
    _listKey = key;
    // Another text, view, platform or sort order starts at the top. A rebuild of the same list
    // returns to the old place within the bar's current range: 600 on a bar that ends at 400
    // becomes 400.
    bar->setValue(restart ? 0 : before);
}

void SearchOverlay::buildGithub(QVBoxLayout* lay) {
    lay->addWidget(
        section(QStringLiteral("GitHub 官方仓库"), QStringLiteral("按 Star 与相关度"), kGithubBlue));
    // While a request runs the spinner stands alone; items or an error still held by the state are
    // not drawn.
    if (_state->githubBusy()) {
        auto* spinner = new Spinner(22);
        spinner->setObjectName(QStringLiteral("githubSpinner"));
        lay->addSpacing(12);
        lay->addWidget(spinner, 0, Qt::AlignHCenter);
        lay->addSpacing(12);
        return;
    }
    // An error takes precedence over the "nothing found" note, so a failed request is not
    // presented as an empty answer.
    const QString note = !_state->githubError().isEmpty()  ? _state->githubError()
                         : _state->githubItems().isEmpty() ? QStringLiteral("GitHub 没有找到相关仓库")
                                                           : QString();
    if (!note.isEmpty()) {
        auto* text = ui::label(note, 13.5, 600, &C::ink2, 0);
        text->setObjectName(QStringLiteral("githubNote"));
        lay->addWidget(text);
        return;
    }
    for (const QJsonObject& repo : _state->githubItems()) lay->addWidget(githubRow(repo));
}

void SearchOverlay::buildIdle(QVBoxLayout* lay) {
    // Suggestions belong to an empty box, and one holding just spaces counts as empty. With other
    // text the idle view stays blank.
    if (!_state->text().trimmed().isEmpty()) return;
    const auto chips = [this, lay](const QStringList& words, const char* name) {
        auto* box = new QWidget;
        box->setObjectName(QLatin1String(name));
        auto* flow = new cardparts::FlowLayout(8, 8, true, box);
        for (const QString& w : words) flow->addWidget(chip(w));
        lay->addWidget(box);
    };
    if (!_state->hist().isEmpty()) {
        lay->addWidget(section(QStringLiteral("搜索历史"), {}, C::kYellow));
        // mid() copes with a history shorter than the limit and returns what there is.
        chips(_state->hist().mid(0, search::kHistoryShown), "historyChips");
        lay->addSpacing(6);
    }
    lay->addWidget(section(QStringLiteral("大家都在搜"), {}, C::kCoral));
    chips(_state->hot(), "hotChips");
}

void SearchOverlay::buildResults(QVBoxLayout* lay) {
    // Needs filtered() to hold a list, which the Results view stands for; addRows() checks this
    // for itself.
    const QList<QJsonObject>& shown = *_state->filtered();
    // The number counts the whole filtered list, not the rows drawn so far: 57 matches with a
    // limit of 20 read as 57 above 20 rows.
    lay->addWidget(section(_state->offline() ? QStringLiteral("本机缓存结果") : QStringLiteral("Brivane应用"),
                           QString::number(shown.size()) + QStringLiteral(" 个结果"), kResultsTeal));
    auto* choosers = new QWidget;
    auto* row = new QHBoxLayout(choosers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The choosers' menus hold copies of these callbacks and can outlast the choosers, so they
    // reach the state through a guarded pointer.
    QPointer<SearchOverlayState> state(_state);
    auto* platform = new Chooser(
        _state->platform(), _state->platforms(),
        [state](QString p) {
            if (state) state->choosePlatform(std::move(p));
        },
        this, search::platformLabel);
    platform->setObjectName(QStringLiteral("platformChooser"));
    auto* sort = new Chooser(
        search::sortLabel(_state->sort()), search::sortLabels(),
        [state](QString s) {
            // The position of a label is cast straight to Sort, so sortLabels() must keep the
            // order of the enum's values. An unknown label gives -1, which becomes 0, the first
            // order.
            if (state) state->chooseSort(search::Sort(std::max(0, int(search::sortLabels().indexOf(s)))));
        },
        this);
    sort->setObjectName(QStringLiteral("sortChooser"));
    row->addWidget(platform, 1);
    row->addWidget(sort, 1);
    lay->addWidget(choosers);
    // The choosers above stay even without matches, so a platform filter that emptied the list can
    // be changed back.
    if (shown.isEmpty()) {
        auto* text =
            ui::label(_state->offline() ? QStringLiteral("站内搜索暂不可用，本机也没有匹配结果。请稍后重试。")
                                        : QStringLiteral("站内暂时没有找到，继续看看 GitHub"),
                      13.5, 600, &C::ink2, 0);
        text->setObjectName(QStringLiteral("resultsNote"));
        lay->addWidget(text);
    }
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("resultRows"));
    // The rows have a layout of their own, so addRows() can append to its end without touching the
    // heading, the choosers or the list's closing stretch.
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 2, 0, 0);
    _rows->setSpacing(8);
    lay->addWidget(rows);
    addRows(0);
}

void SearchOverlay::addRows(int from) {
    if (!_rows || !_state->filtered()) return;
    const QList<QJsonObject>& shown = *_state->filtered();
    const int to = std::min<qsizetype>(_state->limit(), shown.size());
    // Draws the half-open range from `from` to the limit or the end of the list: from 20 with a
    // limit of 40 and 33 results adds rows 20 to 32. A `from` at or past the end adds nothing.
    for (int i = std::max(0, from); i < to; ++i) _rows->addWidget(resultRow(shown.at(i), i));
    // Both callers lead to place(), which needs the height of the new rows at once.
    showNow(_rows);
    _rows->activate();
}

QWidget* SearchOverlay::chip(QString word) {
    QPointer<SearchOverlayState> state(_state);
    auto* box = new Brutal({.child = ui::label(word, 13, 700, &C::ink),
                            .color = &C::paper,
                            .radius = 99,
                            .depth = 0,
                            .border = 1.8,
                            .padding = {12, 6, 12, 6},
                            .onTap = [state, word] {
                                if (state) state->go(word);
                            }});
    box->setObjectName(QStringLiteral("searchChip"));
    // A fixed size keeps the chip as wide as its word in the flow layout.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

QWidget* SearchOverlay::section(QString title, QString note, QRgb color) {
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("searchSection"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 4, 0, 2);
    row->setSpacing(8);
    row->addWidget(new SectionMark(color), 0, Qt::AlignVCenter);
    auto* titleLabel = ui::label(title, 15, 900, &C::ink);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    // The title takes the spare width, which pushes the note to the right edge.
    row->addWidget(titleLabel, 1);
    if (!note.isEmpty()) {
        auto* noteLabel = ui::label(note, 12, 700, &C::ink3);
        noteLabel->setObjectName(QStringLiteral("sectionNote"));
        noteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(noteLabel, 0, Qt::AlignVCenter);
    }
    return head;
}

QWidget* SearchOverlay::resultRow(QJsonObject app, int position) {
    auto* icon = new AppIcon(app, 40);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<SearchOverlay> self(this);
    Brutal* card = listRow(icon,
                           {ui::label(json::str(app, QStringLiteral("title")), 15, 800, &C::ink),
                            ui::label(json::str(app, QStringLiteral("summary")), 12.5, 500, &C::ink2)},
                           [self, app] {
                               if (!self) return;
                               // Looked up before dismiss(), because once removed the overlay may
                               // no longer lead to its navigator. The app is then opened from the
                               // navigator, not from the closed overlay.
                               QPointer<Navigator> nav = Navigator::of(self);
                               self->dismiss();
                               if (nav) openApp(nav, app);
                           });
    // moveSelection() finds rows by this name and by "githubResult"; a row named otherwise is
    // skipped by the arrow keys.
    card->setObjectName(QStringLiteral("searchResult"));
    // A focused row receives the key presses itself, so the filter is needed here for the arrows
    // to move on from it.
    card->installEventFilter(this);
    // The remainder keeps the number between 0 and 5 however long the list is: row 20 gets 2.
    return new FadeSlide(position % 6, card);
}

QWidget* SearchOverlay::githubRow(QJsonObject repo) {
    // "repo" is preferred and "name" is the fallback. If both are empty the row's first line stays
    // empty, and just the web page's title becomes "GitHub".
    const QString name = json::str(repo, QStringLiteral("repo"), json::str(repo, QStringLiteral("name")));
    const QString stars = QStringLiteral("★ ") + fmt::numFmt(json::num(repo, QStringLiteral("stars"), 0)) +
                          QStringLiteral("  ·  官方仓库");
    const QString url = json::str(repo, QStringLiteral("url"));
    const QString title = name.isEmpty() ? QStringLiteral("GitHub") : name;
    QPointer<SearchOverlay> self(this);
    Brutal* card = listRow(new GithubTile,
                           {ui::label(name, 15, 800, &C::ink),
                            ui::label(json::str(repo, QStringLiteral("description")), 12.5, 500, &C::ink2),
                            ui::label(stars, 12, 800, &C::yellowText)},
                           [self, url, title] {
                               // The overlay is not dismissed here, unlike for a store result, and
                               // serves as the context the page is opened from.
                               if (self) openInAppWeb(self, url, title);
                           });
    card->setObjectName(QStringLiteral("githubResult"));
    card->installEventFilter(this);
    return card;
}

void SearchOverlay::buildBottom() {
    auto* lay = _bottomArea->layout();
    ui::clearLayout(lay);
    // Cleared before the early return below, so bottomButton() does not hand out the button that
    // was just removed.
    _bottom = nullptr;
    _bottomArea->setVisible(_state->bottomButton());
    // Without the button the column keeps kCornerClear free at its foot. place() adds the same
    // amount to the height, so the two must change together.
    if (auto* column = _scroll->parentWidget()->layout())
        column->setContentsMargins(0, 0, 0, _state->bottomButton() ? 0 : kCornerClear);
    if (!_state->bottomButton()) return;
    // Fixed when the button is built, so its label and its action agree; a change of view reaches
    // it through the rebuild on `changed`.
    const bool back = _state->githubView();
    QPointer<SearchOverlayState> state(_state);
    _bottom =
        new PillBtn({.label = back ? QStringLiteral("返回站内结果") : QStringLiteral("搜索 GitHub 仓库"),
                     .color = &C::paper,
                     .onTap =
                         [state, back] {
                             if (!state) return;
                             if (back)
                                 state->leaveGithub();
                             else
                                 state->goGithub();
                         },
                     .height = 44,
                     .icon = new GithubLogo(18)});
    _bottom->setObjectName(QStringLiteral("githubButton"));
    lay->addWidget(_bottom);
    showNow(lay);
}

QRect SearchOverlay::panelRect() const {
    return _panel->geometry();
}

void SearchOverlay::place() {
    const int w = std::max(0, width() - 2 * kInset);
    // For an overlay 800 high the limit is 624, which is 0.78 of it and less than 800 - 20. The
    // subtraction decides just below about 91 pixels, and the clamp keeps the result from going
    // negative.
    const int limit = int(std::clamp(double(height() - kBottomFree), 0.0, kMaxShare * height()));
    const QMargins m = _panel->layout() ? _panel->layout()->contentsMargins() : QMargins();
    // Wrapped texts and chips must be measured at the width they really get, inside the panel's
    // own margins.
    const int inner = std::max(0, w - m.left() - m.right());
    int natural = m.top() + m.bottom() + naturalHeight(_header, inner) + naturalHeight(_rule, inner) +
                  naturalHeight(_body, inner);
    // isVisibleTo() answers for the area's own setting even while the overlay is not displayed
    // yet, when isVisible() would be false.
    if (_bottomArea->isVisibleTo(this))
        natural += naturalHeight(_bottomArea, inner);
    else
        natural += kCornerClear;
    // A natural height of 300 is used as it is; 900 under a limit of 624 gives 624, and the scroll
    // area, which has the column's stretch, takes the loss.
    _panel->setGeometry(kInset, kTop, w, std::min(natural, limit));
}

bool SearchOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The arrows are taken before the list's scroll area would scroll with them.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is swallowed just when moveSelection() handled it; with no rows to move to it
        // goes on to the widget that had it.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && moveSelection(key == Qt::Key_Down ? 1 : -1))
            return true;
    }
    // Rows added to a shown list appear a turn later; the panel's height follows them then.
    if (watched == _body && event->type() == QEvent::LayoutRequest && !_placing) {
        // Many layout requests in one turn share a single timer. The flag is lowered before
        // place() runs, so a request that arrives from then on is scheduled anew.
        _placing = true;
        QTimer::singleShot(0, this, [this] {
            _placing = false;
            place();
        });
    }
    return QWidget::eventFilter(watched, event);
}

bool SearchOverlay::moveSelection(int step) {
    // The box is stop 0 and the rows follow, so Up from the first row returns to the text.
    QList<QWidget*> stops{_box};
    for (auto* card : _body->findChildren<Brutal*>()) {
        const QString name = card->objectName();
        if ((name == QLatin1String("searchResult") || name == QLatin1String("githubResult")) &&
            card->isVisibleTo(_body))
            stops << card;
    }
    // Rows are laid out top to bottom; findChildren's order is not the reading order.
    std::stable_sort(stops.begin() + 1, stops.end(), [this](QWidget* a, QWidget* b) {
        return a->mapTo(_body, QPoint()).y() < b->mapTo(_body, QPoint()).y();
    });
    if (stops.size() < 2) return false;
    // Focus on something that is not a stop gives -1, which is treated as the box.
    const qsizetype at = std::max<qsizetype>(0, stops.indexOf(focusWidget()));
    // With the box and three rows the stops are 0 to 3: Down from the box goes to 1, and Down from
    // 3 is held at 3.
    const qsizetype next = std::clamp<qsizetype>(at + step, 0, stops.size() - 1);
    if (next == at) return true;  // at an end: the key stays here
    QWidget* target = stops.at(next);
    target->setFocus(Qt::TabFocusReason);
    // The box lies outside the scroll area, so just rows are scrolled into view, with 12 pixels of
    // room above and below.
    if (target != _box) _scroll->ensureWidgetVisible(target, 0, 12);
    return true;
}

void SearchOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SearchOverlay::mousePressEvent(QMouseEvent* event) {
    // Outside the panel the click belongs to the barrier below.
    if (_panel->geometry().contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}

// Uses the same test as the press, so a release over the panel stops here and does not travel on
// to the widgets underneath.
void SearchOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (_panel->geometry().contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}
