/*
 * Shows the list of conversations in a panel over the window and turns a tap on a row into a
 * switch of the assistant's thread. The constructor lays the panel out once; the rows are thrown
 * away and made anew by rebuild() when the search text or the AiPageState changes, so no row is
 * updated in place. The state belongs to the assistant's page and is held through a QPointer,
 * because this page does not keep it alive. The close button, a successful pick and the clear
 * button leave through closePanel(), which asks the navigator to remove the page.
 */
#include "detail/ai_history.h"

#include "core/curves.h"
#include "core/json.h"
#include "core/theme.h"
#include "detail/ai_parts.h"
#include "detail/ai_state.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kCurrent = C::kBlue;
constexpr QRgb kDim = 0xFF000000;
constexpr double kPanelDim = 0.08;
constexpr double kBubbleDim = 0.42;
constexpr double kRadius = 22;
constexpr double kBorder = 2.5;
// Also the strip kept free at the panel's right and lower sides: the painter, the layout margins,
// place() and the slide distance each count it, so they must change together.
constexpr double kShadow = 4;

const QStringList kCloseIcon = {QStringLiteral("M6 6l12 12M18 6L6 18")};
const QStringList kSearchIcon = {QStringLiteral("M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 1 0 0-13z"),
                                 QStringLiteral("M20 20l-4.8-4.8")};
const QStringList kTalkIcon = {
    QStringLiteral("M5 5h14a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1h-8l-5 4v-4H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z")};
const QStringList kSweepIcon = {QStringLiteral("M14 3l7 7"), QStringLiteral("M12.5 7.5l4 4-6.5 6.5H6v-4z"),
                                QStringLiteral("M3 21h8")};

LineIcon* glyph(const QStringList& paths, ColorRef color, double size) {
    auto* i = new LineIcon(paths, {}, std::move(color), size, 2.2);
    i->setFixedSize(qRound(size), qRound(size));
    // Lets a tap on the icon fall through to the button or row that holds it.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

class Panel : public QWidget {
public:
    Panel() { setObjectName(QStringLiteral("aiHistoryPanel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box is drawn smaller than the widget by the shadow's depth, because a widget cannot
        // paint outside itself; place() adds the same amount to the geometry.
        aiparts::paintShadowed(p, QRectF(0, 0, width() - kShadow, height() - kShadow), kRadius, kBorder,
                               kShadow, C::paper);
    }
    // Taps on the panel stay on it; outside it they reach the dim layer.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

class SearchBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFramed(p, QRectF(rect()), 14, 2, C::bg, C::edge);
    }
};

// One conversation; the current one is drawn selected.
class ThreadRow : public TapArea {
public:
    // The selected look is fixed when the row is made. Switching threads shows here only because a
    // change of the state rebuilds the rows.
    ThreadRow(bool current, std::function<void()> onTap) : TapArea(std::move(onTap)), _current(current) {
        setObjectName(QStringLiteral("aiHistoryRow"));
        setProperty("current", current);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_current) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(C::blueSoft);
        p.drawPath(ui::roundedPath(QRectF(rect()), 12));
    }

private:
    bool _current;
};

}  // namespace

// Has to be given the same box as the constructor, since the slide distance is worked out from the
// panel's place.
Transition AiHistory::transition(AiPage::Form form, QRectF box, int width) {
    Transition t;
    t.forwardMs = kInMs;
    t.reverseMs = kOutMs;
    t.opaque = false;
    QColor dim = QColor::fromRgba(kDim);
    dim.setAlphaF(form == AiPage::Form::SidePanel ? kPanelDim : kBubbleDim);
    t.barrier = dim;
    t.barrierDismissible = true;
    // The page is clear but for the panel: moving the page slides the panel in from the
    // left edge, while the barrier dims in place.
    // Offsets are fractions of the navigator's width.
    const double travel = (box.right() + kShadow) / std::max(1, width);
    // The distance is just enough to bring the panel and its shadow past the left edge. With a box
    // ending at x = 996 in a navigator 1200 wide it is (996 + 4) / 1200 = 0.83: at p = 0 the
    // panel's right side lies at 0, at p = 1 the page is at rest. The divisor is at least 1, so a
    // navigator without width does not divide by zero.
    t.enter = [travel](double v, bool reverse) {
        static const QEasingCurve curve = Curves::easeOutCubic();
        const double p = reverse ? Curves::flipped(curve, v) : curve.valueForProgress(v);
        PageFrame f;
        f.offset = QPointF(-(1 - p) * travel, 0);
        return f;
    };
    return t;
}

