/*
 * Paints the download progress bar, builds rows of task buttons and opens finished files. The bar
 * holds either a value, drawn as the filled part of its track, or none, in which case an endless
 * animation feeds a phase to the painter and a segment runs across. Setting a value, showing and
 * hiding the bar decide whether that animation runs. The button row compares a text signature of
 * the requested buttons with the last one, so repeated refreshes leave existing widgets in place.
 */
#include "downloads/download_parts.h"

#include "core/theme.h"
#include "core/time_scale.h"
#include "downloads/download_center.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/style.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The share of the track that the moving segment covers.
constexpr double kSegment = 0.32;
constexpr double kBorder = 1.5;
constexpr QRgb kMainFill = C::kBlue;
constexpr QRgb kWarningText = C::kCoral;

}  // namespace

DownloadBar::DownloadBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _loop.setStartValue(0.0);
    _loop.setEndValue(1.0);
    _loop.setLoopCount(-1);
    connect(&_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _phase = v.toDouble();
        update();
    });
}

void DownloadBar::setValue(std::optional<double> value) {
    // Clamped before the comparison, so 1.2 after 1.0 counts as unchanged and causes no repaint.
    if (value) value = std::clamp(*value, 0.0, 1.0);
    if (value == _value) return;
    _value = value;
    animate();
    update();
}

void DownloadBar::animate() {
    // Instant animations (tests) leave the segment standing.
    const int ms = timescale::ms(kLoopMs);
    if (_value || !isVisible() || ms <= 0) {
        _loop.stop();
        return;
    }
    // A running loop is left alone; restarting it would throw the segment back to the left edge.
    if (_loop.state() == QAbstractAnimation::Running) return;
    _loop.setDuration(ms);
    _loop.start();
}

// setValue cannot start the loop on a hidden bar, so a bar without a value starts moving here.
void DownloadBar::showEvent(QShowEvent*) {
    animate();
}

void DownloadBar::hideEvent(QHideEvent*) {
    _loop.stop();
}

void DownloadBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width to keep the stroke inside the widget: at 200 by 10 the track is
    // 198.5 by 8.5.
    const QRectF track = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    const double r = track.height() / 2;
    p.setPen(QPen(C::line, kBorder));
    p.setBrush(C::bg);
    p.drawPath(ui::roundedPath(track, r));

    QRectF fill;
    if (_value) {
        if (*_value <= 0) return;
        // At least as wide as the track is high, so a small value still shows a round end: 1% of
        // 198.5 is about 2, but 8.5 is drawn.
        fill = QRectF(track.left(), track.top(), std::max(track.height(), track.width() * *_value),
                      track.height());
    } else {
        // The segment runs in from beyond the left edge and out beyond the right one.
        const double w = track.width() * kSegment;
        // With a track 100 wide starting at 0, w is 32 and x goes from -32 at phase 0 through 34
        // at 0.5 to 100 at 1.
        const double x = track.left() - w + (track.width() + w) * _phase;
        fill = QRectF(x, track.top(), w, track.height()).intersected(track);
        if (fill.width() <= 0) return;
    }
    p.setClipPath(ui::roundedPath(track, r));
    p.setPen(Qt::NoPen);
    p.setBrush(C::blue());
    p.drawPath(ui::roundedPath(fill, r));
}

ButtonRow::ButtonRow(double height, QString pillName, QString iconName, QWidget* parent)
    : QWidget(parent), _height(height), _pillName(std::move(pillName)), _iconName(std::move(iconName)) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(8);
}

void ButtonRow::setButtons(QList<RowButton> buttons) {
    // The signature covers label, look and icon, such as "Open|1" for a main pill. Handlers and
    // tips are not in it, so when it is unchanged the buttons keep those they were built with.
    QStringList shown;
    for (const RowButton& b : buttons)
        shown << b.label + QLatin1Char('|') + QString::number(int(b.look)) + b.icon.join(' ');
    if (shown == _shown) return;
    _shown = shown;
    ui::clearLayout(_row);
    for (RowButton& b : buttons) {
        QWidget* w = nullptr;
        if (!b.icon.isEmpty()) {
            const int side = qRound(_height / 2);
            auto* icon = new LineIcon(b.icon, {}, &C::ink, side, 2);
            icon->setFixedSize(side, side);
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = new IconBtn({.icon = icon, .onTap = std::move(b.onTap), .size = _height});
            w->setObjectName(_iconName);
            _row->addWidget(w, 0);
        } else {
            PillBtnArgs args{.label = b.label, .onTap = std::move(b.onTap), .height = _height};
            if (b.look == RowButton::Look::Main) {
                args.color = ColorRef::rgba(kMainFill);
                args.textColor = C::fgOn(QColor::fromRgba(kMainFill));
            } else if (b.look == RowButton::Look::Warning) {
                args.textColor = ColorRef::rgba(kWarningText);
            }
            w = new PillBtn(std::move(args));
            w->setObjectName(_pillName);
            _row->addWidget(w, 1);
        }
        if (!b.tip.isEmpty()) w->setToolTip(b.tip);
        // Shown now, not at the layout's next turn, so the row never stands empty.
        w->show();
    }
}

void openTaskFile(QWidget* context, const DownloadTaskPtr& task) {
    // The returned text is the failure message; an empty one means there is nothing to report.
    if (const QString text = DownloadCenter::I().open(task); !text.isEmpty()) toast(context, text);
}
