/*
 * Shows a page of trending GitHub repositories or app rankings, with a source switch, a row of
 * choices, a row of languages and the list itself. A choice changes _s first; a new source or key
 * then calls load(), which raises _gen and starts watchList() on the path made from _s. Each list
 * that arrives goes through setItems(), which rebuilds the language row and the body. Choosing a
 * language only filters the items already held. The section layouts must exist before the first
 * load(), because it builds into them.
 */
#include "catalog/trend.h"

#include "catalog/cards.h"
#include "catalog/repo_card.h"
#include "catalog/search.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/icons.h"
#include "ui/masonry_layout.h"
#include "ui/page_scroll.h"
#include "ui/pull_refresh.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kMaxAge = 600s;
constexpr QRgb kRefresh = C::kBlue;
constexpr QRgb kLangSelected = C::kBlue;
// The leading 0x33 is the alpha of a QRgb, 51 of 255, so the outline of an unselected language is
// about 20% opaque.
constexpr QRgb kLangLine = 0x3315171C;
constexpr int kWide = 900;
constexpr int kGap = 12;
constexpr int kSide = 16;
constexpr int kSegMs = 200;

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and a
// channel going from 0.2 to 0.8 stands at 0.35 for t = 0.25.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// One half of the source switch: filled with ink when selected, the fill fading over 200 ms.
class Seg : public QWidget {
public:
    Seg(QString glyph, QString label, bool selected, std::function<void()> onTap)
        : _glyph(std::move(glyph)),
          _label(std::move(label)),
          _onTap(std::move(onTap)),
          _selected(selected),
          _t(selected ? 1 : 0) {
        setObjectName(QStringLiteral("trendSeg"));
        setFixedHeight(42);
        setCursor(Qt::PointingHandCursor);
        _anim.setDuration(timescale::ms(kSegMs));
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
    }
    QString label() const { return _label; }
    bool selected() const { return _selected; }
    void setSelected(bool selected) {
        // buildSwitch() calls this on both halves each time, so an unchanged half must not restart
        // its fade.
        if (selected == _selected) return;
        _selected = selected;
        _anim.stop();
        // The fade starts from the fill as it is now. Switching back at 0.6 runs from 0.6 to 0
        // instead of jumping to 1 first.
        _anim.setStartValue(_t);
        _anim.setEndValue(selected ? 1.0 : 0.0);
        _anim.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = C::ink;
        fill.setAlphaF(_t);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The label runs opposite to the fill, from ink to the background colour, so it stays
        // readable on both.
        const QColor ink = mix(C::ink, C::bg, _t);
        const QFont font = ui::font(15, 900);
        const double textW = QFontMetricsF(font).horizontalAdvance(_label);
        const double glyph = 20;
        // Centres icon, gap and text as one block. In a half 200 wide with text of 94, the block
        // is 20 + 6 + 94 = 120, so the icon starts at 40 and the text at 66.
        const double x = (width() - (glyph + 6 + textW)) / 2;
        Gi::paint(p, QRectF(x, (height() - glyph) / 2, glyph, glyph), _glyph, std::nullopt, ink);
        p.setPen(ink);
        p.setFont(font);
        p.drawText(QRectF(x + glyph + 6, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }
    // Accepting the press keeps it from passing on to the parent, so the matching release arrives
    // here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Releasing outside the half cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _glyph;
    QString _label;
    std::function<void()> _onTap;
    bool _selected = false;
    double _t;
    QVariantAnimation _anim;
};

// A row of chips that scrolls sideways under the wheel when it is wider than the page.
class SideStrip : public QScrollArea {
public:
    SideStrip(int height, QWidget* row) {
        setObjectName(QStringLiteral("trendStrip"));
        setFixedHeight(height);
        setFrameShape(QFrame::NoFrame);
        // The row is stretched to the viewport when it is narrower, and keeps its minimum width
        // and scrolls when it is wider.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        viewport()->setAutoFillBackground(false);
        setWidget(row);
        // Must follow setWidget(), which turns the background fill of its widget on.
        row->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        QScrollBar* side = horizontalScrollBar();
        // A sideways wheel or touchpad movement wins; a plain wheel has only the vertical part,
        // which is used in its place.
        const int delta = event->angleDelta().x() ? event->angleDelta().x() : event->angleDelta().y();
        // A positive delta moves towards the start. At value 0 a delta of 120 moves nothing and is
        // passed on below, so the page can scroll; a delta of -120 moves the row to 120 if its
        // range allows.
        const bool moves = delta > 0 ? side->value() > side->minimum() : side->value() < side->maximum();
        if (side->maximum() > 0 && moves) {
            side->setValue(side->value() - delta);
            event->accept();
            return;
        }
        event->ignore();
    }
};

QHBoxLayout* stripRow(QWidget* row) {
    auto* h = new QHBoxLayout(row);
    // The side margins belong to the scrolled row, not to the strip, so chips line up with the
    // page at rest but can slide up to its edges.
    h->setContentsMargins(kSide, 0, kSide, 0);
    h->setSpacing(0);
    return h;
}

// Gives each part of the page its own box and layout, so a part can be emptied and refilled
// without disturbing the order of the others in the column.
QVBoxLayout* section(QVBoxLayout* column, QMargins margins) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(margins);
    lay->setSpacing(0);
    column->addWidget(box);
    return lay;
}

}  // namespace

