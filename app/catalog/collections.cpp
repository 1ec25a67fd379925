// SpecialCard, SpecialsPage and SpecialPage.
#include "catalog/collections.h"

#include "catalog/cards.h"
#include "catalog/collections_logic.h"
#include "core/api.h"
#include "core/image_loader.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/cell_grid.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <exception>

namespace {

using namespace std::chrono_literals;

// Draws themed app collections as a card, as a grid of all of them and as a page for one. A tap on
// a card hands its JSON object to openSpecial(), which pushes the detail page. Both pages build
// their widgets first and then run a watch() coroutine that stores each answer in members and
// rebuilds from them, so the widgets are always derived from the stored data. Wording, colours,
// icon places and topic rules come from the `specials` functions. The gradient face, shared by
// card and hero, loads its own icons and repaints as they arrive.
constexpr auto kMaxAge = 300s;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kWhiteSoft = 0xDEFFFFFF;      // 87 %
constexpr QRgb kWhiteSubtitle = 0xE6FFFFFF;  // 90 %
constexpr QRgb kPillFill = 0x38FFFFFF;       // 22 %
// About 14 % white (0x24 is 36 of 255), faint enough for the gradient to show through the two
// decorative circles.
constexpr QRgb kCircle = 0x24FFFFFF;
constexpr QRgb kSparkle = 0x80FFFFFF;  // 50 %
constexpr QRgb kTileShadow = 0x38000000;
// Left and right margin of both pages' content, so that the sections line up under each other.
constexpr int kSide = 16;

// The white text pill of the card and the hero.
class CountPill : public QWidget {
public:
    // The text is fixed for the pill's lifetime; a new count needs a new pill, which the rebuilds
    // create.
    CountPill(QString text, double px) : _text(std::move(text)), _px(px) {
        setObjectName(QStringLiteral("specialCount"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        // Must be the font that paintEvent() uses, or the measured width would not fit the drawn
        // text. The extra 18 and 6 leave 9 px at each side and 3 px above and below; rounding up
        // keeps a fractional width from cutting the last glyph.
        const QFontMetricsF fm(ui::font(_px, 900));
        return {int(std::ceil(fm.horizontalAdvance(_text) + 18)), int(std::ceil(fm.height() + 6))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kPillFill));
        // Half the height as radius turns both ends into half circles at whatever height the font
        // gives.
        p.drawPath(ui::roundedPath(QRectF(rect()), height() / 2.0));
        p.setPen(QColor::fromRgba(kWhite));
        p.setFont(ui::font(_px, 900));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    double _px;
};

// An app icon on a white tile, turned about its centre, with a soft shadow.
void paintTile(QPainter& p, QPointF centre, double size, double radius, double angle, const QImage& image) {
    // Saved and restored around the whole tile, so that its shift, rotation and picture clip do
    // not carry over to the next tile or to the face's own clip.
    p.save();
    p.translate(centre);
    // The angle comes in radians while QPainter wants degrees: 0.1 becomes about 5.7. The origin
    // already lies at the tile's centre, so the box below turns about its middle.
    p.rotate(angle * 180 / M_PI);
    const QRectF box(-size / 2, -size / 2, size, size);
    ui::paintSoftShadow(p, box, radius, QColor::fromRgba(kTileShadow), QPointF(0, 4), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kWhite));
    p.drawPath(ui::roundedPath(box, radius));
    const double border = 2.5;
    // The white left around the picture forms the tile's frame. A 54 px tile with radius 15 leaves
    // a 49 px picture area with radius 12.5, which keeps the two curves parallel.
    const QRectF inner = box.adjusted(border, border, -border, -border);
    // A picture that is not there yet, or came back null, leaves the plain white tile standing.
    if (!image.isNull()) {
        QPainterPath clip = ui::roundedPath(inner, radius - border);
        p.setClipPath(clip);
        // Fills the area and cuts the overhang evenly instead of distorting: a 200 x 100 image in
        // a 49 px square is drawn as 98 x 49, losing 24.5 px at the left and the right.
        const QSizeF scaled = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(inner.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
    }
    p.restore();
}

// The gradient face with its decoration and icon tiles; the texts are children on top.
class SpecialFace : public QWidget {
public:
    // What differs between the card's face and the hero's; the painting code is the same for both.
    struct Look {
        QColor color;
        double light;  // mixed towards white at the top left
        double dark;   // mixed towards black at the bottom right
        double clip;   // corner radius of the face (0: the hero's own shape)
        bool sparkle;
    };

    // `place` maps an icon's index to its offset from the top right corner and its angle. It is
    // called on each paint, so it should be cheap and give the same answer for the same index.
    SpecialFace(Look look, QStringList icons, double tile, double tileRadius,
                std::function<specials::TilePlace(int)> place)
        : _look(look),
          _icons(std::move(icons)),
          _tile(tile),
          _tileRadius(tileRadius),
          _place(std::move(place)) {
        // Each load runs on its own and its task is not kept; the tiles fill in whatever order the
        // images arrive.
        for (const QString& url : std::as_const(_icons)) load(url);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF r(rect());
        QPainterPath shape;
        if (_look.clip > 0) {
            shape = ui::roundedPath(r, _look.clip);
        } else {
            // The hero: square top, rounded bottom corners.
            const double rad = 26;
            shape.moveTo(r.topLeft());
            shape.lineTo(r.topRight());
            shape.lineTo(r.right(), r.bottom() - rad);
            // Qt counts angles anticlockwise from three o'clock, so 0 with a sweep of -90 runs
            // clockwise from the right side to the bottom. The second arc goes on from 270 to 180,
            // the left side.
            shape.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
            shape.lineTo(r.left() + rad, r.bottom());
            shape.arcTo(QRectF(r.left(), r.bottom() - 2 * rad, 2 * rad, 2 * rad), 270, -90);
            shape.closeSubpath();
        }
        // Set before any filling, since the circles reach beyond the face and must be cut at its
        // rounded outline.
        p.setClipPath(shape);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, specials::mix(_look.color, Qt::white, _look.light));
        g.setColorAt(1, specials::mix(_look.color, Qt::black, _look.dark));
        p.fillRect(r, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kCircle));
        // The circles scale with the height, but not below 120. The hero's 196 px give radii of
        // about 108 at the top right and 82 at the bottom left.
        const double big = std::max(r.height(), 120.0);
        p.drawEllipse(QPointF(r.right() - big * 0.12, r.top() + big * 0.05), big * 0.55, big * 0.55);
        p.drawEllipse(QPointF(r.left() + big * 0.05, r.bottom() + big * 0.1), big * 0.42, big * 0.42);
        if (_look.sparkle) paintSparkle(p, QPointF(r.right() - 150, r.top() + 30));
        // Painted from last to first, so that icon 0 ends up on top where tiles overlap.
        for (int i = int(_icons.size()) - 1; i >= 0; --i) {
            const specials::TilePlace at = _place(i);
            // `at.right` and `at.top` measure to the edges of the unturned tile. With a 50 px tile
            // and `at.right` 20, the centre lies 45 px from the face's right edge.
            const QPointF centre(r.right() - at.right - _tile / 2, r.top() + at.top + _tile / 2);
            // value() yields a null image for an address not loaded yet, which paintTile() shows
            // as an empty tile.
            paintTile(p, centre, _tile, _tileRadius, at.angle, _images.value(_icons.at(i)));
        }
        // The hero alone gets a line along its lower edge; the card's outline belongs to the
        // Brutal around it.
        if (_look.clip <= 0) {
            // The clip follows the same curve as this line and would shave off part of the stroke.
            p.setClipping(false);
            QPainterPath edge;
            // 26 and 52 are the radius and diameter of the bottom corners above; change them
            // together with `rad`, or the line leaves the shape.
            edge.moveTo(r.right(), r.bottom() - 26);
            edge.arcTo(QRectF(r.right() - 52, r.bottom() - 52, 52, 52), 0, -90);
            edge.lineTo(r.left() + 26, r.bottom());
            edge.arcTo(QRectF(r.left(), r.bottom() - 52, 52, 52), 270, -90);
            QPen pen(C::line, 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A 2 px pen reaches 1 px to either side of its path. Moved up by 1, the bottom stroke
            // lies wholly inside the widget.
            p.drawPath(edge.translated(0, -1));
        }
    }

private:
    // Four points lie 10 px from the centre. The control points, only 2.6 px out on the diagonals,
    // pull the sides inwards and make a slim star; a small dot follows at its lower right. Relies
    // on the caller having switched the pen off.
    static void paintSparkle(QPainter& p, QPointF c) {
        QPainterPath star;
        const double a = 10, b = 2.6;
        star.moveTo(c + QPointF(0, -a));
        star.quadTo(c + QPointF(b, -b), c + QPointF(a, 0));
        star.quadTo(c + QPointF(b, b), c + QPointF(0, a));
        star.quadTo(c + QPointF(-b, b), c + QPointF(-a, 0));
        star.quadTo(c + QPointF(-b, -b), c + QPointF(0, -a));
        p.setBrush(QColor::fromRgba(kSparkle));
        p.drawPath(star);
        p.drawEllipse(c + QPointF(16, 12), 2.5, 2.5);
    }

    // Takes the address by value, because the coroutine goes on after the constructor's loop has
    // ended.
    QCoro::Task<> load(QString url) {
        QPointer<QWidget> self(this);
        // Awaited apart.
        QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
        const QImage image = co_await std::move(loading);
        // A rebuild or a closed page can delete the face during the wait, so no member may be
        // touched before this test.
        if (!self) co_return;
        _images.insert(url, image);
        update();
    }

    Look _look;
    QStringList _icons;
    double _tile;
    double _tileRadius;
    std::function<specials::TilePlace(int)> _place;
    // Keyed by address, so an icon that occurs twice in the list shares one entry.
    QHash<QString, QImage> _images;
};

ElidedLabel* centredText(const QString& text, const char* name) {
    auto* l = ui::label(text, 14, 700, &C::ink3, 0, 1.5);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

// ----------------------------------------------------------------------------- SpecialCard

SpecialCard::SpecialCard(QJsonObject special, int width, QWidget* parent)
    : Brutal({.radius = 20, .depth = 4, .border = 2}, parent), _special(std::move(special)) {
    setObjectName(QStringLiteral("specialCard"));
    // Reads `_special` at the moment of the tap and gives the new page its own copy.
    setOnTap([this] { openSpecial(this, _special); });
    // A positive width fixes the card for a horizontal strip; 0 lets it stretch to the cell it is
    // put in.
    if (width > 0) setFixedWidth(width);
    setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Expanding);
    _icons = specials::cardIcons(_special);
    auto* face =
        new SpecialFace({.color = color(), .light = 0.12, .dark = 0.28, .clip = 18, .sparkle = false}, _icons,
                        54, 15, [](int i) { return specials::cardTile(i); });
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    // The stretch takes up the spare height and keeps pill, title and subtitle at the bottom.
    column->addStretch(1);
    column->addWidget(new CountPill(countText(), 11), 0, Qt::AlignLeft);
    column->addSpacing(6);
    _title = ui::label(json::str(_special, QStringLiteral("title")), 19, 900, ColorRef::rgba(kWhite), 1);
    _title->setObjectName(QStringLiteral("specialTitle"));
    column->addWidget(_title);
    const QString subtitle = json::str(_special, QStringLiteral("subtitle"));
    // Without a subtitle `_subtitle` stays null, so users of subtitleLabel() must check it.
    if (!subtitle.isEmpty()) {
        _subtitle = ui::label(subtitle, 12, 700, ColorRef::rgba(kWhiteSoft), 1);
        _subtitle->setObjectName(QStringLiteral("specialSubtitle"));
        column->addSpacing(2);
        column->addWidget(_subtitle);
    }
    setChild(face);
}

QColor SpecialCard::color() const {
    return specials::spColor(_special);
}

QString SpecialCard::countText() const {
    return specials::cardCount(_special);
}

// ----------------------------------------------------------------------------- SpecialsPage

SpecialsPage::SpecialsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("specialsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TopBar({.title = QStringLiteral("全部专题"), .actions = {}, .back = true}));
    _scroll = new PageScroll;
    _scroll->setObjectName(QStringLiteral("specialsScroll"));
    outer->addWidget(_scroll, 1);
    _body = _scroll->column();
    _body->setContentsMargins(kSide, 8, kSide, 40);
    // Must come before watch(): it puts up the placeholders, and watch() may already reach a
    // rebuild before it first suspends.
    build();
    watch();
}

SpecialsPage::~SpecialsPage() {
    // The number no longer matches the one a waiting watch() holds, which ends its loop when it
    // resumes.
    ++_watch;
}

int SpecialsPage::columns() const {
    return specials::gridColumns(width());
}

void SpecialsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void SpecialsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no grid while placeholders or a message are shown. Otherwise the plan changes only
    // when the column count does, so the cards are kept and most steps of a drag cost nothing
    // here.
    if (_grid && _grid->plan().columns != columns()) {
        CellGrid::Plan plan = _grid->plan();
        plan.columns = columns();
        _grid->setPlan(plan);
    }
}

QCoro::Task<> SpecialsPage::watch() {
    QPointer self(this);
    // Each call takes a new number, and a loop goes on only while its own is the latest. A second
    // call would therefore retire the first.
    const int mine = ++_watch;
    try {
        auto stream = Api::I().watch(QStringLiteral("/specials"), kMaxAge);
        auto it = co_await stream.begin();
        // `self` is tested first because `_watch` is a member and may be read only while the page
        // lives. The test runs after each wait, the one for the first answer included.
        while (self && mine == _watch && it != stream.end()) {
            QList<QJsonObject> list;
            // Entries that are not objects are dropped. An answer without an `items` array gives
            // an empty list, which still counts as loaded and shows the empty message rather than
            // placeholders.
            for (const QJsonValue& v : (*it).toObject().value(QLatin1String("items")).toArray())
                if (v.isObject()) list.append(v.toObject());
            _list = list;
            build();
            co_await ++it;
        }
    } catch (const ApiError& e) {
        if (!self || mine != _watch) co_return;
        // Kept even when a list is already there; build() looks at the list first, so an error
        // after a good answer leaves the cards in place.
        _failure = e.message;
        build();
    }
}

void SpecialsPage::build() {
    ui::clearLayout(_body);
    // Grid and cards went with the cleared layout; resizeEvent() and cards() must not find the old
    // pointers.
    _grid = nullptr;
    _cards.clear();
    if (!_list && !_failure) {
        for (int i = 0; i < 3; ++i) {
            if (i > 0) _body->addSpacing(14);
            _body->addWidget(new Skel({.height = 168, .radius = 20}));
        }
    } else if (!_list) {
        _body->addSpacing(40);
        _body->addWidget(centredText(*_failure, "specialsFailure"));
    } else if (_list->isEmpty()) {
        _body->addSpacing(40);
        _body->addWidget(centredText(QStringLiteral("专题正在整理中，敬请期待"), "specialsEmpty"));
    } else {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("specialsGrid"));
        // The width may not be final when this runs; resizeEvent() corrects the column count
        // later.
        _grid = new CellGrid({.columns = columns(), .hGap = 14, .vGap = 16, .cellHeight = 176}, box);
        for (int i = 0; i < _list->size(); ++i) {
            auto* card = new SpecialCard(_list->at(i));
            _grid->addWidget(new FadeSlide(i, card));
            _cards.append(card);
        }
        _body->addWidget(box);
    }
    _body->addStretch(1);
}

