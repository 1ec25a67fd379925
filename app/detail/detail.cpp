/*
 * Shows one catalogue app as a scrolling page under a fixed top bar, with the corner cat above
 * both. The page starts from the card it was opened with, a watched load replaces that record, and
 * rebuild() lays the body out afresh from shown(). What follows the screenshots is queued and at
 * first added one part at a time, waiting for a running page transition to end. Favourite and sync
 * requests change the same record, and refreshFavourite() redraws just the star and the statistics
 * card. Coroutines keep a QPointer to the page, because it can be closed while they wait.
 */
#include "detail/detail.h"

#include "account/auth.h"
#include "catalog/app_icon.h"
#include "catalog/cards.h"
#include "community/app_comments.h"
#include "core/api.h"
#include "core/curves.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/prefs_keys.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/ai.h"
#include "detail/ai_prompt.h"
#include "detail/cat_aside.h"
#include "detail/detail_cat.h"
#include "detail/detail_logic.h"
#include "detail/download_choices.h"
#include "detail/outside_link.h"
#include "detail/screenshots.h"
#include "mascot/cat_talk.h"
#include "ui/card_parts.h"
#include "ui/copy_menu.h"
#include "ui/folded_text.h"
#include "ui/html_view.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr QRgb kStar = 0xFFFFB800;
constexpr QRgb kBarLine = 0x2215171C;
constexpr QRgb kFastFill = C::kYellow;
// The button's yellow is a constant, so its ink is one too; C::ink can change with the theme and
// might not stand out on it.
constexpr QRgb kFastInk = 0xFF15171C;
constexpr int kNarrowSide = 16;
constexpr int kWideSide = 24;
constexpr int kRightColumn = 340;
constexpr int kCatRight = 8;
constexpr int kCatBottom = 10;
constexpr int kCatGap = 8;
constexpr double kArrowOpacity = 0.94;
constexpr int kArrowSide = 4;
constexpr int kArrowTop = 88;

const QString kStarPath =
    QStringLiteral("M12 2.8l2.8 5.8 6.3.9-4.6 4.4 1.1 6.3L12 17.2l-5.6 3 1.1-6.3L2.9 9.5l6.3-.9z");

LineIcon* icon(QStringList paths, ColorRef color, double size, double stroke = 2.2) {
    auto* i = new LineIcon(std::move(paths), {}, std::move(color), size, stroke);
    i->setFixedSize(qRound(size), qRound(size));
    // The icon lets the mouse through, so the control that carries it is the one under the
    // pointer.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

LineIcon* starIcon(bool filled) {
    // Both stars share path, size and stroke, so switching between them does not move anything in
    // the button; only fill and colour differ.
    auto* i = filled ? new LineIcon({kStarPath}, {kStarPath}, QColor::fromRgba(kStar), 25, 2)
                     : new LineIcon({kStarPath}, {}, &C::ink, 25, 2);
    i->setFixedSize(25, 25);
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

QWidget* spacer(int h) {
    auto* w = new QWidget;
    w->setFixedHeight(h);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// Keeps `keep` (taken out of the layout, not deleted); everything else goes at the next
// turn, so the handler of a control being replaced may still be running.
void clearLayout(QLayout* layout, QWidget* keep) {
    // takeAt() hands the item over, so each one is deleted here. Deleting an item does not delete
    // its widget, which is why widgets need their own deleteLater(); an item with neither widget
    // nor layout is a spacer and simply goes.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (w != keep) {
                w->hide();
                // A widget takes its children with it, so `keep` must already be out of any part
                // that goes: the comparison above finds it only as a direct item of a layout.
                w->deleteLater();
            }
        } else if (QLayout* inner = item->layout()) {
            // The widgets of a nested layout belong to the surrounding widget and not to the
            // layout, so they are cleared one by one before the layout itself is deleted.
            clearLayout(inner, keep);
        }
        delete item;
    }
}

// Only the horizontal margins of a section.
QWidget* padded(QWidget* inner, int side) {
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(side, 0, side, 0);
    lay->addWidget(inner);
    return w;
}

// A box in `column` for the parts that follow later.
QVBoxLayout* restBox(QVBoxLayout* column) {
    // The empty box holds its place in the column from now on, so what is built later lands
    // between its neighbours and not at the end.
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    column->addWidget(box);
    return lay;
}