TrendPage::TrendPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trendPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new RefreshScroll([this] { return refreshFromNetwork(); }, QColor::fromRgba(kRefresh));
    _scroll->setObjectName(QStringLiteral("trendScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll->setWidget(content);
    // Set after setWidget() for the same reason as in SideStrip; otherwise the content would cover
    // the background that the page paints.
    content->setAutoFillBackground(false);
    outer->addWidget(_scroll);

    auto* search = new IconBtn({.icon = new Gi(QStringLiteral("search"), std::nullopt, 24),
                                .onTap = [this] { openSearch(this); },
                                .size = 44});
    search->setObjectName(QStringLiteral("trendSearch"));
    column->addWidget(new TopBar({.title = QStringLiteral("趋势"), .actions = {search}, .back = false}));

    auto* switchRow = new QWidget;
    auto* halves = new QHBoxLayout(switchRow);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(4);
    _segGithub =
        new Seg(QStringLiteral("fire"), QStringLiteral("GitHub 热榜"), true, [this] { chooseSource(true); });
    _segRank = new Seg(QStringLiteral("trophy"), QStringLiteral("Brivane榜单"), false,
                       [this] { chooseSource(false); });
    halves->addWidget(_segGithub, 1);
    halves->addWidget(_segRank, 1);
    auto* box = new Brutal(
        {.child = switchRow, .radius = 16, .depth = 3, .border = 2, .padding = QMarginsF(4, 4, 4, 4)});
    box->setObjectName(QStringLiteral("trendSwitch"));
    section(column, QMargins(kSide, 4, kSide, 6))->addWidget(box);

    _chips = section(column, QMargins(0, 0, 0, 0));
    _languages = section(column, QMargins(0, 0, 0, 0));
    _body = section(column, QMargins(kSide, 6, kSide, 130));
    // Takes up spare height, so a short list stays at the top instead of being spread over the
    // page.
    column->addStretch(1);

    buildSwitch();
    buildChips();
    // A data change reloads silently: the present list stays up until the new one arrives. The
    // first load below is not silent and shows placeholders.
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, [this] { load(true); });
    load();
}

