// Category and platform tiles: FolderTile, OsTile and OsChip.
#include "catalog/cards.h"

#include "catalog/cards_logic.h"
#include "core/api.h"
#include "core/json.h"
#include "core/theme.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/refine_later.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Category folders, platform tiles and platform chips are drawn here. FolderTile paints a whole
// folder into a kept picture identified by its size and look, and reuses it until either changes.
// Its icons arrive through coroutines: first the category's own, then, if there are fewer than
// three, more from the catalogue index, and an arriving picture changes the look and so forces a
// new drawing. OsTile instead assembles small widgets inside a Brutal frame, and OsChip paints a
// single outlined pill. Colours, labels and icon positions come from the cards namespace.
constexpr double kFolderRatio = 1.28;
constexpr double kFolderShadow = 2;
constexpr QRgb kCountFill = 0xDDFFFFFF;
constexpr QRgb kCountInk = 0xFF15171C;
constexpr QRgb kIconShadow = 0x33000000;
constexpr QRgb kStripDots[3] = {0xFFFF5F57, 0xFFFEBC2E, 0xFF28C840};
constexpr QRgb kStripDotLine = 0x40000000;

// A `t` of 0 gives `c` and 1 gives `to`, while the alpha stays that of `c`. Mixing 0.18 towards
// black turns a channel of 1.0 into 0.82.
QColor mixTowards(const QColor& c, const QColor& to, double t) {
    return QColor::fromRgbF(float(c.redF() + (to.redF() - c.redF()) * t),
                            float(c.greenF() + (to.greenF() - c.greenF()) * t),
                            float(c.blueF() + (to.blueF() - c.blueF()) * t), c.alphaF());
}

// Runs clockwise from the left edge, with one radius for the two upper corners and another for the
// lower ones. The two radii together must not exceed the height, or the sides would cross.
QPainterPath roundedCorners(const QRectF& r, double top, double bottom) {
    QPainterPath path(QPointF(r.left(), r.top() + top));
    // Angles count anticlockwise from three o'clock, so a sweep of -90 from 180 leads clockwise
    // from the left edge to the top. arcTo also draws a line from the current point to the start
    // of the arc.
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

// The title strip of a platform tile with its three window dots.
class WindowStrip : public QWidget {
public:
    explicit WindowStrip(QRgb color) : _color(color) {
        setFixedHeight(15);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The radius of 9 is the tile's 11 less its border of 2; unclipped, the strip's square
        // corners would cover the rounded border.
        p.setClipPath(ui::topRounded(rect(), 9));
        p.fillRect(rect(), QColor::fromRgba(_color));
        p.fillRect(QRectF(0, height() - 2, width(), 2), C::line);
        p.setPen(QPen(QColor::fromRgba(kStripDotLine), 0.8));
        const double d = 6.5;
        // The dots are centred in the part above the 2 high line: (15 - 2 - 6.5) / 2 = 3.25 from
        // the top.
        const double y = (height() - 2 - d) / 2;
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor::fromRgba(kStripDots[i]));
            p.drawEllipse(QRectF(7 + i * (d + 4), y, d, d));
        }
    }

private:
    QRgb _color;
};

// The coloured square holding the white platform glyph.
class GlyphSquare : public QWidget {
public:
    GlyphSquare(QString glyph, QRgb color) : _glyph(std::move(glyph)), _color(color) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_color));
        p.drawRoundedRect(rect(), 7, 7);
        // The glyph's box of 15 with 4.5 on either side makes up the square's 24.
        LineIcon::paint(p, QRectF(4.5, 4.5, 15, 15), cardparts::glyphPaths(_glyph), {}, Qt::white, 2.2);
    }

private:
    QString _glyph;
    QRgb _color;
};

}  // namespace

// ------------------------------------------------------------------------- FolderTile