// A value shrunk to fit its cell.
class FitText : public QWidget {
public:
    FitText(QString text, double px, int weight) : _text(std::move(text)), _font(ui::font(px, weight)) {
        setObjectName(QStringLiteral("statValue"));
        setProperty("shown", _text);
        // The height comes from the unscaled font, so a cell with a shrunk text stays level with
        // the others.
        setFixedHeight(QFontMetrics(_font).height());
        // Ignored lets the layout make the cell narrower than its text. Otherwise a long version
        // name would widen the card and there would be nothing to shrink.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF fm(_font);
        const double natural = fm.horizontalAdvance(_text);
        // Shrinks but never enlarges: a text 120 wide in a cell of 80 is drawn at 0.67, one of 50
        // stays at 1. The second test keeps an empty text out of the division.
        const double scale = natural > width() && natural > 0 ? width() / natural : 1.0;
        // The origin moves to the middle of the cell before scaling, so the text shrinks towards
        // its centre and its rectangle can be laid out around zero.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.setFont(_font);
        p.setPen(C::ink);
        // One unit more on either side leaves room for rounding in the measured width.
        p.drawText(QRectF(-natural / 2 - 1, -height() / 2.0, natural + 2, height()), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QFont _font;
};

// A thin vertical or horizontal rule in the line colour.
class Rule : public QWidget {
public:
    // Zero for a side means that it stretches with the layout, and painting then uses the widget's
    // real extent. A given side is rounded up for the widget but painted as it is: Rule(1.5, 30)
    // is 2 wide and fills 1.5 of it.
    Rule(double w, double h) {
        if (w > 0) setFixedWidth(int(std::ceil(w)));
        if (h > 0) setFixedHeight(int(std::ceil(h)));
        _w = w;
        _h = h;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = C::line;
        c.setAlphaF(0.18f);
        p.fillRect(QRectF(0, 0, _w > 0 ? _w : width(), _h > 0 ? _h : height()), c);
    }

private:
    double _w = 0, _h = 0;
};

// A platform badge: the glyph on the platform's colour, the label as tooltip.
class OsBadge : public QWidget {
public:
    explicit OsBadge(const detail::Platform& p) : _color(QColor::fromRgba(p.color)) {
        setObjectName(QStringLiteral("osBadge"));
        setFixedSize(24, 24);
        setToolTip(p.label);
        auto* g = cardparts::glyph(p.glyph, 15, QColor(Qt::white), 2.2);
        g->setParent(this);
        g->move(4, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(_color);
        // A fill that would melt into the card (iOS's near-black on the dark set) gets an outline.
        if (C::contrast(_color, C::paper) < 3) {
            // The pen runs along the middle of the path, so an inset of 0.6, half of its 1.2,
            // keeps the whole outline inside the widget.
            p.setPen(QPen(C::edge, 1.2));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 7, 7);
            return;
        }
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }

private:
    QColor _color;
};

// A tappable text (the report link, the notice's address).
class TapText : public QWidget {
public:
    TapText(QWidget* content, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->addWidget(content);
        // With the content transparent to the mouse, presses and releases on the text arrive at
        // this widget itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Accepting the press makes this widget the receiver of the release. Without an action
        // both go on to the parent, as if the text were not tappable.
        if (_onTap)
            e->accept();
        else
            QWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!_onTap) return QWidget::mouseReleaseEvent(e);
        e->accept();
        // A release outside the widget does not count, so a press can be taken back by moving
        // away.
        if (rect().contains(e->position().toPoint())) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A circle with a chevron over the wide screenshot strip.
class ShotArrow : public QWidget {
public:
    // The circle inside the widget, which keeps room for its shadow.
    static constexpr int kCircle = 38;
    static constexpr int kCircleLeft = 4;
    static constexpr int kCircleTop = 2;

    ShotArrow(bool right, std::function<void()> onTap) : _right(right), _onTap(std::move(onTap)) {
        setObjectName(right ? QStringLiteral("shotRight") : QStringLiteral("shotLeft"));
        // The width is 38 + 2 * 4 = 46 and the height 38 + 3 * 2 + 2 = 46. That leaves 2 above the
        // circle and 6 below it, because the shadow is shifted down and blurred.
        setFixedSize(kCircle + 2 * kCircleLeft, kCircle + 3 * kCircleTop + 2);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(kCircleLeft, kCircleTop, kCircle, kCircle);
        ui::paintSoftShadow(p, circle, 19, QColor(0, 0, 0, 60), QPointF(0, 2), 4);
        QColor fill = C::paper;
        fill.setAlphaF(float(kArrowOpacity));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        const QRectF box(circle.center().x() - 12.5, circle.center().y() - 12.5, 25, 25);
        LineIcon::paint(p, box, {_right ? QStringLiteral("M9 5l7 7-7 7") : QStringLiteral("M15 5l-7 7 7 7")},
                        {}, C::ink, 2.4);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    bool _right;
    std::function<void()> _onTap;
};

// Keeps the wide strip filling its box and the two arrows over it, 4 from its sides and
// 88 below its top.
class OverStrip : public QObject {
public:
    OverStrip(QWidget* box, QWidget* strip, QWidget* left, QWidget* right)
        : QObject(box), _box(box), _strip(strip), _left(left), _right(right) {
        // The object belongs to the box and lives as long as it. It stands in for a layout, since
        // the arrows have to overlap the strip.
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Show counts as well as Resize, so the children are also placed when the box appears
        // without a new size.
        if (e->type() != QEvent::Resize && e->type() != QEvent::Show) return false;
        _strip->setGeometry(_box->rect());
        // The widget is larger than its circle, so the margin is taken off to put the circle
        // itself in place: 4 - 4 gives x 0, and the circle starts at 4.
        _left->move(kArrowSide - ShotArrow::kCircleLeft, kArrowTop - ShotArrow::kCircleTop);
        // In a box 600 wide this gives x 554; the circle then runs from 558 to 596 and ends 4
        // short of the edge.
        _right->move(_box->width() - kArrowSide - ShotArrow::kCircleLeft - ShotArrow::kCircle,
                     kArrowTop - ShotArrow::kCircleTop);
        // The strip is a sibling of the arrows, and whichever is higher in the stack gets both the
        // painting and the taps.
        _left->raise();
        _right->raise();
        return false;
    }

private:
    QWidget* _box;
    QWidget* _strip;
    QWidget* _left;
    QWidget* _right;
};

// The screenshot strip scrolls sideways: a horizontal wheel or Shift with the wheel moves
// it; a plain vertical wheel goes on to the page, which scrolls as over any other part.
class StripWheel : public QObject {
public:
    explicit StripWheel(QScrollArea* strip) : QObject(strip), _strip(strip) {
        // Wheel events arrive at the viewport of a scroll area, so the filter sits there and sees
        // them before the area scrolls.
        strip->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* wheel = static_cast<QWheelEvent*>(e);
        const QPoint angle = wheel->angleDelta();
        const QPoint pixels = wheel->pixelDelta();
        int along = 0;
        // The axis with the larger turn decides, so a slightly slanted swipe still goes one way
        // only. Exact pixels are used when the device reports them; otherwise a notch of 120
        // becomes 90 pixels, so Shift with an angle of -120 gives -90.
        if (std::abs(angle.x()) > std::abs(angle.y()))
            along = pixels.x() ? pixels.x() : angle.x() * kPixelsPerNotch / 120;
        else if (wheel->modifiers() & Qt::ShiftModifier)
            along = pixels.y() ? pixels.y() : angle.y() * kPixelsPerNotch / 120;
        // This is also reached when the division leaves nothing: an angle of 1 gives 1 * 90 / 120
        // = 0, and the event goes on unhandled.
        if (along == 0) return false;
        QScrollBar* bar = _strip->horizontalScrollBar();
        // Negative deltas scroll forwards: from 100, a delta of -90 leads to 190. The bar itself
        // stops at both ends.
        bar->setValue(bar->value() - along);
        return true;
    }

private:
    static constexpr int kPixelsPerNotch = 90;
    QScrollArea* _strip;
};

QScrollArea* bareScroll(Qt::Orientation along) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    s->viewport()->setAutoFillBackground(false);
    // The strip hides both bars but still scrolls through its horizontal one, whose value the
    // wheel filter and the arrows set. The vertical page hides only the bar it has no use for.
    if (along == Qt::Horizontal) {
        s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return s;
}

// The wide layout's section heading: a dot of its colour and the title.
QWidget* head(const QString& title, QColor color, int top = 26) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("sectionHead"));
    auto* row = new QHBoxLayout(w);
    // `top` is the gap above the heading; the right column passes 0 for its first heading, which
    // then starts level with the header card on the left.
    row->setContentsMargins(0, top, 0, 12);
    row->setSpacing(9);
    auto* dot = new QWidget;
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(color.name()));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto* label = ui::label(title, 19, 900, &C::ink, 1);
    label->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    return w;
}

}  // namespace

