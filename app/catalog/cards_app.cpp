// openApp, ResourceName and AppRow.
#include "catalog/cards.h"

#include "catalog/app_icon.h"
#include "catalog/cards_logic.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kBadgeLine = 0x28506880;
constexpr QRgb kBadgeInk = 0xFF526880;
constexpr QRgb kViewFill = C::kTeal;
constexpr double kBadgeGlyph = 11;
constexpr double kBadgeTextPx = 10;

// A small badge after an app's title; the submitter's one opens the member's page.
class TitleBadge : public QWidget {
public:
    // An empty onTap makes a badge that only informs: no hand cursor, and its mouse events are
    // left to the parent.
    TitleBadge(cards::Badge badge, std::function<void()> onTap)
        : _badge(std::move(badge)), _onTap(std::move(onTap)) {
        setObjectName(_badge.kind == cards::Badge::Submitted ? QStringLiteral("badgeSubmitted")
                                                             : QStringLiteral("badgeReview"));
        if (_onTap) setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QString text() const { return _badge.text; }

    QSize sizeHint() const override {
        // Asked for many times in each relayout of the title beside it.
        if (_hint.isEmpty()) {
            const QFontMetricsF fm(ui::font(kBadgeTextPx, 600));
            // From left to right: 4 of padding, the glyph, a gap of 2, the text, 4 of padding. A
            // text 40 wide gives 4 + 11 + 2 + 40 + 4 = 61. paintEvent uses the same offsets, so
            // the two must change together.
            const double w = 4 + kBadgeGlyph + 2 + fm.horizontalAdvance(_badge.text) + 4;
            const double h = std::max(kBadgeGlyph, fm.height()) + 2;
            // Rounded up, as rounding down could cut the last letter.
            _hint = QSize(int(std::ceil(w)), int(std::ceil(h)));
        }
        return _hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The measured size depends on the font, so a font change empties _hint and the next
    // sizeHint() measures again.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
            _hint = QSize();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 0.7 pen, so the border's stroke stays inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
        p.setPen(QPen(QColor::fromRgba(kBadgeLine), 0.7));
        p.setBrush(QColor::fromRgba(_badge.fill));
        p.drawRoundedRect(box, 6, 6);
        const QColor ink = QColor::fromRgba(kBadgeInk);
        const QRectF glyphBox(4, (height() - kBadgeGlyph) / 2, kBadgeGlyph, kBadgeGlyph);
        const QString name =
            _badge.kind == cards::Badge::Submitted ? QStringLiteral("plane") : QStringLiteral("bubble");
        LineIcon::paint(p, glyphBox, cardparts::glyphPaths(name), {}, ink, 2);
        p.setFont(ui::font(kBadgeTextPx, 600));
        p.setPen(ink);
        // The rectangle runs past the right edge, which does no harm because the text is
        // left-aligned and sizeHint() has made room for it.
        p.drawText(QRectF(glyphBox.right() + 2, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _badge.text);
    }
    // Accepting the press keeps it from the widgets behind, so a tap on the submitter's badge does
    // not also open the app through the row. Without an action the press is passed on and the
    // badge acts as part of the row.
    void mousePressEvent(QMouseEvent* event) override {
        if (_onTap && event->button() == Qt::LeftButton)
            event->accept();
        else
            event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!_onTap || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Releasing outside the badge cancels the tap.
        if (rect().contains(event->position().toPoint())) _onTap();
    }

private:
    cards::Badge _badge;
    // Empty means not measured yet; mutable because the const sizeHint() fills it.
    mutable QSize _hint;
    std::function<void()> _onTap;
};

}  // namespace

// ---------------------------------------------------------------------------- openApp

QCoro::Task<> openApp(QWidget* context, QJsonObject app) {
    // Without a context or a navigator around it, the task completes at once and nothing opens.
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return;
    // Read before the call below: the order in which arguments are evaluated is not fixed, so
    // reading the id there could meet an app already moved from.
    const qint64 id = json::integer(app, QStringLiteral("id"));
    QCoro::Task<QVariant> pushed = nav->push(routes::appPage(id, std::move(app)), slide());
    co_await std::move(pushed);
}

// ----------------------------------------------------------------------- ResourceName

ResourceName::ResourceName(QJsonObject app, bool big, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _big(big) {
    setObjectName(QStringLiteral("resourceName"));
    // The big form is for a title that may run to three lines; the small one starts with a single
    // line, which AppRow may later raise to two.
    _title = ui::label(json::str(_app, QStringLiteral("title")), big ? 23 : 16.5, 900, {}, big ? 3 : 1, 1.2);
    _title->setObjectName(QStringLiteral("resourceTitle"));
    _title->setParent(this);
    for (const cards::Badge& b : cards::resourceBadges(_app)) {
        std::function<void()> tap;
        // Only the submitter's badge gets an action. Capturing this is sound because the badge is
        // a child and does not outlive it.
        if (b.kind == cards::Badge::Submitted) tap = [this] { openSubmitter(); };
        auto* badge = new TitleBadge(b, tap);
        badge->setParent(this);
        _badges << badge;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and a wrapped title or
    // badge would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Works out the rectangles for a width without moving any widget, so height queries and
// resizeEvent share one result. Index 0 is the title and index i + 1 is badge i; both branches
// must keep that order, and a badge left out still takes an entry.
ResourceName::Placed ResourceName::place(int width) const {
    Placed out;
    width = std::max(1, width);
    const QSize titleHint = _title->sizeHint();
    out.oneRow = cards::resourceNameOneRow(width, int(_badges.size()), _big);
    if (out.oneRow) {
        int used = 0;
        // Each badge costs its own width plus the gap of 4 before it.
        for (QWidget* b : _badges) used += 4 + b->sizeHint().width();
        // A name that fits the row by itself (or may take a second line) is shown whole; the
        // badges that no longer fit beside it stay out. A name too long for its one line
        // anyway is cut to leave them room.
        const bool nameFirst =
            titleHint.width() + used > width && (titleHint.width() <= width || _title->maxLines() != 1);
        // Take a width of 200 and one badge of 60, so used is 64. A title of 180 fits alone: it
        // keeps its 180 and the badge is dropped, as it would need 244. A one-line title of 260
        // does not fit anyway: it is cut to 136 and the badge sits at 140 to 200.
        const int titleW = nameFirst ? std::min(titleHint.width(), width)
                                     : std::max(0, std::min(titleHint.width(), width - used));
        // The taller of title and badges sets the row's height, and the rest are centred in it.
        int h = _title->heightForWidth(std::max(1, titleW));
        for (QWidget* b : _badges) h = std::max(h, b->sizeHint().height());
        out.rects << QRect(0, (h - _title->heightForWidth(std::max(1, titleW))) / 2, titleW,
                           _title->heightForWidth(std::max(1, titleW)));
        int x = titleW;
        for (QWidget* b : _badges) {
            const QSize s = b->sizeHint();
            if (x + 4 + s.width() > width) {
                // Pushing x to the end keeps out the later badges too, so a narrower one cannot
                // take the place of one dropped before it.
                x = width;
                // An empty rectangle holds the index; resizeEvent reads it as "hide this badge".
                out.rects << QRect();
                continue;
            }
            x += 4;
            out.rects << QRect(x, (h - s.height()) / 2, s.width(), s.height());
            x += s.width();
        }
        out.height = h;
        return out;
    }
    // A wrapping flow: 4 apart in a line, 3 between lines, centred on each line.
    struct Cell {
        // Position in sizes: 0 for the title, then the badges. It leads each cell back to its
        // place in rects.
        int index;
        QSize size;
    };
    QList<QList<Cell>> lines(1);
    int x = 0;
    const int titleW = std::min(titleHint.width(), width);
    QList<QSize> sizes{QSize(titleW, _title->heightForWidth(std::max(1, titleW)))};
    for (QWidget* b : _badges) sizes << b->sizeHint();
    for (int i = 0; i < sizes.size(); ++i) {
        // An item wider than the whole row is cut to it, so each one fits on a line by itself.
        const QSize s(std::min(sizes[i].width(), width), sizes[i].height());
        // The test for x > 0 lets the first item of a line stay, so no line is left empty. With a
        // width of 100 and items of 90, 60 and 30, the second would need 154 and starts a new
        // line, where the third joins it at 60 + 4 + 30 = 94.
        if (x > 0 && x + 4 + s.width() > width) {
            lines.append(QList<Cell>());
            x = 0;
        }
        if (x > 0) x += 4;
        lines.last().append({i, s});
        x += s.width();
    }
    out.rects.resize(sizes.size());
    int y = 0;
    // The second pass sets the positions: a line's height is known only once its cells are, and
    // centring needs that height.
    for (int l = 0; l < lines.size(); ++l) {
        if (l > 0) y += 3;
        int lh = 0;
        for (const Cell& c : lines[l]) lh = std::max(lh, c.size.height());
        int cx = 0;
        for (const Cell& c : lines[l]) {
            out.rects[c.index] = QRect(cx, y + (lh - c.size.height()) / 2, c.size.width(), c.size.height());
            cx += c.size.width() + 4;
        }
        y += lh;
    }
    out.height = y;
    return out;
}

bool ResourceName::isOneRow() const {
    return placed(width()).oneRow;
}

int ResourceName::heightForWidth(int width) const {
    return placed(width).height;
}

// Returns a reference into _placed, valid only until the next call that adds a width or until
// event() clears the list.
const ResourceName::Placed& ResourceName::placed(int width) const {
    // A relayout asks for the same few widths many times over.
    for (const auto& [w, p] : _placed)
        if (w == width) return p;
    // At most four widths are kept, and the one added first goes first, however recently it was
    // asked for.
    if (_placed.size() >= 4) _placed.removeFirst();
    _placed.append({width, place(width)});
    return _placed.last().second;
}

bool ResourceName::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        // Qt posts this to the parent when a child's size hint changes, for instance after the
        // title is given another number of lines. Placements made before that are stale.
        case QEvent::LayoutRequest:
            _placed.clear();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

QSize ResourceName::sizeHint() const {
    // The preferred width puts the title and all badges side by side; the height is then the one
    // place() finds for that width.
    int w = _title->sizeHint().width();
    for (QWidget* b : _badges) w += 4 + b->sizeHint().width();
    return {w, heightForWidth(w)};
}

QSize ResourceName::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the title instead of widening the row.
    return {0, _title->minimumSizeHint().height()};
}

void ResourceName::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Copied rather than referenced, since moving and showing the children could change _placed
    // while the loop still reads from it.
    const Placed at = placed(width());
    _title->setGeometry(at.rects.value(0));
    for (int i = 0; i < _badges.size(); ++i) {
        const QRect r = at.rects.value(i + 1);
        _badges[i]->setGeometry(r);
        // Visibility is set on each resize, so a badge dropped at a narrow width returns when
        // there is room again.
        _badges[i]->setVisible(!r.isEmpty());
    }
}

void ResourceName::openSubmitter() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    // A missing or malformed submitter becomes an empty object here, and the page is pushed all
    // the same.
    const QJsonObject submitter = _app.value(QLatin1String("submitted_by")).toObject();
    nav->push(routes::memberPage(json::str(submitter, QStringLiteral("id")),
                                 json::str(submitter, QStringLiteral("name"))),
              slide());
}

void styleRank(ElidedLabel* rank, int minWidth) {
    QFont f = rank->font();
    // The italic has to be set before measuring, as its advances can differ from the upright
    // font's. The width comes from the text at this moment, so a rank changed later needs another
    // call.
    f.setItalic(true);
    rank->setFont(f);
    // Two-digit ranks (long rankings) keep every digit; an italic's last stroke leans out.
    const int natural = int(std::ceil(QFontMetricsF(f).horizontalAdvance(rank->text()))) + 2;
    rank->setFixedWidth(std::max(minWidth, natural));
}

// ----------------------------------------------------------------------------- AppRow

AppRow::AppRow(QJsonObject app, std::optional<int> rank, QString mode, bool fullSummary, QWidget* parent)
    : Brutal({.radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(12, 12, 12, 12)}, parent),
      _app(std::move(app)),
      _fullSummary(fullSummary) {
    setObjectName(QStringLiteral("appRow"));
    setOnTap([this] { openApp(this, _app); });

    auto* content = new QWidget;
    _row = new QHBoxLayout(content);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    if (rank) {
        // Ranks count from 0: rank 0 is shown as "1", while the colour is looked up with the
        // 0-based number.
        const int r = *rank;
        _rank = ui::label(QString::number(r + 1), 22, 900,
                          ColorRef::computed([r] { return cards::rankColor(r); }));
        styleRank(_rank, 30);
        _rank->setObjectName(QStringLiteral("rowRank"));
        _rank->setAlignment(Qt::AlignCenter);
        _row->addWidget(_rank, 0, Qt::AlignVCenter);
    }
    // Icon and button are placed by buildForWidth once the width is known.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _name = new ResourceName(_app, false);
    column->addWidget(_name);
    column->addSpacing(2);
    _summary = ui::label(cards::appRowSummary(_app, _fullSummary), 13.5, 400, &C::ink2, 1);
    _summary->setObjectName(QStringLiteral("rowSummary"));
    column->addWidget(_summary);
    column->addSpacing(3);
    _stats = ui::label(cards::appRowStats(_app, mode), 12, 400, &C::ink3, 1);
    _stats->setObjectName(QStringLiteral("rowStats"));
    column->addWidget(_stats);
    // The stretch gives the text column all the spare width; icon, button and rank keep their own.
    _row->addLayout(column, 1);
    setChild(content);
    // The row starts in its wide form, and resizeEvent corrects that once the real width is known.
    // This has to come last, as it needs the row layout, the name, the summary and the rank.
    buildForWidth(false);
}

// The first call creates the icon and button; later calls only resize them, and only when the form
// really flips. That makes it cheap enough to run on each resize.
void AppRow::buildForWidth(bool narrow) {
    if (_built && narrow == _narrow) return;
    _narrow = narrow;
    const double iconSide = narrow ? 44 : 56, pillHeight = narrow ? 30 : 34;
    if (_built) {
        // Resized in place: a widget made and shown anew costs a round trip to the display
        // for the pointer, and a grid of rows switches all at once.
        _icon->setSide(iconSide);
        _pill->setHeight(pillHeight);
        applySummaryLines();
        return;
    }
    _icon = new AppIcon(_app, iconSide);
    _icon->setObjectName(QStringLiteral("rowIcon"));
    // A rank holds slot 0 of the row, so the icon goes after it, or first when there is none. The
    // spacing of 12 follows the icon and comes before the text column; the button is appended at
    // the end.
    const int iconAt = _rank ? 1 : 0;
    _row->insertWidget(iconAt, _icon, 0, Qt::AlignVCenter);
    _row->insertSpacing(iconAt + 1, 12);
    _row->addSpacing(8);
    _pill = new PillBtn({.label = QStringLiteral("查看"),
                         .color = ColorRef::rgba(kViewFill),
                         .textColor = QColor(Qt::white),
                         .onTap = [this] { openApp(this, _app); },
                         .height = pillHeight});
    _pill->setObjectName(QStringLiteral("rowView"));
    _pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _row->addWidget(_pill, 0, Qt::AlignVCenter);
    _built = true;
    applySummaryLines();
}

void AppRow::setOneLine(bool oneLine) {
    _oneLine = oneLine;
    applySummaryLines();
}

// Brings the line limits in step with the two flags and the current form, so whatever changes one
// of them must call it. The name gets two lines only in a narrow row with both flags off;
// setOneLine(true) holds both summary and name to one.
void AppRow::applySummaryLines() {
    _summary->setMaxLines(_oneLine ? 1 : cards::appRowSummaryLines(_fullSummary, _narrow));
    // A narrow row has little room beside its icon and button: a name that does not fit
    // takes a second line rather than being cut, where the row may grow.
    _name->titleLabel()->setMaxLines(_narrow && !_oneLine && !_nameOneLine ? 2 : 1);
}

void AppRow::setNameOneLine(bool oneLine) {
    _nameOneLine = oneLine;
    applySummaryLines();
}

void AppRow::resizeEvent(QResizeEvent* event) {
    Brutal::resizeEvent(event);
    // The form depends on the new width alone, so nothing is rebuilt until the width crosses the
    // narrow limit.
    buildForWidth(cards::appRowNarrow(event->size().width()));
}
