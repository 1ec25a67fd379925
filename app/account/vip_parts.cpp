/*
 * Builds the small painted parts of a membership page from JSON maps: a plan card, a channel glyph
 * and a channel chip. Card and chip fix their colours and shadow depth in the constructor from the
 * selected flag and pass the tap callback to a Brutal box, so showing another selection takes new
 * widgets. The texts of a card come from vipplans. The best-value pill lies outside the card's
 * layout and gets its place in resizeEvent.
 */
#include "account/vip_parts.h"

#include "account/vip_plans.h"
#include "core/json.h"
#include "core/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Half the pill's height: the pill is 22 high and the card's layout starts 11 down, so the pill's
// middle falls on the top edge of the box. The layout margin, the size hint and the geometry all
// use this value.
constexpr int kPillOverhang = 11;
// Handed to the box as its reserve and taken off the card's width when the pill is centred. It
// equals the depth of a selected card, and both states use it.
constexpr double kBoxReserve = 4;

// The red pill of the best-value card.
class BestPill : public QWidget {
public:
    // The pill lies over the box that takes the taps, so it lets mouse events through; otherwise a
    // press on it would not reach the card. The font is set on the widget because sizeHint and the
    // eliding both measure with it.
    explicit BestPill(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(ui::font(11, 900));
        setObjectName(QStringLiteral("planBest"));
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The text's width plus 18, so a text 70 wide asks for 88 × 22. The card may grant less.
        return {fm.horizontalAdvance(_text) + 18, 2 * kPillOverhang};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 1.5 outline, which leaves room for a stroke centred on the edge. A
        // radius of half the height makes the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        ui::paintFramed(p, box, box.height() / 2, 1.5, QColor::fromRgba(PlanCard::kBestFill), C::line);
        p.setPen(Qt::white);
        p.setFont(font());
        // On a narrow card the pill is cut below its hint, so the text is elided to leave 6 on
        // each side.
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, width() - 12));
    }

private:
    QString _text;
};

}  // namespace

// ----------------------------------------------------------------------------- PlanCard

PlanCard::PlanCard(QJsonObject plan, bool selected, bool best, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _selected(selected) {
    setObjectName(QStringLiteral("planCard"));
    // A selected card has a fixed light fill and so takes fixed inks; an unselected one refers to
    // the palette's entries.
    const ColorRef ink = selected ? ColorRef::rgba(kOnLight) : ColorRef(&C::ink);
    const ColorRef ink3 = selected ? ColorRef::rgba(kOnLight2) : ColorRef(&C::ink3);
    auto* face = new QWidget;
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* name = ui::label(json::str(plan, QStringLiteral("name")), 14, 800, ink, 1);
    name->setObjectName(QStringLiteral("planName"));
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    auto* price = ui::label(vipplans::priceText(plan), 26, 900, ink, 1);
    price->setObjectName(QStringLiteral("planPrice"));
    price->setAlignment(Qt::AlignHCenter);
    col->addWidget(price);
    auto* perMonth = ui::label(vipplans::perMonthText(plan), 12, 500, ink3, 1);
    perMonth->setObjectName(QStringLiteral("planPerMonth"));
    perMonth->setAlignment(Qt::AlignHCenter);
    col->addWidget(perMonth);
    // The lambda reads C::ink when it is called, so the faint outline is derived from the
    // palette's ink at that time, at 40 % opacity.
    const ColorRef faint = ColorRef::computed([] {
        QColor c = C::ink;
        c.setAlphaF(0.4f);
        return c;
    });
    _box = new Brutal({.child = face,
                       .color = selected ? ColorRef::rgba(kSelectedFill) : ColorRef(&C::paper),
                       .radius = 16,
                       .depth = selected ? 4.0 : 2.0,
                       .border = 2,
                       .padding = QMarginsF(10, 18, 10, 14),
                       .onTap = std::move(onTap),
                       .lineColor = selected ? ColorRef(&C::line) : faint,
                       .reserve = kBoxReserve});
    _box->setObjectName(QStringLiteral("planBox"));
    auto* lay = new QVBoxLayout(this);
    // Keeps the top 11 pixels free for the upper half of the pill, also on cards without one, so
    // boxes in a row line up.
    lay->setContentsMargins(0, kPillOverhang, 0, 0);
    lay->addWidget(_box);
    if (best) {
        // The pill is a direct child that no layout manages; it is raised because its lower half
        // covers the box.
        _pill = new BestPill(vipplans::bestLabel(plan), this);
        _pill->raise();
    }
}

void PlanCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!_pill) return;
    // Centred on the outlined box, which leaves its shadow's space on the right.
    const double boxWidth = width() - kBoxReserve;
    // The pill stays at least 8 narrower than the box. On a card 200 wide the box counts as 196: a
    // hint of 120 is kept and placed at x = 38, while a hint of 230 is cut to 188 and placed at x
    // = 4.
    const int w = std::min(_pill->sizeHint().width(), int(boxWidth) - 8);
    _pill->setGeometry(int((boxWidth - w) / 2), 0, w, 2 * kPillOverhang);
}

// ----------------------------------------------------------------------------- PayGlyph

PayGlyph::PayGlyph(QString channel, QWidget* parent) : QWidget(parent), _channel(std::move(channel)) {
    setFixedSize(kSize, kSize);
    setObjectName(QStringLiteral("payGlyph"));
}

QString PayGlyph::text() const {
    return _channel == QLatin1String("wechat") ? QStringLiteral("微") : QStringLiteral("支");
}

// Tests the same key as text(), so character and colour agree; a further channel needs a case in
// both.
QColor PayGlyph::fill() const {
    return QColor::fromRgba(_channel == QLatin1String("wechat") ? kWechat : kAlipay);
}

void PayGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::roundedPath(QRectF(rect()), 7), fill());
    p.setPen(Qt::white);
    p.setFont(ui::font(14, 900));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ----------------------------------------------------------------------------- PayChannelChip

PayChannelChip::PayChannelChip(QJsonObject channel, bool selected, std::function<void()> onTap,
                               QWidget* parent)
    : Brutal({.child = nullptr,
              .color = selected ? ColorRef(&C::blueSoft) : ColorRef(&C::paper),
              .radius = 14,
              .depth = selected ? 3.0 : 0.0,
              .border = 2,
              .padding = QMarginsF(12, 9, 12, 9),
              .onTap = std::move(onTap),
              .reserve = 3},
             parent),
      _selected(selected) {
    // The base is constructed with no child, since the face is put together only here and handed
    // over by setChild at the end. The stretches at both ends of the row keep glyph and name
    // together in the middle.
    setObjectName(QStringLiteral("payChannel"));
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new PayGlyph(json::str(channel, QStringLiteral("key"))), 0, Qt::AlignVCenter);
    auto* name = ui::label(json::str(channel, QStringLiteral("name")), 14, 800, &C::ink, 1);
    name->setObjectName(QStringLiteral("payChannelName"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setChild(face);
}