// The bar over the page's top: back, the title that fades in once the page is scrolled,
// favourite and share.
class DetailTopBar : public QWidget {
public:
    explicit DetailTopBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("detailTopBar"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 11, 16, 11);
        row->setSpacing(0);
        row->addWidget(new BackBtn, 0, Qt::AlignVCenter);
        row->addSpacing(12);
        _title = new ElidedLabel;
        _title->setObjectName(QStringLiteral("detailTitle"));
        _title->setMaxLines(1);
        _title->setFontPx(18, 900);
        // The colour is worked out from `_t` whenever it is asked for, so fading the title takes a
        // repaint and no new colour.
        _title->setColor(ColorRef::computed([this] {
            QColor c = C::ink;
            c.setAlphaF(float(_t));
            return c;
        }));
        // The title takes the free width even while it is transparent, which keeps the two buttons
        // at the right edge.
        row->addWidget(_title, 1, Qt::AlignVCenter);
        _fav = new IconBtn({.icon = starIcon(false), .size = 42});
        _fav->setObjectName(QStringLiteral("detailFav"));
        row->addWidget(_fav, 0, Qt::AlignVCenter);
        row->addSpacing(10);
        _share = new IconBtn(
            {.icon = icon({QStringLiteral("M4.5 12.5v6a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5v-6"),
                           QStringLiteral("M12 3.5v11.5"), QStringLiteral("M7.5 8L12 3.5 16.5 8")},
                          &C::ink, 22),
             .size = 42});
        _share->setObjectName(QStringLiteral("detailShare"));
        row->addWidget(_share, 0, Qt::AlignVCenter);
        _anim.setEasingCurve(Curves::easeInOut());
        // One value drives the title and the bar's background together. The label is a widget of
        // its own, so its repaint is asked for separately.
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            _title->update();
            update();
        });
    }

    IconBtn* favButton() const { return _fav; }
    IconBtn* shareButton() const { return _share; }
    ElidedLabel* titleLabel() const { return _title; }
    double revealed() const { return _t; }

    void setTitle(const QString& title) { _title->setText(title); }
    void setFavourited(bool on) {
        // Each rebuild and refresh comes through here, so an unchanged state keeps the icon it
        // has.
        if (_favOn == on && _fav->icon()) return;
        _favOn = on;
        _fav->setIcon(starIcon(on));
        _fav->setProperty("favourited", on);
    }
    // The fade starts from the current `_t`, so a change of direction half way goes on from there.
    // When the scaled duration is 0 the end value is set at once and the repaints are asked for by
    // hand, as no animation step will do it.
    void reveal(bool show) {
        _anim.stop();
        const int ms = timescale::ms(DetailPage::kBarMs);
        if (ms <= 0) {
            _t = show ? 1 : 0;
            _title->update();
            update();
            return;
        }
        _anim.setStartValue(_t);
        _anim.setEndValue(show ? 1.0 : 0.0);
        _anim.setDuration(ms);
        _anim.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // At the top of the page the bar paints nothing, and the page shows through between its
        // buttons.
        if (_t <= 0) return;
        QPainter p(this);
        QColor bg = C::bg;
        bg.setAlphaF(float(_t));
        p.fillRect(rect(), bg);
        QColor line = QColor::fromRgba(kBarLine);
        // The line has an alpha of its own, which is multiplied by `_t` and not replaced: 0x22 is
        // about 0.13, so half way through the fade it is about 0.07.
        line.setAlphaF(float(line.alphaF() * _t));
        p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), line);
    }

private:
    ElidedLabel* _title = nullptr;
    IconBtn* _fav = nullptr;
    IconBtn* _share = nullptr;
    bool _favOn = false;
    double _t = 0;
    QVariantAnimation _anim;
};

// ------------------------------------------------------------------------ DetailPage

DetailPage::DetailPage(qint64 id, QJsonObject seed, QWidget* parent)
    : QWidget(parent), _id(id), _seed(std::move(seed)) {
    setObjectName(QStringLiteral("detailPage"));
    // An empty seed leaves `_data` unset, which the rest of the page reads as nothing known yet:
    // the narrow introduction shows its skeleton and _fav() does nothing.
    if (!_seed.isEmpty()) _data = QJsonObject(_seed);

    _scroll = bareScroll(Qt::Vertical);
    _scroll->setObjectName(QStringLiteral("detailScroll"));
    _scroll->setParent(this);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("detailBody"));
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _scroll->setWidget(_body);
    _body->setAutoFillBackground(false);

    // Made once and kept for all builds: rebuild() carries this widget from one layout to the
    // next, so a new record does not replace it.
    _comments = new AppComments(_id);
    _bar = new DetailTopBar(this);
    // The callbacks hold this pointer and not the bare page, so one that runs after the page was
    // deleted does nothing.
    QPointer<DetailPage> self(this);
    _bar->favButton()->setOnTap([self] {
        if (self) self->_fav();
    });
    _bar->shareButton()->setOnTap([self] {
        if (self) self->share();
    });
    _catSlot = new QWidget(this);
    _catSlot->setObjectName(QStringLiteral("detailCatSlot"));
    _catSlot->resize(DetailCat::kBox);
    // The region is handed over as a function because the cat can be removed and made again.
    // Without a cat it is empty, so no control counts as covered.
    _catAside = new CatAside(this, _catSlot, _body, [this] { return _cat ? _cat->tapRegion() : QRegion(); });
    showCornerCat();
    connect(&CatTalk::hidden(), &ObservableBase::changed, this, [this] { showCornerCat(); });

    _shotAnim.setEasingCurve(Curves::easeOutCubic());
    // A slide that is still running after a rebuild moves the new strip, or nothing when the new
    // layout has none.
    connect(&_shotAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_shotStrip) _shotStrip->horizontalScrollBar()->setValue(v.toInt());
    });

    // The task runs at once up to its first wait. A record that came this early would only be
    // stored, because rebuild() does nothing before the first resize.
    _load();
    // A new data version or a change of `me` starts the load over; each start retires the loop
    // before it through `_watch`.
    connect(&Api::I().dataVersion, &ObservableBase::changed, this, [this] { _load(); });
    connect(&Api::I().me, &ObservableBase::changed, this, [this] { _load(); });
    QTimer::singleShot(timescale::ms(kGreetingMs), this, [this] { greet(); });
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { setShowTitle(offset > detail::kTitleAfter); });
    placeOverlays();
}

QString DetailPage::title() const {
    return _data ? json::str(*_data, QStringLiteral("title")) : QString();
}

QWidget* DetailPage::topBar() const {
    return _bar;
}

// Callers can rely on an object before anything has loaded: without data it carries the id and an
// empty title, which is enough to lay the page out.
QJsonObject DetailPage::shown() const {
    if (_data) return *_data;
    return QJsonObject{{QStringLiteral("id"), double(_id)}, {QStringLiteral("title"), QString()}};
}

// The first resize builds the body, and later ones do so only when the width crosses
// detail::kWideMin. In between, the layouts adapt without a rebuild.
void DetailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
    const bool wide = width() >= detail::kWideMin;
    // Built at the default width, the body would be built again in the other layout at once.
    if (wide != _wide || !_sized) {
        _sized = true;
        _wide = wide;
        rebuild();
    }
}

// These children overlap and sit in no layout, so each resize places them by hand. The bar is
// raised above the scroll area, and the cat's slot after it, so the cat ends up on top.
void DetailPage::placeOverlays() {
    _scroll->setGeometry(rect());
    _bar->setGeometry(0, 0, width(), kTopBand);
    _bar->raise();
    // The corner position goes through CatAside, which adds its slide to it; a slot moved directly
    // would be put back by the next step of the slide.
    _catAside->setHome(
        QPoint(width() - kCatRight - _catSlot->width(), height() - kCatBottom - _catSlot->height()));
    _catSlot->raise();
}

void DetailPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

void DetailPage::setShowTitle(bool show) {
    // The scroll bar reports every movement, but the fade may start only when the threshold is
    // crossed; starting it each time would keep setting it back.
    if (show == _showTitle) return;
    _showTitle = show;
    _bar->reveal(show);
}

// ------------------------------------------------------------------------- loading

QCoro::Task<> DetailPage::_load() {
    QPointer<DetailPage> self(this);
    // Each call takes a new number, and a loop whose number is no longer the current one ends at
    // its next item. Without this, several loops would feed the page after a few restarts.
    const int watch = ++_watch;
    const QString path = QStringLiteral("/apps/%1").arg(_id);
    try {
        auto stream = Api::I().watch(path, 30s);
        auto it = co_await stream.begin();
        // `self` has to be tested first: after a wait the page may be gone, and `_watch` must not
        // be read then.
        while (self && watch == _watch && it != stream.end()) {
            if ((*it).isObject()) receive((*it).toObject());
            co_await ++it;
        }
    } catch (const std::exception&) {
        // Nothing is shown for a failed load; the page keeps what it has.
        if (self && watch == _watch) rebuild();
    }
}