FolderTile::FolderTile(QJsonObject cat, int index, std::function<void()> onTap, QString tax, QWidget* parent)
    : QWidget(parent), _cat(std::move(cat)), _index(index), _onTap(std::move(onTap)), _tax(std::move(tax)) {
    setObjectName(QStringLiteral("folderTile"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and the folder would lose its
    // proportions.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _icons = cards::folderIcons(_cat);
    for (const QString& url : std::as_const(_icons)) loadIcon(url);
    // A folder shows three icons, so the index is asked for only when the category brings fewer.
    if (_icons.size() < 3)
        topUp();
    else
        _topUpDone = true;
}

QRgb FolderTile::color() const {
    return cards::folderColor(_index);
}

int FolderTile::loadedIcons() const {
    int n = 0;
    // An address that has not loaded yet yields a null image, so it is not counted, and neither is
    // a load that ended in one.
    for (const QString& url : _icons) n += !_images.value(url).isNull();
    return n;
}

int FolderTile::heightForWidth(int width) const {
    // The shadow is taken off before the ratio is applied and added back afterwards: a width of
    // 160 gives 158 / 1.28 + 2 = 125.4, rounded to 125.
    return int(std::lround((width - kFolderShadow) / kFolderRatio + kFolderShadow));
}

QSize FolderTile::sizeHint() const {
    return {160, heightForWidth(160)};
}

QCoro::Task<> FolderTile::topUp() {
    // The tile may be destroyed while the index loads, so members are off limits after the await
    // until this pointer has been checked.
    QPointer<FolderTile> self(this);
    _askedIndex = true;
    QJsonArray index;
    try {
        index = co_await Api::I().allApps();
    } catch (...) {
        // Without the index the folder keeps the category's own icons.
    }
    if (!self) co_return;
    // The earlier list is kept so that only added addresses are loaded below; the others were
    // already requested by the constructor.
    const QStringList before = _icons;
    _icons = cards::topUpFolderIcons(_icons, index, json::str(_cat, QStringLiteral("name")), _tax);
    // This marks the end of the attempt, even when the index failed or added nothing. The new
    // pictures may still be loading.
    _topUpDone = true;
    for (const QString& url : std::as_const(_icons))
        if (!before.contains(url)) loadIcon(url);
    update();
    // The signal comes last, so no member is touched after the connected slots have run.
    Q_EMIT iconsChanged();
}

QCoro::Task<> FolderTile::loadIcon(QString url) {
    QPointer<FolderTile> self(this);
    // Awaited apart.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
    const QImage image = co_await std::move(loading);
    if (!self) co_return;
    // Images are stored by address, so they may arrive in any order while _icons alone decides
    // their places. A null image is stored too and is passed over when painting.
    _images.insert(url, image);
    update();
}

void FolderTile::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this tile receive the release. Other buttons are ignored so that
    // the event goes on to the parent.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void FolderTile::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_onTap) {
        const auto onTap = _onTap;  // the action may replace this tile
        onTap();
    }
}

void FolderTile::paintEvent(QPaintEvent*) {
    // Tilted icons with their shadows and clipped pictures take dozens of anti-aliased fills: a
    // grid of folders painted for every frame of a slide or a scroll step would not fit in it.
    const double dpr = devicePixelRatioF();
    qint64 pictures = 0;
    // The sum of the cache keys does not depend on the order of the images, and it shifts when a
    // picture is replaced.
    for (const QImage& image : std::as_const(_images)) pictures += image.cacheKey();
    // The look holds what changes the drawing apart from its size. Whatever else paintFolder comes
    // to depend on must be added here, or the kept picture would go on showing the old state.
    const QString look = QStringLiteral("@%1:%2:%3:%4:%5")
                             .arg(dpr)
                             .arg(C::line.rgba())
                             .arg(color())
                             .arg(_images.size())
                             .arg(pictures);
    const QString key = QStringLiteral("%1x%2").arg(width()).arg(height()) + look;
    QPainter p(this);
    // The stretched picture is used only if the look is unchanged. After a new icon or palette
    // colour it would show outdated content, so that case is drawn anew at once.
    if (!_kept.holds(key) && look == _keptLook && !_kept.last().isNull()) {
        // Only the size changed (a new width of the window, where every tile changes at once):
        // the old picture is stretched for a frame or two and the new one drawn meanwhile.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(rect()), _kept.last(), QRectF(_kept.last().rect()));
        // The later drawing fills the store under this key, and the update() then brings a paint
        // event that finds it and takes the normal path.
        RefineLater::I().ask(this, [this, key, dpr] {
            _kept.get(key, size(), dpr, [this](QPainter& k) { paintFolder(k); });
            update();
        });
        return;
    }
    _keptLook = look;
    p.drawPixmap(0, 0, _kept.get(key, size(), dpr, [this](QPainter& k) { paintFolder(k); }));
}

