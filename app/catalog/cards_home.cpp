// The home page's cards: HeroCard, WaterCard and MiniCard.
#include "catalog/cards.h"

#include "catalog/app_icon.h"
#include "catalog/cards_logic.h"
#include "core/curves.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/net_image.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// These classes build three home page cards from an app's JSON object. HeroCard and WaterCard hold
// a Brutal frame and fill its child with a layout, while MiniCard is itself such a frame; a tap on
// a frame runs openApp. Choices such as colour, tags and tilt come from functions in the cards
// namespace, so the accessors here can ask the same functions again and agree with what was built.
// PastelHeader paints its whole band by hand and repaints when a screenshot arrives or its icon
// fades in. WaterCard also plays an entrance through a temporary graphics effect the first time it
// is shown.
constexpr QRgb kGetFill = C::kBlue;
constexpr QRgb kBadgeFill = C::kYellow;
constexpr QRgb kBadgeInk = 0xFF15171C;
constexpr QRgb kWindowDots[3] = {C::kCoral, C::kYellow, C::kTeal};
constexpr int kEntranceMs = 420;
constexpr double kEntranceRise = 18;

// Draws a hidden icon widget rotated about the centre of `box`.
void paintRotatedIcon(QPainter& p, AppIcon* icon, const QRectF& box, double angle) {
    if (!icon) return;
    const QRectF iconBox = icon->boxRect();
    p.save();
    // The transforms apply to the drawing in reverse order: the icon's own centre moves to the
    // origin, turns there, and then lands on the centre of `box`.
    p.translate(box.center());
    p.rotate(qRadiansToDegrees(angle));
    p.translate(-iconBox.center());
    // DrawChildren alone leaves out the window background, which would otherwise be painted as a
    // square over the pastel band.
    icon->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

// A pastel band with dots and a tilted icon or screenshot; clipped to the card's top corners.
class PastelHeader : public QWidget {
public:
    PastelHeader(QJsonObject app, QRgb color, double radius, int height) : _color(color), _radius(radius) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Clicks on the band fall through to the card beneath, which owns the tap action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _app = std::move(app);
    }

    QRgb color() const { return _color; }

    // The icon drawn centred and tilted.
    void setIcon(double size, double angle) {
        // The icon is a child, so it is destroyed with the header. It stays hidden because a
        // widget cannot paint itself tilted; paintEvent renders it through paintRotatedIcon
        // instead.
        _icon = new AppIcon(_app, size, this);
        _icon->hide();
        _angle = angle;
        // The hidden icon fades its picture in without repainting us: follow its fade.
        _follow.setStartValue(0.0);
        _follow.setEndValue(1.0);
        // Running 40 ms longer than the icon's fade lets the last repaints show the finished
        // picture.
        _follow.setDuration(AppIcon::kFadeMs + 40);
        // The animated value itself is not used; each change merely triggers a repaint.
        // qOverload<> picks the update() without arguments.
        connect(&_follow, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(&_follow, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
        connect(_icon, &AppIcon::pictureChanged, this, [this] {
            // start() does nothing on a running animation, so it has to be stopped first for a new
            // picture to be followed from the beginning.
            _follow.stop();
            _follow.start();
        });
    }
    // The screenshot in a tilted mock window, with the featured badge.
    void setShot(QString url) {
        _shot = std::move(url);
        // The returned task is dropped: the coroutine starts at once and goes on by itself after
        // its first suspension.
        load(_shot);
    }
    void setBadge(QString text) { _badge = std::move(text); }
    // This tests the address and not the image, so the mock window is already drawn while the
    // picture is loading.
    bool showsShot() const { return !_shot.isEmpty(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = rect();
        // Everything painted later, including the overhanging mock window, is held inside this
        // clip.
        p.setClipPath(ui::topRounded(area, _radius));
        p.fillRect(area, QColor::fromRgba(_color));
        cardparts::paintDots(p, area);
        if (showsShot())
            paintWindow(p, area);
        else if (_icon) {
            // For an icon box of 84 starting at the origin in a band 150 high, the top is 75 - 42
            // = 33, which leaves 33 below as well.
            const QRectF box = _icon->boxRect();
            paintRotatedIcon(p, _icon, QRectF(area.center() - box.center(), box.size()), _angle);
        }
        if (!_badge.isEmpty()) paintBadge(p);
    }

private:
    // The address is taken by value because the coroutine outlives the call, and a reference could
    // dangle by the time it resumes.
    QCoro::Task<> load(QString url) {
        // The header may be destroyed while the image loads. After the await, no member may be
        // touched until this pointer has been checked.
        QPointer<PastelHeader> self(this);
        // Awaited apart.
        QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
        const QImage image = co_await std::move(loading);
        if (!self) co_return;
        // A null image is stored too; paintWindow then keeps showing the loading fill.
        _image = image;
        update();
    }

    void paintWindow(QPainter& p, const QRectF& area) {
        // The window overhangs the band by 26 on the right and 30 at the bottom, so that those
        // edges stay out of sight despite the tilt. In a band of 300 by 150 it is 286 wide and
        // ends at y = 180; the tilt lifts its right end by about 20, to 160, still below the band.
        const QRectF win(40, 26, area.width() - 40 + 26, area.height() - 26 + 30);
        p.save();
        p.translate(win.bottomLeft());
        // The negative angle turns the window anticlockwise, about 4 degrees, around its bottom
        // left corner.
        p.rotate(qRadiansToDegrees(-0.07));
        p.translate(-win.bottomLeft());
        const QPainterPath outline = ui::roundedPath(win, 10);
        p.fillPath(outline.translated(3, 3), C::line);
        p.fillPath(outline, Qt::white);
        // This inner save limits the next clip to the window's contents; it is undone before the
        // border is stroked.
        p.save();
        // IntersectClip keeps the clip of the band's rounded corners. The default operation would
        // replace it and let the window spill out.
        p.setClipPath(outline, Qt::IntersectClip);
        const QRectF strip(win.left(), win.top(), win.width(), 14);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor::fromRgba(kWindowDots[i]));
            p.drawEllipse(QRectF(win.left() + 6 + i * 10, strip.center().y() - 3, 6, 6));
        }
        // The rule takes the last 1.5 of the strip's 14 units, so the picture starts right beneath
        // it.
        p.fillRect(QRectF(win.left(), strip.bottom() - 1.5, win.width(), 1.5), C::line);
        const QRectF shotBox(win.left(), strip.bottom(), win.width(), win.bottom() - strip.bottom());
        if (!_image.isNull()) {
            // A Cover placement may be larger than the box it fills, so the excess is cut off
            // here. The top left alignment keeps that corner of the screenshot in view.
            p.setClipRect(shotBox, Qt::IntersectClip);
            p.drawImage(
                NetImg::placement(_image.size(), shotBox, BoxFit::Cover, Qt::AlignLeft | Qt::AlignTop),
                _image);
        } else {
            p.fillRect(shotBox, QColor::fromRgba(NetImg::kLoadingFill));
        }
        p.restore();
        p.setPen(QPen(C::line, 2));
        p.setBrush(Qt::NoBrush);
        // Insetting by half the pen width of 2 keeps the stroke inside the window, and the radius
        // shrinks with it from 10 to 9.
        p.drawPath(ui::roundedPath(win.adjusted(1, 1, -1, -1), 9));
        p.restore();
    }

    void paintBadge(QPainter& p) {
        const QFont font = ui::font(12, 900);
        const QFontMetricsF fm(font);
        // The pill adds 18 for padding and 4 for two borders of 2. A text 40 wide gives a pill of
        // 62, with 11 on either side of the text.
        const QRectF pill(12, 12, fm.horizontalAdvance(_badge) + 18 + 4, fm.height() + 6 + 4);
        ui::paintFramed(p, pill, 99, 2, QColor::fromRgba(kBadgeFill), C::line);
        p.setFont(font);
        p.setPen(QColor::fromRgba(kBadgeInk));
        p.drawText(pill, Qt::AlignCenter, _badge);
    }

    QJsonObject _app;
    QRgb _color;
    double _radius;
    AppIcon* _icon = nullptr;
    QVariantAnimation _follow;
    double _angle = 0;
    QString _shot;
    QImage _image;
    QString _badge;
};

// Fades the card in while it rises into place.
class RiseEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setValue(double v) {
        _v = v;
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override {
        // The card is drawn up to kEntranceRise below its place, so the effect's area must reach
        // that far down or the lower edge would be cut off.
        return rect.adjusted(0, 0, 0, kEntranceRise);
    }
    void draw(QPainter* painter) override {
        // The value starts at 0, so the card stays invisible until the animation delivers its
        // first step.
        if (_v <= 0) return;
        QPoint offset;
        // NoPad yields the card's own pixels without the extra room of boundingRectFor; `offset`
        // receives the position where they belong.
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pm.isNull()) return;
        painter->save();
        painter->setOpacity(painter->opacity() * _v);
        // At 0.5 the card is half opaque and 9 below its place; at 1 it is fully opaque and
        // exactly in place.
        painter->drawPixmap(QPointF(offset) + QPointF(0, (1 - _v) * kEntranceRise), pm);
        painter->restore();
    }

private:
    double _v = 0;
};