// Each record from the watch replaces `_data` as a whole, the opening card included, and the body
// is laid out again from it.
void DetailPage::receive(const QJsonObject& record) {
    _data = QJsonObject(record);
    // Tells a record of the backend from the card the page was opened with; _fav() writes to the
    // cache only when this is set.
    _gotRecord = true;
    ++_records;
    rebuild();
    // One page adds one entry to the local history, however many records follow. The flag is set
    // before the call, so a failed attempt is not repeated either.
    if (_seen) return;
    _seen = true;
    try {
        Api::I().pushLocal(QString(prefkeys::seen), *_data);
    } catch (const std::exception&) {
        // Without preferences there is no history to add to.
    }
}

// Brings the corner in line with CatTalk::hidden(), at construction and at each change of it.
// Calling it again in the same state neither makes a second cat nor removes anything.
void DetailPage::showCornerCat() {
    if (CatTalk::hidden().value()) {
        // The cat's state ends with it; the next one starts closed and with its bubble.
        if (_cat) {
            _cat->hide();
            _cat->deleteLater();
            // Cleared at once although the deletion comes at a later turn, so the region function
            // and the signal handler below do not use a cat that is on its way out.
            _cat = nullptr;
        }
        _catSlot->hide();
        return;
    }
    if (!_cat) {
        QPointer<DetailPage> self(this);
        // Makes one callback for each kind of question; they differ only in the value they pass to
        // _askAi().
        const auto ask = [self](AiAsk which) {
            return [self, which] {
                if (self) self->_askAi(which);
            };
        };
        _cat = new DetailCat({.onAsk = ask(AiAsk::Ask),
                              .onSimilar = ask(AiAsk::Similar),
                              .onExplain = ask(AiAsk::Explain),
                              .onTeach = ask(AiAsk::Teach)},
                             _catSlot);
        _cat->setGeometry(_catSlot->rect());
        // The slot takes taps only where the cat's parts are, so the page stays usable around them.
        connect(_cat, &DetailCat::regionChanged, _catSlot, [this] {
            // A cat that waits for its deletion could still signal, and `_cat` is null by then.
            if (!_cat) return;
            _catSlot->setMask(_cat->tapRegion());
            _catAside->recheck();
        });
        // The connection is made after the cat was built, so its first region is applied here and
        // only later changes come by signal.
        _catSlot->setMask(_cat->tapRegion());
        _cat->show();
    }
    _catSlot->show();
}

void DetailPage::_askAi(AiAsk ask) {
    const QJsonObject app = shown();
    const QString title = json::str(app, QStringLiteral("title"));
    AiOptions options;
    // The key follows the app's id, "app:42" for id 42, so it stays the same when the title
    // changes.
    options.projectKey = QStringLiteral("app:%1").arg(_id);
    options.projectTitle = title;
    // `options.prompt` is worded as the user's own question, while `task` is the instruction that
    // goes into the context prompt.
    QString task;
    switch (ask) {
        case AiAsk::Ask:
            // This sentence only opens the subject, so autoSend is left alone. The three other
            // cases are complete requests and set it.
            options.prompt = QStringLiteral("我正在看「") + title + QStringLiteral("」，想问问这个项目。");
            task = QStringLiteral("围绕这个项目回答用户后续问题，必要时先搜索核对资料。");
            break;
        case AiAsk::Similar:
            options.prompt = QStringLiteral("帮我找几个和「") + title + QStringLiteral("」类似的开源应用。");
            task = QStringLiteral(
                "查找真实存在、功能类似的开源应用，核对项目链接后比较功能、平台、使用难度和适用人群，"
                "优先给普通人好上手的选择。");
            options.autoSend = true;
            break;
        case AiAsk::Explain:
            options.prompt = QStringLiteral("帮我解读一下「") + title + QStringLiteral("」。");
            task = QStringLiteral(
                "用普通人听得懂的话解读它真正能做什么、适合谁、不适合谁、使用成本与需要注意的问题。");
            options.autoSend = true;
            break;
        case AiAsk::Teach:
            options.prompt = QStringLiteral("教我用「") + title + QStringLiteral("」。");
            task = QStringLiteral(
                "根据项目官方文档和可靠教程教我使用：先询问我的操作系统和想完成的事，再给出安装、首次设置、"
                "核心操作、常见问题与避坑提醒的逐步指导。");
            options.autoSend = true;
            break;
    }
    options.contextPrompt = projectAiPrompt(app, detail::releaseRecord(app), task);
    openAi(this, options);
}

void DetailPage::greet() {
    // Works with whatever title is known when the timer fires, which may still be the one of the
    // opening card or none at all.
    const QString line = detail::greeting(title(), QDateTime::currentDateTime().time().second());
    if (line.isEmpty()) return;
    CatTalk::talk(line, {.chance = 0.45, .cool = 40});
}

// --------------------------------------------------------------------------- layout

void DetailPage::rebuild() {
    // The width, and with it the choice of layout, is unknown before the first resize. Earlier
    // requests are dropped here because resizeEvent() builds from the latest record anyway.
    if (!_sized) return;
    // The new number stops a pending timer of the old build, and emptying the queue drops its
    // parts. Both are needed, since those parts point to boxes that are deleted below.
    ++_build;
    _later.clear();
    const int offset = _scroll->verticalScrollBar()->value();
    // Out of the part it may sit in, which goes now.
    _comments->hide();
    _comments->setParent(_body);
    clearLayout(_column, _comments);
    // These two point into what has just been cleared. Set to null, they keep _moveShots() and
    // refreshFavourite() away from widgets that only wait for their deletion.
    _shotStrip = nullptr;
    _statsHolder = nullptr;
    const QJsonObject app = shown();
    _bar->setTitle(json::str(app, QStringLiteral("title")));
    _bar->setFavourited(detail::isFavourited(app));
    // The bar lies over the scroll area, so the content starts with an empty band of the bar's
    // height.
    _column->addWidget(spacer(kTopBand));
    if (_wide)
        buildWide(_column);
    else
        buildNarrow(_column);
    // The end of the page can scroll clear of the corner cat, so nothing stays under it.
    // (The wide layout's own bottom margin already leaves the room.)
    _column->addWidget(
        spacer(_wide ? kBottomBand : std::max(kBottomBand, kCatBottom + DetailCat::kClosedHeight + kCatGap)));
    // Takes up the spare height when the page is shorter than the window, so the parts above are
    // not pulled apart.
    _column->addStretch(1);
    // Has to follow the layout functions, because they fill the queue it works through.
    buildLater();
    bvAreaMenu(_body);
    // Puts the reader back where they were; the bar limits the offset to the range it has.
    _scroll->verticalScrollBar()->setValue(offset);
}

void DetailPage::later(QVBoxLayout* into, std::function<void(QVBoxLayout*)> part) {
    // `into` is a bare pointer. It holds because rebuild() empties the queue before the boxes of
    // the old build are deleted.
    _later.push_back([into, part = std::move(part)] {
        part(into);
        // Shown now, as the parts built with the page are.
        if (QWidget* box = into->parentWidget()) box->show();
    });
}

