/*
 * Shows one notice at a time in a rounded bar and slides the next one in from below. _timer drives
 * tick(), which advances the index and starts the slide; slideStep() then rearms _slideTimer for
 * the moment the line is due to move again. The bar paints its outline and tag itself, while the
 * child NoticeText calls back into paintText() for the line, which is drawn from a cached picture.
 * _paintedOffset links the two sides: painting records it, and slideStep() compares against it to
 * skip needless repaints. A left tap opens a sheet with the full texts.
 */
#include "catalog/notice_bar.h"

#include "core/curves.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/card_parts.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/on_screen.h"
#include "ui/sheet.h"
#include "ui/style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBorder = 1.5;
constexpr double kTagPx = 11;
constexpr double kTextPx = 12.5;
const QString kTag = QStringLiteral("公告");
constexpr double kSheetPx = 14.5;
constexpr double kSheetLine = 1.6;

// The tag is sized from its text, with 7 pixels spare on each side and 2 above and below.
// textRect() and minimumSizeHint() build on its right edge, so a change here moves the notice line
// as well.
QRectF tagRect() {
    const QFontMetricsF fm(ui::font(kTagPx, 900));
    const double w = fm.horizontalAdvance(kTag) + 14;
    const double h = fm.height() + 4;
    return {8, (NoticeBar::kHeight - h) / 2, w, h};
}

// The red dot in the middle of a notice's first line box.
class NoticeDot : public QWidget {
public:
    explicit NoticeDot(double lineBox) {
        setObjectName(QStringLiteral("noticeDot"));
        // As tall as one line of the sheet's text: 14.5 * 1.6 = 23.2, rounded up to 24, which puts
        // the dot's top at 9.
        setFixedSize(6, int(std::ceil(lineBox)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(NoticeBar::kTagFill));
        p.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
    }
};

// One notice of the sheet: the dot, then the whole text.
QWidget* noticeRow(const QString& text) {
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // Aligned to the top so that the dot stays beside the first line when the text wraps.
    lay->addWidget(new NoticeDot(kSheetPx * kSheetLine), 0, Qt::AlignTop);
    auto* label = ui::label(text, kSheetPx, 400, &C::ink, 0, kSheetLine);
    label->setObjectName(QStringLiteral("noticeText"));
    lay->addWidget(label, 1);
    return row;
}

}  // namespace

// The line of text, opaque on the bar's paper, so that a slide repaints it alone and not
// the bar, its chevron and the page beneath.
class NoticeText : public QWidget {
public:
    explicit NoticeText(NoticeBar* bar) : QWidget(bar), _bar(bar) {
        // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the
        // whole rectangle before the text is drawn.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Presses pass through to the bar, which handles the tap for its whole surface.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), C::paper);
        p.setRenderHint(QPainter::Antialiasing);
        _bar->paintText(p, QRectF(rect()));
    }

private:
    NoticeBar* _bar;
};

NoticeBar::NoticeBar(QStringList notices, QWidget* parent) : QWidget(parent), _notices(std::move(notices)) {
    setObjectName(QStringLiteral("noticeBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _chevron = cardparts::glyph(QStringLiteral("chevronRight"), 16, &C::ink3);
    _chevron->setParent(this);
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setSingleShot(false);
    connect(&_timer, &QTimer::timeout, this, &NoticeBar::tick);
    _slideTimer.setSingleShot(true);
    _slideTimer.setTimerType(Qt::PreciseTimer);
    connect(&_slideTimer, &QTimer::timeout, this, &NoticeBar::slideStep);
    _text = new NoticeText(this);
}

void NoticeBar::setNotices(QStringList notices) {
    if (notices == _notices) return;
    _notices = std::move(notices);
    // An empty list ends the rotation as removing the bar would; a later list starts it
    // again where the index stands.
    if (_notices.isEmpty()) {
        _timer.stop();
        _slideTimer.stop();
        _sliding = false;
    } else if (isVisible() && !_timer.isActive()) {
        _timer.start(timescale::ms(kTurnMs));
    }
    update();
}

QString NoticeBar::shownText() const {
    if (_notices.isEmpty()) return {};
    return _notices.at(_index % _notices.size());
}

QSize NoticeBar::sizeHint() const {
    return {320, kHeight};
}

QSize NoticeBar::minimumSizeHint() const {
    return {int(tagRect().right() + 60), kHeight};
}

void NoticeBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_timer.isActive() && !_notices.isEmpty()) _timer.start(timescale::ms(kTurnMs));
}

