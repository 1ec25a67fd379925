/*
 * Supplies drawing parts for cards: line icons looked up by name, a dot pattern, a thin rule and a
 * wrapping layout. glyph turns the paths from glyphPaths into a ready icon widget. In FlowLayout,
 * both heightForWidth and setGeometry go through arrange, so the height it reports and the
 * positions it assigns come from one calculation. The layout owns its items until takeAt gives
 * them away.
 */
#include "ui/card_parts.h"

#include "core/theme.h"
#include "ui/elided_label.h"
#include "ui/icons.h"

#include <QHash>
#include <QPainter>

#include <algorithm>

namespace cardparts {

namespace {

// The colour is read at paint time, so a repaint after a theme change is enough to update it.
class Rule : public QWidget {
public:
    Rule() {
        setFixedHeight(2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), C::line);
    }
};

}  // namespace

// An unknown name gets the "devices" icon, so the result is never empty. The table is built on the
// first call and kept.
QStringList glyphPaths(const QString& name) {
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("window"), {QStringLiteral("M3.5 5h17v14h-17z"), QStringLiteral("M3.5 9h17")}},
        {QStringLiteral("laptop"), {QStringLiteral("M5 5.5h14v9.5H5z"), QStringLiteral("M2.5 18.5h19")}},
        {QStringLiteral("terminal"),
         {QStringLiteral("M3.5 4.5h17v15h-17z"), QStringLiteral("M7.5 9.5l3 2.5-3 2.5"),
          QStringLiteral("M12.5 15h4")}},
        {QStringLiteral("android"),
         {QStringLiteral("M6.5 10.5a5.5 5 0 0 1 11 0z"), QStringLiteral("M8.6 6.4L7.2 4.2M15.4 6.4l1.4-2.2"),
          QStringLiteral("M6.5 12.5h11v6a1.5 1.5 0 0 1-1.5 1.5H8a1.5 1.5 0 0 1-1.5-1.5z")}},
        {QStringLiteral("phone"),
         {QStringLiteral("M8 2.5h8a2 2 0 0 1 2 2v15a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2v-15a2 2 0 0 1 2-2z"),
          QStringLiteral("M10.5 18.2h3")}},
        {QStringLiteral("globe"),
         {QStringLiteral("M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18z"), QStringLiteral("M3 12h18"),
          QStringLiteral(
              "M12 3c-2.5 2.5-3.5 5.5-3.5 9s1 6.5 3.5 9M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 9")}},
        {QStringLiteral("puzzle"),
         {QStringLiteral(
             "M4 7.5h4.2a2.3 2.3 0 0 1 4.6 0H17v4.2a2.3 2.3 0 0 1 0 4.6V20.5H4v-4.2a2.3 2.3 0 0 0 "
             "0-4.6z")}},
        {QStringLiteral("devices"),
         {QStringLiteral("M3 5h12.5v9H3z"), QStringLiteral("M6.5 18h5.5M9.2 14v4"),
          QStringLiteral("M17.5 9h3.5v10.5h-3.5z")}},
        {QStringLiteral("chevronRight"), {QStringLiteral("M9 5l7 7-7 7")}},
        {QStringLiteral("plane"),
         {QStringLiteral("M3 11.2L20.5 3.5l-5.2 17-3.8-6.8z"), QStringLiteral("M20.5 3.5l-9 10.2")}},
        {QStringLiteral("bubble"),
         {QStringLiteral(
             "M5 4.5h14a2 2 0 0 1 2 2v8.5a2 2 0 0 1-2 2h-7l-4.5 3.5V17H5a2 2 0 0 1-2-2V6.5a2 2 0 0 1 2-2z")}},
        {QStringLiteral("check"), {QStringLiteral("M5 12.5l4.5 4.5L19 7.5")}},
    };
    return table.value(name, table.value(QStringLiteral("devices")));
}