void DetailPage::buildLater() {
    // Once the page has been whole, a rebuild keeps it whole (and its scroll position).
    if (_whole) {
        // The exchange empties the queue before the first part runs, so the loop goes over a list
        // of its own.
        for (const std::function<void()>& part : std::exchange(_later, {})) part();
        return;
    }
    // While the end of a transition is awaited, its handler will call this function again. A
    // rebuild in the meantime therefore only refills the queue and needs no timer or connection of
    // its own.
    if (_later.empty() || _waitingForSlide) return;
    const int build = _build;
    // One part for each turn of the event loop lets the page paint and take input in between.
    QTimer::singleShot(0, this, [this, build] {
        // Another number means that a rebuild has begun its own chain; the queue now belongs to
        // that one.
        if (build != _build || _later.empty()) return;
        // Building widgets takes time on the thread that also draws the slide, so the part stays
        // queued until the transition has ended. The connection fires once, and a later wait makes
        // a new one.
        if (Navigator* nav = Navigator::of(this); nav && nav->isAnimating()) {
            _waitingForSlide = true;
            connect(
                nav, &Navigator::transitionEnded, this,
                [this] {
                    _waitingForSlide = false;
                    buildLater();
                },
                Qt::SingleShotConnection);
            return;
        }
        // The part leaves the queue before it runs, so the queue holds only what is still to be
        // done and the test for its end below is right.
        const std::function<void()> part = std::move(_later.front());
        _later.erase(_later.begin());
        part();
        bvAreaMenu(_body);
        // With the last part in place the page counts as whole, and from then on buildLater() adds
        // all parts in one go.
        if (_later.empty())
            _whole = true;
        else
            buildLater();
    });
}

void DetailPage::buildNarrow(QVBoxLayout* column) {
    // Everything down to the screenshots is built at once. Two queued parts then fill the same box
    // in the order they were queued: notice and introduction first, comments and related apps
    // after them.
    const QJsonObject app = shown();
    const QJsonObject release = detail::releaseRecord(app);
    column->addWidget(padded(buildNarrowHeader(app), kNarrowSide));
    column->addSpacing(16);
    column->addWidget(padded(buildStatsHolder(), kNarrowSide));
    column->addSpacing(14);
    column->addWidget(padded(buildButtons(app, release), kNarrowSide));
    column->addWidget(padded(_reportLink(), kNarrowSide));
    const QStringList shots = detail::screenshots(app);
    if (!shots.isEmpty()) {
        column->addWidget(new SecHead({.title = QStringLiteral("截图"), .color = C::coral()}));
        // The strip is not wrapped in padded(): it has its side margin inside the scrolled
        // content, so shots can slide right up to the page's edges.
        column->addWidget(buildNarrowShots(shots));
    }
    QVBoxLayout* rest = restBox(column);
    // `app` is captured by value, so a part that runs some turns later shows the same record as
    // the parts built at once.
    later(rest, [this, app](QVBoxLayout* rest) {
        if (QWidget* notice = buildNotice(app, false)) {
            rest->addWidget(new SecHead({.title = QStringLiteral("使用须知"), .color = C::yellow()}));
            rest->addWidget(padded(notice, kNarrowSide));
        }
        rest->addWidget(new SecHead({.title = QStringLiteral("介绍"), .color = C::teal()}));
        rest->addWidget(padded(buildIntro(app, false), kNarrowSide));
    });
    later(rest, [this, app](QVBoxLayout* rest) {
        // The comments widget is reused between builds: it takes on the margin of this layout and
        // has to be shown again, since rebuild() hid it.
        _comments->setInset(kNarrowSide);
        rest->addWidget(_comments);
        _comments->show();
        if (QWidget* related = buildNarrowRelated(detail::related(app))) rest->addWidget(related);
    });
}

void DetailPage::buildWide(QVBoxLayout* column) {
    const QJsonObject app = shown();
    const QJsonObject release = detail::releaseRecord(app);
    const QStringList platforms = detail::platforms(app);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kWideSide, 0, kWideSide, 80);
    row->setSpacing(18);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(buildWideHeader(app, platforms));
    left->addSpacing(14);
    left->addWidget(buildStatsHolder());
    left->addSpacing(12);
    left->addWidget(buildButtons(app, release));
    left->addWidget(_reportLink());
    const QStringList shots = detail::screenshots(app);
    if (!shots.isEmpty()) {
        left->addWidget(head(QStringLiteral("截图"), C::coral()));
        left->addWidget(buildWideShots(shots));
    }
    // The box joins the column here, before the stretch below, although its contents come later;
    // the notice and introduction therefore follow the screenshots.
    later(restBox(left), [this, app](QVBoxLayout* leftRest) {
        if (QWidget* notice = buildNotice(app, true)) {
            leftRest->addWidget(head(QStringLiteral("使用须知"), C::yellow()));
            leftRest->addWidget(notice);
        }
        leftRest->addWidget(head(QStringLiteral("介绍"), C::teal()));
        leftRest->addWidget(buildIntro(app, true));
    });
    left->addStretch(1);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(head(QStringLiteral("更多类似"), C::blue(), 0));
    // The related apps stand at the head of the right column and are built at once, unlike in the
    // narrow layout, where they wait in the queue behind the comments.
    right->addWidget(buildWideRelated(detail::related(app)));
    later(restBox(right), [this](QVBoxLayout* rightRest) {
        _comments->setInset(0);
        rightRest->addWidget(_comments);
        _comments->show();
    });
    right->addStretch(1);
    auto* rightBox = new QWidget;
    rightBox->setObjectName(QStringLiteral("detailRight"));
    rightBox->setFixedWidth(kRightColumn);
    rightBox->setLayout(right);
    // AlignTop leaves a short right column at its own height, where the row would otherwise
    // stretch it to match the left one. The left column has the only stretch factor and takes all
    // the width beyond these 340.
    row->addWidget(rightBox, 0, Qt::AlignTop);
    column->addLayout(row);
}

QWidget* DetailPage::buildNarrowHeader(const QJsonObject& app) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("detailHeader"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new AppIcon(app, 76), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    col->addWidget(new ResourceName(app, true));
    auto* summary =
        ui::label(fmt::oneLine(json::str(app, QStringLiteral("summary")), 48), 14, 400, &C::ink2, 2, 1.45);
    summary->setObjectName(QStringLiteral("detailSummary"));
    col->addWidget(summary);
    col->addStretch(1);
    row->addLayout(col, 1);
    return w;
}

QWidget* DetailPage::buildWideHeader(const QJsonObject& app, const QStringList& platforms) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(new AppIcon(app, 104), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* title = ui::label(json::str(app, QStringLiteral("title")), 30, 900, &C::ink, 2, 1.15);
    title->setObjectName(QStringLiteral("detailWideTitle"));
    col->addWidget(title);
    col->addSpacing(10);
    auto* summary =
        ui::label(fmt::oneLine(json::str(app, QStringLiteral("summary")), 110), 15, 400, &C::ink2, 3, 1.6);
    summary->setObjectName(QStringLiteral("detailSummary"));
    col->addWidget(summary);
    // An app without platforms gets neither the gap nor an empty row.
    if (!platforms.isEmpty()) {
        col->addSpacing(16);
        auto* wrap = new QWidget;
        auto* flow = new cardparts::FlowLayout(8, 8, true, wrap);
        for (const QString& p : platforms) flow->addWidget(_osIcon(p));
        col->addWidget(wrap);
    }
    col->addStretch(1);
    row->addLayout(col, 1);
    auto* card = new Brutal({.child = content, .padding = QMarginsF(20, 20, 20, 20)});
    card->setObjectName(QStringLiteral("detailHeader"));
    return card;
}