// A small outlined tag of the masonry card.
class MiniTag : public QWidget {
public:
    MiniTag(QString text, ColorRef color) : _text(std::move(text)), _color(std::move(color)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetricsF fm(ui::font(10.5, 800));
        // The width adds 12 for padding and 2.6 for two borders of 1.3. Rounding up avoids clipped
        // text: an advance of 30.2 makes 44.8, hence 45.
        return {int(std::ceil(fm.horizontalAdvance(_text) + 12 + 2.6)),
                int(std::ceil(fm.height() + 2 + 2.6))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint, so a tag built from a palette colour follows a
        // change of palette.
        QColor c = _color.get(C::ink3);
        QColor edge = c;
        edge.setAlphaF(c.alphaF() * 0.6f);
        p.setPen(QPen(edge, 1.3));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen width, which keeps the outline from being cut at the widget's
        // edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.65, 0.65, -0.65, -0.65), 6, 6);
        p.setFont(ui::font(10.5, 800));
        p.setPen(c);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    ColorRef _color;
};

// The tap action keeps its own copy of the app but a plain pointer to `owner`, so the button must
// not outlive that widget. HeroCard meets this by placing the button inside itself.
PillBtn* getButton(QWidget* owner, const QJsonObject& app) {
    auto* pill = new PillBtn({.label = QStringLiteral("获取"),
                              .color = ColorRef::rgba(kGetFill),
                              .textColor = QColor(Qt::white),
                              .onTap = [owner, app] { openApp(owner, app); },
                              .height = 34});
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

}  // namespace

// --------------------------------------------------------------------------- HeroCard

HeroCard::HeroCard(QJsonObject app, int index, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _index(index) {
    setObjectName(QStringLiteral("heroCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new Brutal({.radius = 22, .depth = 4, .border = 2, .onTap = [this] { openApp(this, _app); }});
    // The 4 added to the 300 equals the frame's depth; change both together.
    _card->setFixedWidth(300 + 4);
    outer->addWidget(_card, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header's radius of 20 is the card's 22 less its border of 2, so the band's corners run
    // along the inside of the border.
    auto* header = new PastelHeader(_app, cards::pastel(_index), 20, 150);
    header->setObjectName(QStringLiteral("heroHeader"));
    const QJsonArray shots = json::arr(_app, QStringLiteral("screenshots"));
    // A screenshot takes precedence over the icon, and only the first one is shown.
    // showsScreenshot repeats this same test.
    if (!shots.isEmpty())
        header->setShot(json::text(shots.first()));
    else
        header->setIcon(84, -0.06);
    header->setBadge(cards::heroBadge(_index));
    column->addWidget(header);
    column->addWidget(cardparts::rule());

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(12, 12, 12, 14);
    row->setSpacing(0);
    row->addWidget(new AppIcon(_app, 46), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = ui::label(json::str(_app, QStringLiteral("title")), 17, 900, {}, 1);
    title->setObjectName(QStringLiteral("heroTitle"));
    texts->addWidget(title);
    texts->addSpacing(2);
    auto* summary =
        ui::label(fmt::oneLine(json::str(_app, QStringLiteral("summary")), 36), 12.5, 400, &C::ink2, 2, 1.35);
    summary->setObjectName(QStringLiteral("heroSummary"));
    texts->addWidget(summary);
    // The texts take the stretch, so they get the width left over by the icon and the button.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(getButton(this, _app), 0, Qt::AlignVCenter);
    column->addWidget(body);
    _card->setChild(content);
}

QString HeroCard::badgeText() const {
    return cards::heroBadge(_index);
}

QRgb HeroCard::headerColor() const {
    return cards::pastel(_index);
}

bool HeroCard::showsScreenshot() const {
    return !json::arr(_app, QStringLiteral("screenshots")).isEmpty();
}

// -------------------------------------------------------------------------- WaterCard

WaterCard::WaterCard(QJsonObject app, int index, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _index(index) {
    setObjectName(QStringLiteral("waterCard"));
    // One look decides the whole layout. It depends on _app and _index alone, which is why
    // hasHeader and headerColor can compute it again later.
    const cards::WaterLook look = cards::waterLook(_app, _index);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new Brutal({.radius = 18, .depth = 3, .border = 2, .onTap = [this] { openApp(this, _app); }});
    outer->addWidget(_card);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (look.header) {
        // The radius is again the card's 18 less its border of 2.
        auto* header = new PastelHeader(_app, look.pastel, 16, 92);
        header->setObjectName(QStringLiteral("waterHeader"));
        header->setIcon(58, look.iconAngle);
        column->addWidget(header);
        column->addWidget(cardparts::rule());
    }
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    // Without a header the icon moves beside the title, so the app's icon appears once in either
    // layout.
    if (!look.header) {
        _sideIcon = new AppIcon(_app, 38);
        titleRow->addWidget(_sideIcon, 0, Qt::AlignVCenter);
        titleRow->addSpacing(8);
    }
    auto* title = ui::label(json::str(_app, QStringLiteral("title")), 15, 900, &C::ink, 2, 1.25);
    title->setObjectName(QStringLiteral("waterTitle"));
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    inner->addLayout(titleRow);
    const QString summary = json::str(_app, QStringLiteral("summary"));
    if (!summary.isEmpty()) {
        inner->addSpacing(6);
        auto* s = ui::label(summary, 12.5, 400, &C::ink2, look.summaryLines, 1.5);
        s->setObjectName(QStringLiteral("waterSummary"));
        inner->addWidget(s);
    }
    // The gap is added together with the tags, so a card without tags has no empty band here.
    if (!look.category.isEmpty() || !look.platforms.isEmpty()) {
        inner->addSpacing(8);
        auto* flow = new cardparts::FlowLayout(4, 4, false);
        // The category comes first and the platforms follow, an order that tagTexts passes on.
        // With at most three platforms there are at most four tags.
        if (!look.category.isEmpty()) _tags << new MiniTag(look.category, &C::blueText);
        for (const QString& os : look.platforms) _tags << new MiniTag(os, &C::ink3);
        for (QWidget* t : std::as_const(_tags)) flow->addWidget(t);
        inner->addLayout(flow);
    }
    inner->addSpacing(8);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(0);
    const QJsonValue stars = _app.value(QLatin1String("stars"));
    if (json::toNum(stars) > 0)
        footer->addWidget(ui::label(QStringLiteral("★ ") + fmt::numFmt(stars), 11.5, 800, &C::ink3, 1));
    // The stretch is added even when a label is left out, so the downloads stay on the right with
    // or without stars.
    footer->addStretch(1);
    const QJsonValue downloads = _app.value(QLatin1String("downloads"));
    if (json::toNum(downloads) > 0)
        footer->addWidget(
            ui::label(fmt::numFmt(downloads) + QStringLiteral(" 下载"), 11.5, 700, &C::ink3, 1));
    inner->addLayout(footer);
    column->addWidget(body);
    _card->setChild(content);
}

bool WaterCard::hasHeader() const {
    return cards::waterLook(_app, _index).header;
}

QRgb WaterCard::headerColor() const {
    return cards::waterLook(_app, _index).pastel;
}

QStringList WaterCard::tagTexts() const {
    QStringList out;
    // The cast relies on the constructor putting nothing but MiniTag widgets into _tags.
    for (QWidget* t : _tags) out << static_cast<MiniTag*>(t)->text();
    return out;
}

bool WaterCard::isEntering() const {
    // The animation deletes itself when it stops, and that clears _entrance.
    return !_entrance.isNull();
}

void WaterCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event every time it reappears, for instance after a page switch; the
    // flag limits the entrance to the first.
    if (_played) return;
    _played = true;
    auto* effect = new RiseEffect(this);
    // The card takes ownership of the effect and deletes it when another effect, or null, is set.
    _card->setGraphicsEffect(effect);
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(kEntranceMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(Curves::easeOutCubic());
    // With the effect as context object, the connection ends when the effect is deleted, so the
    // lambda cannot reach a dangling pointer.
    connect(anim, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setValue(v.toDouble()); });
    // Removing the effect lets the card paint directly again instead of going through a pixmap on
    // every repaint.
    connect(anim, &QVariantAnimation::finished, this, [this] { _card->setGraphicsEffect(nullptr); });
    _entrance = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// --------------------------------------------------------------------------- MiniCard

MiniCard::MiniCard(QJsonObject app, QWidget* parent)
    : Brutal({.radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(10, 12, 10, 10)}, parent),
      _app(std::move(app)) {
    setObjectName(QStringLiteral("miniCard"));
    setOnTap([this] { openApp(this, _app); });
    // The 3 added to the 112 equals the frame's depth.
    setFixedWidth(112 + 3);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppIcon(_app, 46), 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(ui::label(json::str(_app, QStringLiteral("title")), 14, 900, {}, 1));
    column->addSpacing(2);
    const cards::MiniStat stat = cards::miniStat(_app);
    _stat = ui::label(stat.text, 12, 800,
                      stat.growth ? ColorRef(ColorRef::rgba(cards::kGrowth)) : ColorRef(&C::ink3), 1);
    _stat->setObjectName(QStringLiteral("miniStat"));
    column->addWidget(_stat);
    setChild(content);
}
