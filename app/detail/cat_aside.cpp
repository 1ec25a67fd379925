/*
 * Slides the corner cat's slot out of the page and back, depending on what it covers. Pointer
 * moves, focus changes and moves or resizes of the content end in update(), which chooses between
 * home and aside and animates `_shift`; place() turns that value into the slot's position. The
 * choice is measured against the cat's resting place, not where it is at the moment, so sliding
 * away does not remove its own reason.
 */
#include "detail/cat_aside.h"

#include "core/curves.h"
#include "core/time_scale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr int kSlideMs = 180;

}  // namespace

CatAside::CatAside(QWidget* page, QWidget* slot, QWidget* content, std::function<QRegion()> region)
    : QObject(page), _page(page), _slot(slot), _content(content), _region(std::move(region)) {
    _anim.setEasingCurve(Curves::easeOutCubic());
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _shift = v.toDouble();
        place();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Only focus inside the content counts; the top bar and the cat itself do not send the cat
        // away.
        _focusOn = now && _content->isAncestorOf(now) ? now : nullptr;
        update();
    });
    // The pointer is followed where the window gets it, so that moves over controls that do
    // not track the mouse count as well.
    qApp->installEventFilter(this);
    _content->installEventFilter(this);
}

void CatAside::setHome(QPoint home) {
    _home = home;
    place();
    update();
}

void CatAside::recheck() {
    update();
}

bool CatAside::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == _content) {
        if (type == QEvent::Resize || type == QEvent::Move) update();
        return false;
    }
    // This filter sees the events of the whole application, so the type is tested first, and then
    // only the native window of this page goes on.
    if ((type != QEvent::MouseMove && type != QEvent::Leave) || !watched->isWindowType()) return false;
    const QWidget* top = _page->window();
    if (!top || top->windowHandle() != watched) return false;
    if (type == QEvent::Leave) {
        _pointer.reset();
    } else {
        const auto* move = static_cast<QMouseEvent*>(event);
        _pointer = _page->mapFromGlobal(move->globalPosition().toPoint());
    }
    update();
    return false;
}

QRect CatAside::viewRect() const {
    const QWidget* view = _content->parentWidget();
    return view ? QRect(view->mapTo(_page, QPoint()), view->size()) : QRect();
}

QRegion CatAside::homeRegion() const {
    return _region().translated(_home);
}

bool CatAside::beneath(const QWidget* control) const {
    const QRect shown = QRect(control->mapTo(_page, QPoint()), control->size()) & viewRect();
    return !shown.isEmpty() && homeRegion().intersects(shown);
}

QWidget* CatAside::controlAt(QPoint pagePos) const {
    if (!viewRect().contains(pagePos)) return nullptr;
    // Over the cat the control is the one it covers; over anything else of the page's own
    // (its top bar) there is none.
    QWidget* top = _page->childAt(pagePos);
    if (!top) return nullptr;
    QWidget* at = top;
    if (top == _slot || _slot->isAncestorOf(top))
        at = _content->childAt(_content->mapFrom(_page, pagePos));
    else if (!_content->isAncestorOf(top))
        return nullptr;
    // Climbs from the deepest child, which may be a plain label, to the nearest enabled ancestor
    // that takes Tab focus; that is what counts as a control.
    for (; at && at != _content; at = at->parentWidget())
        if (at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)) return at;
    return nullptr;
}

void CatAside::update() {
    bool aside = false;
    if (_page->isVisible() && _slot->isVisibleTo(_page)) {
        if (_pointer) {
            const QWidget* control = controlAt(*_pointer);
            aside = control && beneath(control);
        }
        if (!aside && _focusOn && _focusOn->hasFocus()) aside = beneath(_focusOn);
    }
    // Without a change a running slide goes on undisturbed. With one, the new slide starts from
    // the present `_shift`, so turning back half way does not jump.
    if (aside == _aside) return;
    _aside = aside;
    const double target = aside ? 1 : 0;
    _anim.stop();
    const int ms = timescale::ms(kSlideMs);
    if (ms == 0) {
        _shift = target;
        place();
        return;
    }
    _anim.setDuration(ms);
    _anim.setStartValue(_shift);
    _anim.setEndValue(target);
    _anim.start();
}

void CatAside::place() {
    // Aside, the slot's top is at the page's bottom edge: all of the cat is out of the page.
    const int drop = std::max(0, _page->height() - _home.y());
    // In a page 800 high with the home at y 640 the drop is 160, so a shift of 0.5 puts the slot
    // at y 720 and 1 puts it at 800.
    _slot->move(_home.x(), _home.y() + int(std::lround(_shift * drop)));
}