void TrendPage::paintEvent(QPaintEvent*) {
    // The scroll area and its content are transparent, so this fill is what shows behind the
    // cards.
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// ------------------------------------------------------------------------- loading

void TrendPage::load(bool silent) {
    // Raised before the new watch starts, so an older watch or refresh that is still waiting finds
    // its number outdated and leaves the page alone.
    ++_gen;
    if (!silent) {
        // With neither items nor an error, buildBody() shows placeholders and buildLanguages()
        // leaves its row empty.
        _items.reset();
        _repos.clear();
        _error.reset();
        buildLanguages();
        buildBody();
    }
    // The returned task is not kept. A QCoro task starts at once and runs on without its handle,
    // so only the generation check ends an outdated watch.
    watchList(trend::path(_s), _gen);
}

QCoro::Task<> TrendPage::watchList(QString path, int gen) {
    QPointer<TrendPage> self(this);
    try {
        auto stream = Api::I().watch(path, kMaxAge);
        auto it = co_await stream.begin();
        // Leaving the loop drops the stream: a superseded list stops here.
        while (self && gen == _gen && it != stream.end()) {
            setItems(json::arr((*it).toObject(), QStringLiteral("items")));
            co_await ++it;
        }
    } catch (const ApiError& e) {
        // A failure is shown only while there is no list. After a silent reload or a later update
        // fails, the list on screen stays.
        if (!self || gen != _gen || _items) co_return;
        _error = e.message;
        buildBody();
    }
}

QCoro::Task<> TrendPage::refreshFromNetwork() {
    QPointer<TrendPage> self(this);
    // The number is read, not raised, so the running watch goes on beside the refresh.
    const int gen = _gen;
    std::optional<QJsonValue> answer;
    QString failure;
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> request = Api::I().get(trend::path(_s));
        answer = co_await std::move(request);
    } catch (const ApiError& e) {
        failure = e.message;
    }
    // If the source or key changed during the wait, the answer belongs to another list. It is
    // dropped, and a failure is dropped too, without a toast.
    if (!self || gen != _gen) co_return;
    if (!answer) {
        // A failed refresh leaves the list and its state as they were.
        toast(this, failure);
        co_return;
    }
    setItems(json::arr(answer->toObject(), QStringLiteral("items")));
}

void TrendPage::setItems(const QJsonArray& items) {
    _items = items;
    // A list that arrived answers the failure of an earlier attempt.
    _error.reset();
    _repos.clear();
    // _repos gets one entry per item in the same order, because buildBody() looks cards up by item
    // index. It stays empty for the rankings, whose rows are built from the items themselves.
    if (_s.github)
        for (const QJsonValue& v : items) _repos << repo::share(v.toObject());
    buildLanguages();
    buildBody();
}

// ------------------------------------------------------------------------ controls

void TrendPage::chooseSource(bool github) {
    // On false nothing is rebuilt or requested. Otherwise the chips must be rebuilt too, since the
    // two sources offer different choices.
    if (!trend::chooseSource(_s, github)) return;
    buildSwitch();
    buildChips();
    load();
}

void TrendPage::chooseKey(const QString& key) {
    if (!trend::chooseKey(_s, key)) return;
    buildChips();
    load();
}

// Needs no request: the items already hold every language, and buildBody() picks the matching
// ones.
void TrendPage::chooseLanguage(const QString& lang) {
    trend::chooseLanguage(_s, lang);
    buildLanguages();
    buildBody();
}

// -------------------------------------------------------------------------- builds

void TrendPage::buildSwitch() {
    // The casts hold because the constructor creates both widgets as Seg.
    static_cast<Seg*>(_segGithub)->setSelected(_s.github);
    static_cast<Seg*>(_segRank)->setSelected(!_s.github);
}

void TrendPage::buildChips() {
    ui::clearLayout(_chips);
    auto* row = new QWidget;
    QHBoxLayout* h = stripRow(row);
    const QString current = _s.github ? _s.since : _s.by;
    for (const trend::Choice& c : _s.github ? trend::periods() : trend::rankings()) {
        auto* chip = new PickChip({.label = c.label,
                                   .selected = c.key == current,
                                   .onTap = [this, key = c.key] { chooseKey(key); },
                                   .color = &C::ink});
        chip->setObjectName(QStringLiteral("trendChip"));
        h->addWidget(chip, 0, Qt::AlignVCenter);
    }
    h->addStretch(1);
    _chips->addWidget(new SideStrip(50, row));
}