// ----------------------------------------------------------------------------- SpecialPage

SpecialPage::SpecialPage(QJsonObject special, QWidget* parent)
    : QWidget(parent), _special(std::move(special)) {
    setObjectName(QStringLiteral("specialPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PageScroll;
    _scroll->setObjectName(QStringLiteral("specialScroll"));
    outer->addWidget(_scroll);
    // Shows what the caller passed in, often enough for the hero, before the full answer arrives.
    // It also creates the containers that watch() needs for its error path.
    build();
    watch();
}

SpecialPage::~SpecialPage() {
    ++_watch;
}

QStringList SpecialPage::topics() const {
    return specials::topics(_special);
}

QString SpecialPage::effectiveTopic() const {
    return specials::effectiveTopic(topics(), _topic);
}

void SpecialPage::chooseTopic(QString topic) {
    // Compares with the stored choice, not the effective one. A tap on the chosen chip thus
    // rebuilds nothing.
    if (topic == _topic) return;
    _topic = std::move(topic);
    // Chips first, for the new highlight, then the rows; hero and description do not depend on the
    // topic and stay.
    buildTopics();
    buildApps();
}

void SpecialPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

QCoro::Task<> SpecialPage::watch() {
    QPointer self(this);
    const int mine = ++_watch;
    // The path is taken once from the object passed in; later answers replace `_special` without
    // changing what is watched.
    const QString path = QStringLiteral("/specials/") + Api::seg(json::str(_special, QStringLiteral("id")));
    try {
        auto stream = Api::I().watch(path, kMaxAge);
        auto it = co_await stream.begin();
        while (self && mine == _watch && it != stream.end()) {
            // An answer that is not an object is skipped, and the page keeps its present content.
            if ((*it).isObject()) {
                _special = (*it).toObject();
                _loaded = true;
                build();
            }
            co_await ++it;
        }
    } catch (const ApiError& e) {
        if (!self || mine != _watch) co_return;
        _failure = e.message;
        // Only the app section shows failures, so the other sections need no rebuild.
        buildApps();
    }
}

void SpecialPage::build() {
    // Read before the clearing, which empties the column and with it the scroll position.
    const int offset = _scroll->offset();
    QVBoxLayout* column = _scroll->column();
    ui::clearLayout(column);
    // The old sections are gone with the layout. Each one is then created before the function that
    // fills it, since buildDesc(), buildTopics() and buildApps() use their container unchecked.
    _hero = _desc = _topicsBox = _apps = nullptr;
    buildHero();
    column->addWidget(_hero);
    _desc = new QWidget;
    _desc->setLayout(new QVBoxLayout);
    _desc->layout()->setContentsMargins(kSide, 16, kSide, 0);
    column->addWidget(_desc);
    buildDesc();
    _topicsBox = new QWidget;
    _topicsBox->setLayout(new QVBoxLayout);
    _topicsBox->layout()->setContentsMargins(kSide, 14, kSide, 0);
    column->addWidget(_topicsBox);
    buildTopics();
    _apps = new QWidget;
    _apps->setObjectName(QStringLiteral("specialApps"));
    _apps->setLayout(new QVBoxLayout);
    _apps->layout()->setContentsMargins(kSide, 14, kSide, 60);
    column->addWidget(_apps);
    buildApps();
    column->addStretch(1);
    // A fresh answer keeps the reader where they were.
    _scroll->verticalScrollBar()->setValue(offset);
}

void SpecialPage::buildHero() {
    _hero = new SpecialFace(
        {.color = specials::spColor(_special), .light = 0.10, .dark = 0.32, .clip = 0, .sparkle = true},
        specials::heroIcons(_special), 50, 14, [](int n) { return specials::heroTile(n); });
    _hero->setObjectName(QStringLiteral("specialHero"));
    _hero->setFixedHeight(196);
    auto* back = new BackBtn(_hero);
    back->resize(back->sizeHint());
    back->move(16, 10);
    auto* column = new QVBoxLayout(_hero);
    // The wide right margin keeps the texts clear of the icon tiles on that side.
    column->setContentsMargins(16, 10, 130, 20);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new CountPill(specials::pageCount(_special), 11.5), 0, Qt::AlignLeft);
    column->addSpacing(8);
    auto* title = ui::label(json::str(_special, QStringLiteral("title")), 24, 900, ColorRef::rgba(kWhite), 1);
    title->setObjectName(QStringLiteral("specialPageTitle"));
    column->addWidget(title);
    const QString subtitle = json::str(_special, QStringLiteral("subtitle"));
    if (!subtitle.isEmpty()) {
        auto* sub = ui::label(subtitle, 13, 700, ColorRef::rgba(kWhiteSubtitle), 2);
        sub->setObjectName(QStringLiteral("specialPageSubtitle"));
        column->addSpacing(4);
        column->addWidget(sub);
    }
    // The texts were added after the button and would lie above it; raising it keeps it on top for
    // clicks.
    back->raise();
}

void SpecialPage::buildDesc() {
    ui::clearLayout(_desc->layout());
    const QString desc = json::str(_special, QStringLiteral("desc"));
    // A hidden container drops out of the column, so its 16 px top margin leaves no gap.
    _desc->setVisible(!desc.isEmpty());
    if (desc.isEmpty()) return;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* bar = new QWidget;
    bar->setFixedSize(4, 40);
    const QColor accent = specials::spColor(_special);
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(accent.name()));
    row->addWidget(bar, 0, Qt::AlignTop);
    auto* text = ui::label(desc, 14.5, 400, &C::ink2, 0, 1.7);
    text->setObjectName(QStringLiteral("specialDesc"));
    row->addWidget(text, 1);
    _desc->layout()->addWidget(new Brutal(
        {.child = content, .radius = 16, .depth = 3, .border = 2, .padding = QMarginsF(14, 14, 14, 14)}));
}