AiHistory::AiHistory(AiPageState* state, QRectF box, QWidget* parent)
    : QWidget(parent), _state(state), _box(box) {
    setObjectName(QStringLiteral("aiHistory"));
    _panel = new Panel;
    _panel->setObjectName(QStringLiteral("aiHistoryPanel"));
    _panel->setParent(this);
    auto* column = new QVBoxLayout(_panel);
    // 14 on each side as seen, plus the shadow's strip on the right and below, where the box is
    // not drawn.
    column->setContentsMargins(14, 14, 14 + int(kShadow), 14 + int(kShadow));
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(ui::label(QStringLiteral("对话记录"), 21, 900, &C::ink, 1), 1);
    // The handlers below hold this guarded pointer instead of `this`, so one that runs after the
    // page has gone does nothing.
    QPointer<AiHistory> self(this);
    auto* close = new IconBtn({.icon = glyph(kCloseIcon, &C::ink, 18),
                               .onTap =
                                   [self] {
                                       if (self) self->closePanel();
                                   },
                               .size = 38});
    close->setObjectName(QStringLiteral("aiHistoryClose"));
    head->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(head);

    auto* searchBox = new SearchBox;
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 6, 12, 6);
    searchRow->setSpacing(8);
    searchRow->addWidget(glyph(kSearchIcon, &C::ink3, 18), 0, Qt::AlignVCenter);
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("aiHistorySearch"));
    _search->setPlaceholderText(QStringLiteral("搜索对话"));
    _search->setFrame(false);
    _search->setFont(ui::font(14, 500));
    _search->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;}"));
    searchRow->addWidget(_search, 1);
    column->addWidget(searchBox);
    // The list is filtered again at each edit of the text; rebuild() reads the field itself, so
    // the new text need not be passed on.
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuild(); });

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(4);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* clear = new PillBtn({.label = QStringLiteral("清空当前对话"),
                               .color = &C::paper,
                               .textColor = &C::ink,
                               .onTap =
                                   [self] {
                                       if (!self) return;
                                       // The state is copied out before the panel closes: closing
                                       // may take this page away, and `self` could then no longer
                                       // lead to it. The copy is guarded too, so a state that has
                                       // gone is left alone.
                                       QPointer<AiPageState> state = self->_state;
                                       self->closePanel();
                                       if (state) state->clearThread();
                                   },
                               .height = 43,
                               .icon = glyph(kSweepIcon, &C::ink, 18)});
    clear->setObjectName(QStringLiteral("aiHistoryClear"));
    clear->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(clear);

    // Connected before the first rebuild() below, which fills the list; without a state the panel
    // stays open with an empty list.
    if (_state) connect(_state, &AiPageState::changed, this, [this] { rebuild(); });
    rebuild();
}

// Makes the rows and _listed in one pass from the same matches, so listedIds() names what is on
// show in the same order. Without a state both end up empty, and not even the "nothing found" text
// appears.
void AiHistory::rebuild() {
    ui::clearLayout(_rows);
    _listed.clear();
    if (!_state) return;
    const QList<QJsonObject> found = ai::historyMatches(_state->threads(), _search->text());
    QPointer<AiHistory> self(this);
    for (const QJsonObject& t : found) {
        const QString id = json::str(t, QStringLiteral("id"));
        const bool current = id == _state->threadId();
        _listed << id;
        // The id is captured by value, as the thread object is only a loop variable. The panel
        // closes only when selectThread() reports success; otherwise it stays open for another
        // pick.
        auto* row = new ThreadRow(current, [self, id] {
            if (self && self->_state && self->_state->selectThread(id)) self->closePanel();
        });
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(10, 8, 10, 8);
        lay->setSpacing(10);
        lay->addWidget(glyph(kTalkIcon, current ? ColorRef::rgba(kCurrent) : ColorRef(&C::ink2), 20), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString title = json::str(t, QStringLiteral("title"));
        // A thread without a title or a project still gets two lines of text, so the rows keep the
        // same build.
        if (title.isEmpty()) title = QStringLiteral("新对话");
        QString project = json::str(t, QStringLiteral("projectTitle"));
        if (project.isEmpty()) project = QStringLiteral("Brivane助手");
        auto* titleLabel = ui::label(title, 14, 800, &C::ink, 1);
        titleLabel->setObjectName(QStringLiteral("aiHistoryTitle"));
        texts->addWidget(titleLabel);
        texts->addWidget(ui::label(project, 12, 500, &C::ink3, 1));
        lay->addLayout(texts, 1);
        _rows->addWidget(row);
    }
    if (found.isEmpty()) {
        auto* none = ui::label(QStringLiteral("没有找到相关对话"), 13, 600, &C::ink3, 0);
        none->setObjectName(QStringLiteral("aiHistoryNone"));
        none->setAlignment(Qt::AlignCenter);
        _rows->addSpacing(24);
        _rows->addWidget(none);
    }
    // Takes up the height left over, so a few rows stay together at the top instead of spreading
    // over the panel. It is added anew each time because it goes with the cleared layout.
    _rows->addStretch(1);
}

void AiHistory::closePanel() {
    // Does nothing when the page is not in a navigator.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

void AiHistory::resizeEvent(QResizeEvent*) {
    place();
}

// Applies the box given at construction; a resize does not work out a new one. Rounding goes
// outwards to whole pixels, so the panel is never smaller than the box, and the shadow's strip is
// added on the right and below.
void AiHistory::place() {
    // The box is measured in the navigator's page area, where this page rests.
    _panel->setGeometry(_box.toAlignedRect().adjusted(0, 0, int(kShadow), int(kShadow)));
}