QWidget* DetailPage::buildStatsHolder() {
    // The holder stays in the layout while the card inside it can be exchanged. refreshFavourite()
    // depends on that to renew the numbers without building the page again.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("statsHolder"));
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    const QJsonObject app = shown();
    lay->addWidget(_stats(app, detail::releaseRecord(app), detail::platforms(app)));
    _statsHolder = holder;
    return holder;
}

QWidget* DetailPage::_stats(const QJsonObject& app, const QJsonObject& release,
                            const QStringList& platforms) {
    const detail::Stats s = detail::stats(app, release);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* cells = new QHBoxLayout;
    cells->setSpacing(0);
    // The four cells have the same form and differ only in these texts; an empty version is shown
    // as a dash, so its cell does not look broken.
    const struct {
        QString value;
        QString label;
    } values[] = {{detail::countText(s.stars), QStringLiteral("Star")},
                  {detail::countText(s.forks), QStringLiteral("Fork")},
                  {detail::countText(s.downloads), QStringLiteral("Release 下载")},
                  {s.version.isEmpty() ? QStringLiteral("—") : s.version, QStringLiteral("最新版本")}};
    for (int i = 0; i < 4; ++i) {
        // Rules stand between the cells only, so four cells get three of them.
        if (i > 0) cells->addWidget(new Rule(1.5, 30), 0, Qt::AlignVCenter);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto* value = new FitText(values[i].value, 16.5, 900);
        cell->addWidget(value);
        auto* label = ui::label(values[i].label, 11.5, 700, &C::ink3, 1);
        label->setAlignment(Qt::AlignHCenter);
        cell->addWidget(label);
        // Equal stretch gives the cells equal widths whatever their values are, because FitText
        // does not ask for a width of its own.
        cells->addLayout(cell, 1);
    }
    col->addLayout(cells);

    // Only an admin sees the pill, and only while there is no release record. The label is chosen
    // from `_syncing` when the card is built, so a change of that flag shows only after the card
    // has been made again.
    if (release.isEmpty() && detail::isAdmin(Api::I().user())) {
        QPointer<DetailPage> self(this);
        auto* pill = new PillBtn({.label = _syncing ? QStringLiteral("正在抓取 GitHub 数据…")
                                                    : QStringLiteral("GitHub 数据未同步 · 立即抓取"),
                                  .color = &C::blueSoft,
                                  .onTap =
                                      [self] {
                                          // A tap during a running sync ends here, and _syncGh()
                                          // makes the same test for itself.
                                          if (self && !self->_syncing) self->_syncGh();
                                      },
                                  .height = 36});
        pill->setObjectName(QStringLiteral("syncPill"));
        col->addWidget(pill);
    }

    col->addWidget(new Rule(0, 1.5));
    auto* foot = new QHBoxLayout;
    foot->setSpacing(6);
    if (!platforms.isEmpty()) {
        foot->addWidget(ui::label(QStringLiteral("支持"), 12, 700, &C::ink3, 1), 0, Qt::AlignVCenter);
        for (const QString& p : platforms) foot->addWidget(_osIcon(p), 0, Qt::AlignVCenter);
    }
    foot->addStretch(1);
    auto* star = new LineIcon({kStarPath}, {kStarPath}, QColor::fromRgba(kStar), 15, 2);
    star->setFixedSize(15, 15);
    foot->addWidget(star, 0, Qt::AlignVCenter);
    // The row already puts 6 between its items, so this adds 2 - 6 = -4 to bring the star to 2
    // from its count.
    foot->addSpacing(2 - foot->spacing());
    // The count is the record's own "favorites". A tap on the star changes the star at once, but
    // this number moves only when the answer has come.
    auto* favs = ui::label(
        fmt::numFmt(detail::numberOf(app.value(QLatin1String("favorites")))) + QStringLiteral(" 人收藏"),
        12.5, 700, &C::ink2, 1);
    favs->setObjectName(QStringLiteral("favCount"));
    foot->addWidget(favs, 0, Qt::AlignVCenter);
    col->addLayout(foot);

    auto* card = new Brutal(
        {.child = content, .radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(14, 14, 14, 12)});
    card->setObjectName(QStringLiteral("statsCard"));
    return card;
}

QWidget* DetailPage::_osIcon(const QString& name) {
    return new OsBadge(detail::platform(name));
}

QWidget* DetailPage::_bigBtn(QString label, QColor color, QColor textColor, QWidget* glyph,
                             std::function<void()> action) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* text = ui::label(label, 16.5, 900, textColor, 1);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Glyph and text let the mouse through, so the whole face of the button reacts as one and the
    // tap reaches the Brutal around them.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* button = new Brutal({.child = content,
                               .color = color,
                               .radius = 16,
                               .depth = 3.5,
                               .border = 2,
                               .onTap = std::move(action)});
    // The face is 50 high and the depth adds 3.5. Fixed heights are whole pixels, so 53.5 is
    // rounded up to 54.
    button->setFixedHeight(qRound(50 + 3.5));
    return button;
}

QWidget* DetailPage::buildButtons(const QJsonObject& app, const QJsonObject& release) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Both buttons keep copies of the record and release they were built from; a newer record
    // reaches them through rebuild(), which makes new buttons.
    QPointer<DetailPage> self(this);
    auto* official = _bigBtn(QStringLiteral("官方下载"), C::blue(), QColor(Qt::white),
                             icon({QStringLiteral("M12 4v11"), QStringLiteral("M7.5 10.5L12 15l4.5-4.5"),
                                   QStringLiteral("M5 19.5h14")},
                                  QColor(Qt::white), 20, 2.4),
                             [self, app, release] {
                                 if (self) officialDownload(self, app, release);
                             });
    official->setObjectName(QStringLiteral("officialButton"));
    auto* fast =
        _bigBtn(QStringLiteral("高速下载"), QColor::fromRgba(kFastFill), QColor::fromRgba(kFastInk),
                icon({QStringLiteral("M13 2.5L5 13.5h6l-1 8 8-11h-6z")}, QColor::fromRgba(kFastInk), 20, 2.2),
                [self, app, release] {
                    if (self) fastDownload(self, app, release);
                });
    fast->setObjectName(QStringLiteral("fastButton"));
    row->addWidget(official, 1);
    row->addWidget(fast, 1);
    return w;
}

QWidget* DetailPage::_reportLink() {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(icon({QStringLiteral("M10 14.5a4 4 0 0 1 0-5.6l2.2-2.2a4 4 0 0 1 5.6 5.6l-1.3 1.3"),
                         QStringLiteral("M14 9.5a4 4 0 0 1 0 5.6l-2.2 2.2a4 4 0 0 1-5.6-5.6l1.3-1.3"),
                         QStringLiteral("M4 4l2.5 2.5M20 20l-2.5-2.5")},
                        &C::ink3, 15, 2.2));
    row->addWidget(ui::label(QStringLiteral("反馈失效链接"), 12.5, 700, &C::ink3, 1));
    QPointer<DetailPage> self(this);
    // Unlike the download buttons, the link asks for the record at the moment of the tap.
    auto* link = new TapText(content, [self] {
        if (self) reportBrokenLink(self, self->shown(), {});
    });
    link->setObjectName(QStringLiteral("reportLink"));
    auto* w = new QWidget;
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 6, 0, 0);
    lay->addStretch(1);
    lay->addWidget(link);
    return w;
}