void TrendPage::buildLanguages() {
    // Cleared before the early returns, so the row disappears for the rankings and while a new
    // list loads.
    ui::clearLayout(_languages);
    if (!_s.github || !_items) return;
    // Taken from the full list, not the filtered one, so the other languages remain on offer after
    // one is chosen.
    const QStringList langs = trend::languages(*_items);
    if (langs.isEmpty()) return;
    auto* row = new QWidget;
    QHBoxLayout* h = stripRow(row);
    h->setSpacing(8);
    const auto chip = [this, h](const QString& lang, const QString& label, std::optional<ColorRef> dot) {
        const bool selected = lang == _s.lang;
        auto* pill = new TagPill({.text = label,
                                  .fill = selected ? ColorRef(&C::blueSoft) : ColorRef(),
                                  .textColor = selected ? ColorRef::rgba(kLangSelected) : ColorRef(&C::ink2),
                                  .line = ColorRef::rgba(selected ? kLangSelected : kLangLine),
                                  .border = 1.5,
                                  .px = 12.5,
                                  .weight = 800,
                                  .dot = std::move(dot),
                                  .height = 30,
                                  .onTap = [this, lang] { chooseLanguage(lang); }});
        pill->setObjectName(selected ? QStringLiteral("trendLangSelected") : QStringLiteral("trendLang"));
        h->addWidget(pill, 0, Qt::AlignVCenter);
    };
    chip(QString(), QStringLiteral("全部语言"), std::nullopt);
    for (const QString& lang : langs) {
        const std::optional<QColor> color = repo::languageColor(lang);
        // A language without a known colour still gets a dot, in a neutral ink.
        chip(lang, lang, color ? ColorRef(*color) : ColorRef(&C::ink3));
    }
    h->addStretch(1);
    _languages->addWidget(new SideStrip(40, row));
}

// Draws one of three states: placeholders while neither items nor an error are there, a message
// when nothing is left to show, or the grid. An error without items counts as an empty list, and
// its text goes into the message.
void TrendPage::buildBody() {
    ui::clearLayout(_body);
    if (!_items && !_error) {
        for (int i = 0; i < 6; ++i) {
            // Gaps go between placeholders only: six of 88 with five gaps of 12 make 588 pixels.
            if (i) _body->addSpacing(kGap);
            _body->addWidget(new Skel({.height = 88, .radius = 18}));
        }
        return;
    }
    const QJsonArray items = _items.value_or(QJsonArray());
    // These are positions in the full list, not items. For 0, 3 and 5, the second card takes
    // _repos[3] but is given position 1.
    const QList<int> shown = trend::shown(_s.github ? items : QJsonArray(), _s.github ? _s.lang : QString());
    const int count = _s.github ? int(shown.size()) : int(items.size());
    if (count == 0) {
        auto* empty = new Empty({.text = trend::emptyText(_s, _error.value_or(QString()))});
        empty->setObjectName(QStringLiteral("trendEmpty"));
        _body->addWidget(empty);
        return;
    }
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("trendGrid"));
    auto* masonry = new MasonryLayout(1, kGap, kGap, grid);
    QPointer<TrendPage> page(this);
    // The rule goes by the page's width, not the grid's, which is 32 less for the side margins: a
    // page of 900 gets two columns, one of 899 gets one. The QPointer covers a call made after the
    // page is gone.
    masonry->setColumnRule([page](int) { return page && page->width() >= kWide ? 2 : 1; });
    for (int pos = 0; pos < count; ++pos) {
        if (_s.github)
            masonry->addWidget(new RepoCard(_repos.value(shown[pos]), pos));
        else
            masonry->addWidget(new AppRow(items.at(pos).toObject(), pos, QString(), false));
    }
    _body->addWidget(grid);
}