void FolderTile::paintFolder(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = width() - kFolderShadow;
    // The height is capped by the ratio, so in a tile that is too tall the folder keeps its shape
    // and sits at the top.
    const double h = std::min<double>(height() - kFolderShadow, w / kFolderRatio);
    if (w <= 0 || h <= 0) return;
    const QColor base = QColor::fromRgba(color());

    const QPainterPath outline = cards::folderOutline(QSizeF(w, h));
    p.fillPath(outline.translated(kFolderShadow, kFolderShadow), C::line);
    // The outline is made 2 smaller and shifted by 1, so the stroke of width 2 stays within the
    // filled shape.
    const QPainterPath back = cards::folderOutline(QSizeF(w - 2, h - 2)).translated(1, 1);
    p.fillPath(outline, mixTowards(base, Qt::black, 0.18));
    p.strokePath(back, QPen(C::line, 2));

    // The loop uses the place's number as an index into _icons, so folderIconPlaces must not
    // return more places than the count it is given.
    const auto places = cards::folderIconPlaces(QSizeF(w, h), int(_icons.size()));
    for (int i = 0; i < places.size(); ++i) {
        const QRectF r = places[i].rect;
        const double radius = 0.065 * w;
        p.save();
        // With the origin at the icon's centre, the rotation turns the icon in place, and `box` is
        // laid out around zero to match.
        p.translate(r.center());
        p.rotate(qRadiansToDegrees(places[i].angle));
        const QRectF box(-r.width() / 2, -r.height() / 2, r.width(), r.height());
        ui::paintSoftShadow(p, box, radius, QColor::fromRgba(kIconShadow), QPointF(0, 1.5), 3);
        const QPainterPath square = ui::roundedPath(box, radius);
        // The white square stands in for a picture that has not loaded and backs pictures with
        // transparent parts.
        p.fillPath(square, Qt::white);
        const QImage image = _images.value(_icons[i]);
        if (!image.isNull()) {
            p.save();
            // The clip is confined to its own save and restore, so it does not cut the white frame
            // stroked afterwards.
            p.setClipPath(square, Qt::IntersectClip);
            p.drawImage(NetImg::placement(image.size(), box, BoxFit::Cover, Qt::AlignCenter), image);
            p.restore();
        }
        p.strokePath(ui::roundedPath(box.adjusted(0.75, 0.75, -0.75, -0.75), radius), QPen(Qt::white, 1.5));
        p.restore();
    }
    // The front covers the lower half and is painted last, so it hides the bottoms of icons
    // reaching into it and they seem to stick out of the folder.
    paintFront(p, QRectF(0, h * 0.5, w, h * 0.5));
}

void FolderTile::paintFront(QPainter& p, const QRectF& box) {
    const QColor base = QColor::fromRgba(color());
    p.fillPath(roundedCorners(box, 9, 11), mixTowards(base, Qt::white, 0.10));
    p.strokePath(roundedCorners(box.adjusted(1, 1, -1, -1), 8, 10), QPen(C::line, 2));

    const QString count = json::str(_cat, QStringLiteral("count"));
    QFont countFont = ui::font(10, 900);
    const QFontMetricsF cfm(countFont);
    const QSizeF pill(cfm.horizontalAdvance(count) + 10, cfm.height() + 2);
    QFont nameFont = ui::font(13, 900);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const QFontMetricsF nfm(nameFont);
    // The row is as high as the taller of name and count, so both can be centred on one line.
    const double rowH = std::max(nfm.height(), pill.height());
    const QRectF row(box.left() + 8, box.bottom() - 6 - rowH, box.width() - 8 - 6, rowH);
    const QRectF pillRect(row.right() - pill.width(), row.center().y() - pill.height() / 2, pill.width(),
                          pill.height());
    // The name gets what the count pill leaves, less a gap of 4. In a front 158 wide the row is
    // 144, and a pill of 30 leaves 110. The lower bound of 0 guards against a very long count in a
    // narrow tile.
    const double nameW = std::max(0.0, row.width() - pill.width() - 4);
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(row.left(), row.top(), nameW, rowH), Qt::AlignLeft | Qt::AlignVCenter,
               nfm.elidedText(json::str(_cat, QStringLiteral("name")), Qt::ElideRight, nameW));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kCountFill));
    p.drawRoundedRect(pillRect, pillRect.height() / 2, pillRect.height() / 2);
    p.setFont(countFont);
    p.setPen(QColor::fromRgba(kCountInk));
    p.drawText(pillRect, Qt::AlignCenter, count);
}