QScrollArea* DetailPage::shotRow(const QStringList& shots, double height, int side) {
    auto* strip = bareScroll(Qt::Horizontal);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    // `side` is the space before the first and after the last shot. It belongs to the scrolled
    // content, so it moves along with the shots.
    row->setContentsMargins(side, 0, side, 0);
    row->setSpacing(12);
    QPointer<DetailPage> self(this);
    for (int i = 0; i < shots.size(); ++i) {
        auto* shot = new FitShot(shots.at(i), height);
        shot->setClipRadius(12);
        // The tap passes the whole list with the index of this shot, so the viewer opens on the
        // one that was tapped.
        auto* card =
            new Brutal({.child = shot, .radius = 14, .depth = 3, .border = 2, .onTap = [self, shots, i] {
                            if (self) self->_viewer(shots, i);
                        }});
        card->setObjectName(QStringLiteral("shotCard%1").arg(i));
        row->addWidget(card, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    strip->setWidget(inner);
    inner->setAutoFillBackground(false);
    // The filter is parented to the strip and goes with it, so no pointer to it is kept.
    new StripWheel(strip);
    return strip;
}

QWidget* DetailPage::buildNarrowShots(const QStringList& shots) {
    QScrollArea* strip = shotRow(shots, 226, kNarrowSide);
    strip->setObjectName(QStringLiteral("shotStripNarrow"));
    // The strip is 10 higher than its shots, which leaves room for what each card adds with its
    // border and depth.
    strip->setFixedHeight(236);
    return strip;
}

QWidget* DetailPage::buildWideShots(const QStringList& shots) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("shotStripWide"));
    box->setFixedHeight(226);
    // The side space of 42 matches the arrows: a circle of 38 placed 4 from the edge ends at 42,
    // so at either end of the strip the outermost shot is not covered.
    QScrollArea* strip = shotRow(shots, 216, 42);
    strip->setParent(box);
    // Only the wide strip is remembered, as it is the one with arrows to move it.
    _shotStrip = strip;
    QWidget* leftArrow = _shotArrow(false, -kShotStep);
    QWidget* rightArrow = _shotArrow(true, kShotStep);
    leftArrow->setParent(box);
    rightArrow->setParent(box);
    new OverStrip(box, strip, leftArrow, rightArrow);
    return box;
}

QWidget* DetailPage::_shotArrow(bool right, int distance) {
    QPointer<DetailPage> self(this);
    return new ShotArrow(right, [self, distance] {
        if (self) self->_moveShots(distance);
    });
}

void DetailPage::_moveShots(int distance) {
    if (!_shotStrip) return;
    QScrollBar* bar = _shotStrip->horizontalScrollBar();
    // The goal is kept within the bar's range, so the last step may be shorter: at 450 of 500, a
    // distance of 200 ends at 500.
    const int target = std::clamp(bar->value() + distance, 0, bar->maximum());
    _shotAnim.stop();
    const int ms = timescale::ms(kShotMs);
    if (ms <= 0) {
        bar->setValue(target);
        return;
    }
    // A tap during a slide goes on from where the strip is now, and its goal is measured from
    // there as well, not from the goal of the slide it stops.
    _shotAnim.setStartValue(bar->value());
    _shotAnim.setEndValue(target);
    _shotAnim.setDuration(ms);
    _shotAnim.start();
}

void DetailPage::_viewer(QStringList shots, int index) {
    showShots(this, std::move(shots), index);
}

void DetailPage::openLink(QString url, std::optional<QString> title) {
    openUrl(this, std::move(url), std::move(title));
}

QWidget* DetailPage::buildNotice(const QJsonObject& app, bool wide) {
    const std::optional<detail::Notice> notice = detail::usageNotice(app);
    // A null pointer tells the callers to leave the section's heading out too.
    if (!notice) return nullptr;
    QPointer<DetailPage> self(this);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Both layouts clean the notice and send its links through the leave-the-app sheet.
    auto* html = new HtmlView({.html = fmt::cleanContentHtml(notice->content),
                               .fontPx = wide ? 14.5 : 15,
                               .lineHeight = wide ? 1.7 : 1.75,
                               .onLink = [self](QString url) {
                                   if (self) self->openLink(std::move(url));
                               }});
    html->setObjectName(QStringLiteral("noticeHtml"));
    col->addWidget(html);
    if (!notice->url.isEmpty()) {
        const QString url = notice->url;
        if (!wide) {
            col->addSpacing(12);
            col->addWidget(new Rule(0, 1.5));
        }
        col->addSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* address = ui::label(url, 12.5, 500, C::blue(), 1);
        address->setObjectName(QStringLiteral("noticeAddress"));
        // In the narrow layout the address is underlined and opens the link itself. In the wide
        // one it is plain text, and the pill beside it is the way to open it.
        if (!wide) {
            QFont f = address->font();
            f.setUnderline(true);
            address->setFont(f);
            auto* tap = new TapText(address, [self, url] {
                if (self) self->openLink(url);
            });
            tap->setObjectName(QStringLiteral("noticeAddressLink"));
            row->addWidget(tap, 1);
        } else {
            row->addWidget(address, 1);
        }
        // Only the narrow pill passes a title: the notice's own button text, or the fixed wording
        // when that is empty. The wide pill passes none.
        const std::optional<QString> title =
            wide ? std::nullopt
                 : std::optional(notice->button.isEmpty() ? QStringLiteral("相关内容") : notice->button);
        auto* pill = new PillBtn({.label = QStringLiteral("跳转查看"),
                                  .color = C::blue(),
                                  .textColor = QColor(Qt::white),
                                  .onTap =
                                      [self, url, title] {
                                          if (self) self->openLink(url, title);
                                      },
                                  .height = wide ? 36.0 : 38.0});
        pill->setObjectName(QStringLiteral("noticeOpen"));
        row->addWidget(pill, 0, Qt::AlignVCenter);
        col->addLayout(row);
    }
    auto* card = new Brutal({.child = content, .padding = QMarginsF(16, 14, 16, 14)});
    card->setObjectName(QStringLiteral("noticeCard"));
    return card;
}

QWidget* DetailPage::buildIntro(const QJsonObject& app, bool wide) {
    QWidget* inner = nullptr;
    // A full record shows its HTML content. With no data at all the narrow page shows four
    // placeholder bars. Otherwise, for a mere card or on the wide page without data, the summary
    // or a waiting text stands in until the record comes.
    if (detail::isFull(app)) {
        QPointer<DetailPage> self(this);
        auto* html = new HtmlView({.html = fmt::cleanContentHtml(json::str(app, QStringLiteral("content"))),
                                   .fontPx = wide ? 14.5 : 15,
                                   .lineHeight = 1.75,
                                   .onLink = [self](QString url) {
                                       if (self) self->openLink(std::move(url));
                                   }});
        html->setObjectName(QStringLiteral("introHtml"));
        inner = html;
    } else if (!_data && !wide) {
        auto* bars = new QWidget;
        bars->setObjectName(QStringLiteral("introSkeleton"));
        auto* col = new QVBoxLayout(bars);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        for (int i = 0; i < 4; ++i) col->addWidget(new Skel({.height = 14, .radius = 12}));
        inner = bars;
    } else {
        auto* text = new FoldedText(
            {.text = detail::summaryOrWaiting(app), .px = 15, .color = &C::ink2, .lineHeight = 1.6});
        text->label()->setObjectName(QStringLiteral("introSummary"));
        inner = text;
    }
    auto* card = new Brutal({.child = inner, .padding = QMarginsF(16, 14, 16, 14)});
    card->setObjectName(QStringLiteral("introCard"));
    return card;
}

