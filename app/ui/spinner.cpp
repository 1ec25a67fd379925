/*
 * Paints a ring with a turning arc and stops the clock behind it while the spinner is out of
 * sight. Each tick of the looping animation reaches turned(), which either repaints or pauses the
 * animation and puts event filters on the spinner and its ancestors. An event seen by those
 * filters queues one recheck(), which takes them off and resumes once the spinner is on screen
 * again.
 */
#include "ui/spinner.h"

#include "core/theme.h"
#include "ui/on_screen.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, &Spinner::turned);
}

void Spinner::showEvent(QShowEvent*) {
    _turn.start();
}

// A hidden spinner costs no repaints.
void Spinner::hideEvent(QHideEvent*) {
    _turn.stop();
    watchForView(false);
}

// One scrolled out of view or in a minimised window costs none either.
void Spinner::turned() {
    if (ui::onScreen(this)) {
        update();
        return;
    }
    _turn.pause();
    watchForView(true);
}

void Spinner::recheck() {
    _recheckQueued = false;
    // A hide or show since the queueing leaves the animation stopped or running, and only a paused
    // one may be resumed.
    if (_turn.state() != QAbstractAnimation::Paused || !ui::onScreen(this)) return;
    watchForView(false);
    _turn.resume();
}

void Spinner::watchForView(bool watch) {
    // Old filters come off first, so a changed parent chain is not watched twice; widgets deleted
    // meanwhile read as null.
    for (const QPointer<QWidget>& w : std::as_const(_watched))
        if (w) w->removeEventFilter(this);
    _watched.clear();
    if (!watch) return;
    for (QWidget* w = this; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
    }
}

bool Spinner::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            // New surroundings to watch.
            if (watched == this) watchForView(true);
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            // Once the move settles, in case many come at once.
            if (!_recheckQueued) {
                _recheckQueued = true;
                QTimer::singleShot(0, this, &Spinner::recheck);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, hence the inset by half the pen: size 24 gives a pen of 3
    // and an inset of 1.5.
    const double pen = std::max(2.0, _size / 8.0);
    const QRectF arc = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(C::blueSoft, pen));
    p.drawEllipse(arc);
    p.setPen(QPen(C::blue(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. A turn of 0 starts
    // the arc at twelve, 90 at three, and the negative span runs it clockwise.
    p.drawArc(arc, int((90 - _turn.currentValue().toDouble()) * 16), -100 * 16);
}