void NoticeBar::tick() {
    // Nobody reads a turn out of view, in a minimised window or behind another one: the
    // bar keeps its notice and costs no repaints until it is watched again.
    if (_notices.size() < 2 || !ui::watched(this)) return;
    // The index may lie outside a list that has become shorter. At 4 with 3 notices, notice 1 is
    // shown (4 % 3) and the next is 2 (5 % 3), so the turn still goes on by one.
    _index = (_index + 1) % int(_notices.size());
    // At least 1, because progress is computed by dividing by it.
    _slideMs = std::max(1, timescale::ms(kSlideMs));
    // Makes lineDevicePx() measure the font afresh once per slide instead of at each step.
    _lineHeight = 0;
    _sliding = true;
    _slideClock.start();
    // Asked for explicitly, because slideStep() repaints only when the offset differs and the new
    // text must appear in any case.
    _text->update();
    slideStep();
    Q_EMIT turned(shownText());
}

int NoticeBar::slideOffset(double progress, double lineDevicePx) {
    static const QEasingCurve curve = Curves::easeOutCubic();
    const double eased = curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
    return int(std::lround((1.0 - eased) * lineDevicePx));
}

// The first moment the rounded distance drops under `offset`, found by halving: the ease
// only rises, and a few dozen steps are nothing beside a repaint.
double NoticeBar::progressAtStep(int offset, double lineDevicePx) {
    // A line already in place has no further step, so the answer is the slide's end, where
    // slideStep() finishes it.
    if (offset <= 0 || lineDevicePx <= 0) return 1.0;
    double below = 0.0, above = 1.0;
    for (int i = 0; i < 32; ++i) {
        const double mid = (below + above) / 2;
        (slideOffset(mid, lineDevicePx) < offset ? above : below) = mid;
    }
    // The upper bound is returned because there the line has moved already; at the lower one it
    // might still round to the old offset.
    return above;
}

double NoticeBar::lineDevicePx() const {
    if (_lineHeight <= 0) _lineHeight = QFontMetricsF(ui::font(kTextPx, 700)).height();
    // The screen's ratio is read on each call, not cached with the height, so it follows the
    // widget to another screen.
    return _lineHeight * _text->devicePixelRatioF();
}

void NoticeBar::slideStep() {
    if (!_sliding) return;
    const double progress = double(_slideClock.elapsed()) / _slideMs;
    // Cleared before the offset is read, so the last step gets offset 0 and paints the line at
    // rest before the return below ends the chain of timers.
    if (progress >= 1.0) _sliding = false;
    const int offset = slideOffset();
    if (offset != _paintedOffset) _text->update();
    if (!_sliding) return;
    const double due = progressAtStep(offset, lineDevicePx()) * _slideMs;
    // Rounded up so the timer does not aim before the step is due, and at least 1 ms. A step due
    // at 42 ms, seen at 30 ms, waits 12.
    _slideTimer.start(std::max(1, int(std::ceil(due - double(_slideClock.elapsed())))));
}