void SpecialPage::buildTopics() {
    ui::clearLayout(_topicsBox->layout());
    _chips.clear();
    const QStringList list = topics();
    _topicsBox->setVisible(!list.isEmpty());
    if (list.isEmpty()) return;
    // Worked out anew on each build, because an answer may bring other topics than those the
    // stored choice was made from.
    const QString current = effectiveTopic();
    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("topicChips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    strip->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The empty value leads the list and stands for no filter; its chip gets the label for all.
    // Two topics thus give three chips.
    QStringList values{QString()};
    values += list;
    for (const QString& value : std::as_const(values)) {
        auto* chip = new PickChip({.label = value.isEmpty() ? QStringLiteral("全部") : value,
                                   .selected = value == current,
                                   .onTap = [this, value] { chooseTopic(value); },
                                   .color = ColorRef::rgba(C::kBlue)});
        chip->setObjectName(QStringLiteral("topicChip"));
        _chips.append(chip);
        lay->addWidget(chip);
    }
    lay->addStretch(1);
    strip->setWidget(row);
    // A scroll area does not take its height from the row by itself, so it is fixed to the chips'
    // height plus 2 px.
    strip->setFixedHeight(row->sizeHint().height() + 2);
    _topicsBox->layout()->addWidget(strip);
}

void SpecialPage::buildApps() {
    auto* column = static_cast<QVBoxLayout*>(_apps->layout());
    ui::clearLayout(column);
    _rows.clear();
    const QList<QJsonObject> all = specials::apps(_special);
    // Rows appear as soon as apps are known, even from the object passed in. After a full answer
    // this branch also holds for an empty list, so the placeholders cannot stay for good.
    if (_loaded || !all.isEmpty()) {
        const QList<QJsonObject> shown = specials::shownApps(_special, effectiveTopic());
        for (int i = 0; i < shown.size(); ++i) {
            if (i > 0) column->addSpacing(12);
            auto* row = new AppRow(shown.at(i), i, QString());
            // Keeps the row itself, not the FadeSlide around it, so rows() matches the order of
            // the apps shown.
            _rows.append(row);
            column->addWidget(new FadeSlide(i, row));
        }
        return;
    }
    // Reached only with no apps and no full answer; an error that comes after either leaves the
    // rows as they are.
    if (_failure) {
        column->addWidget(centredText(*_failure, "specialFailure"));
        column->addSpacing(14);
    }
    for (int i = 0; i < 4; ++i) {
        if (i > 0) column->addSpacing(12);
        column->addWidget(new Skel({.height = 84, .radius = 18}));
    }
}

// ----------------------------------------------------------------------------- openers

QCoro::Task<> openSpecial(QWidget* context, QJsonObject special) {
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, new SpecialPage(std::move(special)));
    co_await std::move(pushed);
}

QCoro::Task<> openSpecials(QWidget* context) {
    // Awaited apart.
    QCoro::Task<> pushed = ui::pushPage(context, new SpecialsPage);
    co_await std::move(pushed);
}