QWidget* DetailPage::buildNarrowRelated(const QJsonArray& related) {
    // Returning nothing leaves out the heading along with the list, as both are made here.
    if (related.isEmpty()) return nullptr;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("relatedNarrow"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new SecHead({.title = QStringLiteral("同类推荐"), .color = C::blue()}));
    auto* list = new QVBoxLayout;
    list->setContentsMargins(kNarrowSide, 0, kNarrowSide, 0);
    list->setSpacing(12);
    for (const QJsonValue& r : related) list->addWidget(new AppRow(r.toObject()));
    col->addLayout(list);
    return w;
}

QWidget* DetailPage::buildWideRelated(const QJsonArray& related) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("relatedWide"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The heading of the right column is already in place, so an empty list gets a card that says
    // so, where the narrow layout drops the whole section.
    if (related.isEmpty()) {
        auto* none = ui::label(QStringLiteral("暂时没有相似应用"), 14, 700, &C::ink3, 1);
        none->setObjectName(QStringLiteral("relatedEmpty"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(new Brutal({.child = none, .padding = QMarginsF(16, 22, 16, 22)}));
        return w;
    }
    // The limit keeps a long list from pushing the comments, which follow in the same column, far
    // down.
    for (int i = 0; i < related.size() && i < detail::kWideRelatedMax; ++i)
        col->addWidget(new AppRow(related.at(i).toObject()));
    return w;
}

// ---------------------------------------------------------------------- favourite

void DetailPage::refreshFavourite() {
    // Changes just the star in the bar and the statistics card, so scroll position, comments and
    // queued parts stay as they are.
    const QJsonObject app = shown();
    _bar->setFavourited(detail::isFavourited(app));
    // Before the first build there is no holder, and that build reads the new state anyway.
    if (!_statsHolder) return;
    QLayout* lay = _statsHolder->layout();
    // The old card is hidden now and deleted at a later turn. That matters when the call comes
    // from a tap on the card's own sync pill, whose handler is still running.
    clearLayout(lay, nullptr);
    lay->addWidget(_stats(app, detail::releaseRecord(app), detail::platforms(app)));
}

QCoro::Task<> DetailPage::_fav() {
    // Without data there is no state to turn round, and a second request during the first could
    // bring the answers back in the wrong order.
    if (!_data || _favBusy) co_return;
    QPointer<DetailPage> self(this);
    // Awaited apart.
    QCoro::Task<bool> login = requireLogin(this);
    const bool signedIn = co_await std::move(login);
    // All conditions are tested again because a login can take any length of time: the page may
    // have been closed, or an earlier tap may have started its request meanwhile.
    if (!self || !signedIn || !_data || _favBusy) co_return;
    const bool next = !detail::isFavourited(*_data);
    // The star changes before the request is sent. `next` stays at hand, so a failure can put the
    // opposite value back.
    _data->insert(QStringLiteral("favorited"), next);
    refreshFavourite();
    _favBusy = true;
    const QString path = QStringLiteral("/apps/%1/favorite").arg(_id);
    // Noted before the request, and true only when the backend has sent a record; a page that
    // still shows its opening card must not fill the cache with it.
    const bool cacheable = _gotRecord;
    QJsonObject record = *_data;
    try {
        QJsonValue answer;
        if (next) {
            // Awaited apart.
            QCoro::Task<QJsonValue> adding = Api::I().post(path, QJsonObject());
            answer = co_await std::move(adding);
        } else {
            // Awaited apart.
            QCoro::Task<QJsonValue> removing = Api::I().del(path);
            answer = co_await std::move(removing);
        }
        const QJsonObject a = answer.toObject();
        const QJsonValue fav = a.value(QLatin1String("favorited"));
        // The answer decides, not the wish in `next`; a missing value or one that is not a boolean
        // counts as not favourited.
        const bool favourited = fav.isBool() && fav.toBool();
        // A load may have replaced the record while the request ran. Merging the answer into the
        // newest one keeps its other fields from being overwritten by older values.
        if (self && _data) record = *_data;
        record.insert(QStringLiteral("favorited"), favourited);
        record.insert(QStringLiteral("favorites"), a.value(QLatin1String("favorites")));
        if (self && _data) *_data = record;
        // A card is not the record: the cache keeps the full record only.
        if (cacheable) {
            // Awaited apart.
            QCoro::Task<> saving = Api::I()._save(QStringLiteral("/apps/%1").arg(_id), record);
            co_await std::move(saving);
        }
        if (!self) co_return;
        _favBusy = false;
        refreshFavourite();
        toast(this, favourited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏"));
        if (favourited) CatTalk::talk(QStringLiteral("收藏好啦，在「我的收藏」里能找到它 ⭐"), {.zap = true});
    } catch (const std::exception& e) {
        if (!self) co_return;
        _favBusy = false;
        // Takes the early change back in whatever record is there now, so the star again shows the
        // state before the tap.
        if (_data) _data->insert(QStringLiteral("favorited"), !next);
        refreshFavourite();
        // An ApiError has a message of its own to show; for other exceptions only what() is left.
        const auto* api = dynamic_cast<const ApiError*>(&e);
        toast(this, api ? api->message : QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------- admin sync

QCoro::Task<> DetailPage::_syncGh() {
    if (_syncing) co_return;
    QPointer<DetailPage> self(this);
    // Set before the refresh, since the new card reads it for the pill's label and the pill
    // refuses taps while it is set.
    _syncing = true;
    refreshFavourite();
    try {
        // Awaited apart.
        QCoro::Task<QJsonValue> syncing =
            Api::I().post(QStringLiteral("/admin/apps/%1/sync").arg(_id), QJsonObject());
        const QJsonValue answer = co_await std::move(syncing);
        if (self)
            toast(this, QStringLiteral("已同步 ") + json::str(answer.toObject(), QStringLiteral("repo")));
        // Awaited apart.
        QCoro::Task<QJsonValue> fetching = Api::I().get(QStringLiteral("/apps/%1").arg(_id));
        const QJsonValue record = co_await std::move(fetching);
        // An answer that is no object leaves the page's record alone. A good one is taken over
        // directly, so the rebuild below shows the new release data without waiting for the watch.
        if (self && record.isObject()) {
            _data = QJsonObject(record.toObject());
            _gotRecord = true;
        }
    } catch (const ApiError& e) {
        if (self) toast(this, e.message);
    } catch (const std::exception& e) {
        if (self) toast(this, QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    // Reached after success and failure alike, so the pill can be used again. The whole page is
    // rebuilt because a new record can change the buttons and texts as well as the numbers.
    _syncing = false;
    rebuild();
}

// -------------------------------------------------------------------------- share

void DetailPage::share() {
    // Uses whatever the page shows at the moment, be it the full record, the opening card or the
    // fallback with an empty title.
    routes::openShare(this, detail::shareOf(shown(), _id, Api::I().site()));
}