QRectF NoticeBar::textRect() const {
    const double left = tagRect().right() + 8;
    // The right side keeps 12 for the margin, 16 for the chevron and 4 between it and the text; a
    // very narrow bar gives width 0, not a negative one.
    return QRectF(left, kBorder, std::max(0.0, width() - left - 12 - 16 - 4), height() - 2 * kBorder);
}

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so half its width is taken off each side to keep the outline
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    p.setPen(QPen(C::line, kBorder));
    p.setBrush(C::paper);
    p.drawPath(ui::roundedPath(box, box.height() / 2));

    const QRectF tag = tagRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kTagFill));
    p.drawPath(ui::roundedPath(tag, tag.height() / 2));
    p.setPen(QColor::fromRgba(kTagInk));
    p.setFont(ui::font(kTagPx, 900));
    p.drawText(tag, Qt::AlignCenter, kTag);
}

int NoticeBar::slideOffset() const {
    if (!_sliding) return 0;
    return slideOffset(double(_slideClock.elapsed()) / _slideMs, lineDevicePx());
}

void NoticeBar::paintText(QPainter& p, const QRectF& area) const {
    // The incoming notice rises from one line below; the old one is gone at once.
    const double ratio = p.device()->devicePixelRatioF();
    const int offset = slideOffset();
    _paintedOffset = offset;
    // The offset is whole device pixels and the painter works in logical ones: 3 pixels at ratio
    // 1.5 become 2.
    const double dy = offset / ratio;
    const QColor ink = C::ink;
    // Joined rather than filled in, so a notice's own "%2" stays text.
    const QString key =
        QStringLiteral("%1|%2|%3|%4|").arg(area.width()).arg(area.height()).arg(ratio).arg(ink.rgba()) +
        shownText();
    if (key != _lineKey) {
        _lineKey = key;
        _line = QPixmap((area.size() * ratio).toSize());
        _line.setDevicePixelRatio(ratio);
        _line.fill(Qt::transparent);
        const QFont font = ui::font(kTextPx, 700);
        const QFontMetricsF fm(font);
        QPainter lp(&_line);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setFont(font);
        lp.setPen(ink);
        // simplified() turns line breaks and runs of spaces into single spaces, so a notice of
        // several lines fits on one.
        const QString text = fm.elidedText(shownText().simplified(), Qt::ElideRight, area.width());
        lp.drawText(QRectF(QPointF(), area.size()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.save();
    p.setClipRect(area);
    p.drawPixmap(area.topLeft() + QPointF(0, dy), _line);
    p.restore();
}

void NoticeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _chevron->move(width() - 12 - 16, (height() - 16) / 2);
    // Whole pixels inside the border, so the opaque line never covers the outline.
    const QRectF area = textRect();
    const int top = int(std::ceil(kBorder));
    // A QRect made from two points includes both, hence the - 1. At height 34 the line covers rows
    // 2 to 31, leaving two rows free at each end.
    _text->setGeometry(QRect(QPoint(int(std::ceil(area.left())), top),
                             QPoint(int(std::floor(area.right())) - 1, height() - top - 1)));
}

void NoticeBar::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NoticeBar::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs press and release of the left button, with the release still inside the bar;
    // dragging off it cancels.
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && !_notices.isEmpty()) _all();
}

QCoro::Task<> NoticeBar::_all() {
    // The sheet works on its own copy, so setNotices() can replace the bar's list while the sheet
    // is open.
    const QStringList notices = _notices;
    // Awaited apart.
    QCoro::Task<QVariant> shown = showSheet(this, [notices](QWidget*) {
        auto* root = new QWidget;
        root->setObjectName(QStringLiteral("noticeSheet"));
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* title = ui::label(QStringLiteral("Brivane公告"), 18, 900, &C::ink, 1);
        title->setObjectName(QStringLiteral("noticeSheetTitle"));
        column->addWidget(title);
        column->addSpacing(10);
        for (int i = 0; i < notices.size(); ++i) {
            if (i > 0) column->addSpacing(10);
            column->addWidget(noticeRow(notices.at(i)));
        }
        return root;
    });
    co_await std::move(shown);
}
