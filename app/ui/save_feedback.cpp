/*
 * Shows a short-lived card that reports how a save went. saveFeedback takes down the previous
 * card, finds an overlay to live in, builds a new card and starts its removal timer. gFeedback
 * points to the card on screen, which is how a timer tells whether its own card is still the
 * current one. The card places a smaller body inside itself on each resize and moves it clear of
 * the title of the sheet the save came from.
 */
#include "ui/save_feedback.h"

#include "core/theme.h"
#include "core/time_scale.h"
#include "ui/elided_label.h"
#include "ui/overlay_host.h"
#include "ui/sheet.h"
#include "ui/ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFeedbackMs = 2000;
constexpr double kFeedbackAlignY = -0.65;
constexpr int kFeedbackSide = 24;
constexpr QRgb kOkColor = C::kTeal;
constexpr QRgb kFailColor = C::kCoral;
constexpr int kFeedbackIcon = 22;
// The top of an open sheet that holds its title, kept readable under a confirmation.
constexpr int kSheetTitleBand = 72;
constexpr int kSheetGap = 8;

// A QPointer, so it turns null by itself if the card is destroyed elsewhere.
QPointer<QWidget> gFeedback;

// A check in a filled circle, or an error outline.
class StatusGlyph : public QWidget {
public:
    explicit StatusGlyph(bool failed) : _failed(failed) { setFixedSize(kFeedbackIcon, kFeedbackIcon); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = width() / 24.0;
        p.scale(s, s);
        if (!_failed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kOkColor));
            p.drawEllipse(QRectF(2, 2, 20, 20));
            QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.3), QPointF(16.6, 9.2)}));
            return;
        }
        const QColor c = QColor::fromRgba(kFailColor);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 16.4), 1.25, 1.25);
    }

private:
    bool _failed;
};

class FeedbackCard : public QWidget {
public:
    FeedbackCard(QString text, bool failed, QWidget* sheetPanel) : _sheet(sheetPanel) {
        setObjectName(QStringLiteral("saveFeedback"));
        // The card can cover far more than its body, so clicks must pass through to what lies
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(8);
        lay->addWidget(new StatusGlyph(failed), 0, Qt::AlignVCenter);
        _label = new ElidedLabel(std::move(text));
        _label->setMaxLines(3);
        _label->setFontPx(14, 900);
        _label->setColor(&C::ink);
        lay->addWidget(_label, 1, Qt::AlignVCenter);
        _body = new Brutal(
            {.child = row, .radius = 18, .depth = 3, .border = 2, .padding = QMarginsF(16, 12, 16, 12)},
            this);
        _body->setObjectName(QStringLiteral("saveFeedbackBody"));
    }

    QString text() const { return _label->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int maxW = std::max(40, width() - 2 * kFeedbackSide);
        // The preferred width, up to the side gaps: a card 360 wide allows 360 - 48 = 312.
        const int w = std::min(_body->sizeHint().width(), maxW);
        int h = _body->hasHeightForWidth() ? _body->heightForWidth(w) : -1;
        if (h < 0) h = _body->sizeHint().height();
        // An alignment of 0 would centre the body; -0.65 keeps 0.35 of the centred offset. With
        // height 800 and h 50 that is 375 * 0.35, rounded to 131.
        int y = int(std::lround((height() - h) / 2.0 * (1 + kFeedbackAlignY)));
        if (_sheet && _sheet->isVisible()) {
            // Over a sheet's title the card goes above the sheet, or else just below the title.
            const QRect panel(mapFromGlobal(_sheet->mapToGlobal(QPoint(0, 0))), _sheet->size());
            const QRect title(panel.left(), panel.top(), panel.width(), kSheetTitleBand);
            // With the panel's top at 160 and h 50, a y of 131 reaches into the title, and 160 - 8
            // - 50 = 102 leaves room above. A top at 60 would leave only 2, so the body goes to 60
            // + 72 + 8 = 140.
            if (QRect(0, y, width(), h).intersects(title)) {
                const int above = panel.top() - kSheetGap - h;
                y = above >= kSheetGap ? above : title.bottom() + 1 + kSheetGap;
            }
        }
        _body->setGeometry((width() - w) / 2, y, w, h);
    }

private:
    // The sheet may close while the card is still up; the null pointer then skips the title check.
    QPointer<QWidget> _sheet;
    ElidedLabel* _label = nullptr;
    Brutal* _body = nullptr;
};

}  // namespace

QWidget* currentFeedbackCard() {
    return gFeedback;
}

void saveFeedback(QWidget* context, QString text, bool failed) {
    // The old card goes before a host is looked up, so it disappears even if no new one can be
    // shown.
    if (gFeedback) {
        gFeedback->hide();
        gFeedback->deleteLater();
        gFeedback = nullptr;
    }
    QWidget* host = overlayHost(context);
    if (!host) host = overlayHost(QApplication::activeWindow());
    if (!host) return;
    SheetPage* sheet = sheetOf(context);
    auto* card = new FeedbackCard(std::move(text), failed, sheet ? sheet->panel() : nullptr);
    attachOverlay(host, card, true);
    gFeedback = card;
    QPointer<QWidget> mine(card);
    // With the card as its context the timer ends with it. A replaced card can still be waiting
    // for deleteLater when its timer fires, hence the check against gFeedback.
    QTimer::singleShot(timescale::ms(kFeedbackMs), card, [mine] {
        // A newer card is never removed by an older card's timer.
        if (!mine || gFeedback != mine) return;
        mine->hide();
        mine->deleteLater();
        gFeedback = nullptr;
    });
}