// The widget has no parent yet, so the caller must place it in a layout or give it one.
LineIcon* glyph(const QString& name, double size, ColorRef color, double stroke) {
    auto* icon = new LineIcon(glyphPaths(name), {}, std::move(color), size, stroke);
    // The widget takes whole pixels while the icon keeps the exact size: 17.5 gives an 18 by 18
    // widget.
    icon->setFixedSize(qRound(size), qRound(size));
    // Clicks on the icon go to the widget beneath, so an icon inside a tappable part does not
    // swallow the tap.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

void paintDots(QPainter& p, const QRectF& area) {
    p.save();
    p.setPen(Qt::NoPen);
    // fromRgba keeps the alpha byte, here 0x1A or about 10 percent; constructing QColor directly
    // from the number would make the dots opaque.
    p.setBrush(QColor::fromRgba(0x1A15171C));
    // Centres start 8 from the top left and repeat every 14, so a width of 40 gives columns at 8,
    // 22 and 36. Only centres are tested against the area, so a dot may reach up to 1.4 past the
    // right or bottom edge.
    for (double y = 8; y < area.height(); y += 14)
        for (double x = 8; x < area.width(); x += 14)
            p.drawEllipse(QPointF(area.left() + x, area.top() + y), 1.4, 1.4);
    p.restore();
}

QWidget* rule() {
    return new Rule;
}

// ------------------------------------------------------------------------ FlowLayout

FlowLayout::FlowLayout(int hSpacing, int vSpacing, bool centred, QWidget* parent)
    : QLayout(parent), _h(hSpacing), _v(vSpacing), _centred(centred) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop. Deleting a layout item leaves
// its widget alone; that belongs to its parent widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

int FlowLayout::count() const {
    return int(_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items[index] : nullptr;
}

// The caller owns the returned item. An index out of range must give null, because loops that
// empty a layout stop on it.
QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// Since every item can have a line to itself, the width needed is that of the widest item, not the
// sum.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    return size;
}

// The preferred size is one unwrapped line: widths 40, 60 and 30 with a spacing of 8 ask for 146.
QSize FlowLayout::sizeHint() const {
    int w = 0;
    int h = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        if (w > 0) w += _h;
        w += item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Works in two passes: items are first split into lines, then each line is placed once its height
// is known. With apply false nothing moves and only the total height is returned. At width 100 and
// spacing 8, widths 40 and 50 share a line (98), and a following 30 would reach 136, so it wraps.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    struct Cell {
        QLayoutItem* item;
        QSize size;
    };
    QList<QList<Cell>> lines(1);
    int x = 0;
    const int avail = std::max(1, rect.width());
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint();
        // An item wider than the layout is narrowed to a full line. This comes before the height
        // is asked for, because wrapped text grows taller at the smaller width.
        hint.setWidth(std::min(hint.width(), avail));
        if (item->hasHeightForWidth()) hint.setHeight(item->heightForWidth(hint.width()));
        // The x > 0 test keeps the first item of a line from wrapping, however wide it is.
        if (x > 0 && x + _h + hint.width() > avail) {
            lines.append(QList<Cell>());
            x = 0;
        }
        if (x > 0) x += _h;
        lines.last().append({item, hint});
        x += hint.width();
    }
    int y = rect.top();
    bool first = true;
    for (const auto& line : std::as_const(lines)) {
        // A line is empty only when there are no visible items; the result is then 0.
        if (line.isEmpty()) continue;
        if (!first) y += _v;
        first = false;
        int lineHeight = 0;
        for (const Cell& c : line) lineHeight = std::max(lineHeight, c.size.height());
        int cx = rect.left();
        for (const Cell& c : line) {
            const int dy = _centred ? (lineHeight - c.size.height()) / 2 : 0;
            if (apply) c.item->setGeometry(QRect(QPoint(cx, y + dy), c.size));
            cx += c.size.width() + _h;
        }
        y += lineHeight;
    }
    return y - rect.top();
}

}  // namespace cardparts