// ----------------------------------------------------------------------------- OsTile

OsTile::OsTile(QJsonObject platform, std::function<void()> onTap, QWidget* parent)
    : Brutal({.radius = 11, .depth = 2, .border = 2, .onTap = std::move(onTap)}, parent),
      _platform(std::move(platform)) {
    setObjectName(QStringLiteral("osTile"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // tileColor, glyph and label read _platform, which the initialiser list has already filled by
    // the time this body runs.
    column->addWidget(new WindowStrip(tileColor()));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    row->addWidget(new GlyphSquare(glyph(), tileColor()), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* name = ui::label(label(), 13, 900, {}, 1);
    name->setObjectName(QStringLiteral("osTileLabel"));
    row->addWidget(name, 1, Qt::AlignVCenter);
    // A platform without a count shows "0".
    row->addWidget(
        ui::label(json::str(_platform, QStringLiteral("count"), QStringLiteral("0")), 11.5, 800, &C::ink3, 1),
        0, Qt::AlignVCenter);
    row->addWidget(cardparts::glyph(QStringLiteral("chevronRight"), 16, &C::ink3), 0, Qt::AlignVCenter);
    column->addLayout(row, 1);
    setChild(content);
}

QString OsTile::label() const {
    return cards::osTileLabel(_platform);
}

QString OsTile::glyph() const {
    return cards::osGlyph(json::str(_platform, QStringLiteral("slug")));
}

QRgb OsTile::tileColor() const {
    return cards::osTileColor(json::str(_platform, QStringLiteral("slug")));
}

// ----------------------------------------------------------------------------- OsChip

namespace {
// Empty space inside the widget, right of and below the pill, which keeps neighbouring chips
// apart. sizeHint adds it and paintEvent takes it off again, so the two must agree.
constexpr double kChipGap = 6;
}

OsChip::OsChip(QString os, QWidget* parent) : QWidget(parent), _os(std::move(os)) {
    setObjectName(QStringLiteral("osChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString OsChip::label() const {
    return cards::osChipLabel(_os);
}

QColor OsChip::color() const {
    return cards::osChipColor(_os);
}

QSize OsChip::sizeHint() const {
    const QFontMetricsF fm(ui::font(11.5, 900));
    // The width adds 16 for padding, 3.6 for two borders of 1.8, and the gap. An advance of 40.1
    // makes 65.7, rounded up to 66.
    return {int(std::ceil(fm.horizontalAdvance(label()) + 16 + 3.6 + kChipGap)),
            int(std::ceil(fm.height() + 4 + 3.6 + kChipGap))};
}

void OsChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    // After the gap is removed, the inset of half the pen width keeps the outline from being cut
    // at the left and top edges.
    const QRectF pill = QRectF(0, 0, width() - kChipGap, height() - kChipGap).adjusted(0.9, 0.9, -0.9, -0.9);
    p.setPen(QPen(c, 1.8));
    p.setBrush(C::paper);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The font must match the one measured in sizeHint, or the label may no longer fit its pill.
    p.setFont(ui::font(11.5, 900));
    p.setPen(c);
    p.drawText(pill, Qt::AlignCenter, label());
}
