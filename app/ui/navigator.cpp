/*
 * Keeps a stack of pages inside one widget and animates them in and out. A push or pop becomes an
 * entry in _entries, ordered bottom to top, whose value runs between 0 (out) and 1 (entered);
 * refresh() turns these values into frames, and places, hides or draws the pages accordingly. A
 * popped or replaced entry is marked leaving and stays in the vector until its page is gone, so
 * "live" lookups skip it while drawing still counts it. dropEntry() is where a single entry is
 * erased, and it frees it: no Entry pointer may be used afterwards. The coroutines wait on a
 * RouteCompletion, which is completed when the route starts to leave, not when its animation ends.
 */
#include "ui/navigator.h"

#include "core/curves.h"
#include "core/memory_trim.h"
#include "core/time_scale.h"
#include "ui/kept_source.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace {

// Null on either side gives false. The equality test is needed because isAncestorOf() does not
// count a widget as its own ancestor.
bool within(const QWidget* root, const QWidget* w) {
    return root && w && (w == root || root->isAncestorOf(w));
}

// Dynamic property set by addOverlay() and read by layoutAll() to tell which overlays follow the
// page area.
constexpr const char* kOverlayFillProperty = "bvOverlayFill";

const QEasingCurve& slideCurve() {
    static const QEasingCurve curve = Curves::fastEaseInToSlowEaseOut();
    return curve;
}

double slideProgress(double v, bool reverse) {
    return reverse ? Curves::flipped(slideCurve(), v) : slideCurve().valueForProgress(v);
}

// The covered page's parallax uses the iOS route's own pair of curves.
double parallaxProgress(double v, bool reverse) {
    static const QEasingCurve forward = Curves::linearToEaseOut();
    static const QEasingCurve backward = Curves::easeInToLinear();
    return (reverse ? backward : forward).valueForProgress(v);
}

// Renders a page scaled about its centre, clipped to rounded corners and veiled.
class PageEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // `shift`: where the page is drawn from where it stands.
    void setFrame(const PageFrame& frame, QPoint shift) {
        _frame = frame;
        if (shift != _shift) {
            // Set before updateBoundingRect(), so that boundingRectFor() already answers with the
            // new shift.
            _shift = shift;
            updateBoundingRect();
        }
        update();
    }

    // Covers both the place where the page stands and the place where it is drawn. With a 900 wide
    // page and a shift of -300 the rectangle runs from -300 to 900, so neither the old nor the new
    // area is left unpainted.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(rect.translated(_shift)); }

protected:
    void draw(QPainter* painter) override {
        if (_frame.plain()) {
            drawSource(painter);
            return;
        }
        const QPixmap& pixmap = _kept.get(
            [this](QPoint* at) { return sourcePixmap(Qt::LogicalCoordinates, at, QGraphicsEffect::NoPad); });
        if (pixmap.isNull()) return;
        const QPoint origin = _kept.at();
        const qreal dpr = pixmap.devicePixelRatio();
        // The pixmap is sized in device pixels, the painter works in logical ones: 1800 pixels at
        // a ratio of 2 make a box 900 wide.
        const QRectF box(origin, QSizeF(pixmap.size()) / dpr);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplied, not set, so an opacity the painter already carries is kept.
        painter->setOpacity(painter->opacity() * _frame.opacity);
        // Transforms apply to the drawing in reverse order: the centre goes to the origin, the
        // page is scaled there and put back, and the shift comes last. The shift is therefore not
        // scaled with the page.
        painter->translate(_shift);
        const QPointF centre = box.center();
        painter->translate(centre);
        painter->scale(_frame.scale, _frame.scale);
        painter->translate(-centre);

        QPainterPath outline;
        if (_frame.radius > 0.0) {
            // A texture fill gives anti-aliased corners; clip paths would not.
            outline.addRoundedRect(box, _frame.radius, _frame.radius);
            // The cache key changes with the pixmap's content, so an animation over an unchanged
            // page converts it to an image once and not for every frame.
            if (pixmap.cacheKey() != _imageKey) {
                _image = pixmap.toImage();
                // With a ratio of 1 the brush transform below is the one place that accounts for
                // the screen's ratio.
                _image.setDevicePixelRatio(1.0);
                _imageKey = pixmap.cacheKey();
            }
            QBrush brush(_image);
            // The scale acts on the texture first and the translation after it, so texel (0, 0)
            // lands on the box's corner. At a ratio of 2 each texel covers half a logical unit.
            brush.setTransform(QTransform::fromTranslate(box.x(), box.y()).scale(1.0 / dpr, 1.0 / dpr));
            painter->fillPath(outline, brush);
        } else {
            outline.addRect(box);
            painter->drawPixmap(box, pixmap, QRectF(pixmap.rect()));
        }
        // Fills the same outline as the page, so the veil has the same corners. A veil of 0.14
        // gives a black of alpha 36.
        if (_frame.veil > 0.0)
            painter->fillPath(outline, QColor(0, 0, 0, qRound(255 * std::min(1.0, _frame.veil))));
        painter->restore();
    }

private:
    PageFrame _frame;
    QPoint _shift;
    // The page stays still under the route that covers it: it is drawn again only when
    // something on it repaints.
    KeptSource _kept;
    // The source as an image, converted again only when the page repainted.
    QImage _image;
    qint64 _imageKey = 0;
};

// The dim layer under a modal route; a tap on it asks the navigator to close the route.
class Barrier : public QWidget {
public:
    Barrier(Navigator* navigator, QColor color, bool dismissible)
        : QWidget(navigator), _navigator(navigator), _color(color), _dismissible(dismissible) {}

    void setProgress(double progress) {
        // refresh() calls this on every animation step of any entry; an unchanged progress must
        // not cause a repaint.
        if (progress == _progress) return;
        _progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A fully transparent barrier paints nothing but still receives taps.
        if (_color.alpha() == 0 || _progress <= 0.0) return;
        static const QEasingCurve curve = Curves::ease();
        QColor c = _color;
        c.setAlphaF(_color.alphaF() * curve.valueForProgress(std::clamp(_progress, 0.0, 1.0)));
        QPainter(this).fillRect(rect(), c);
    }
    // Accepting the press keeps it from travelling up to the navigator, which has its own handlers
    // for clicks on the barrier, and makes the release arrive here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A release outside the barrier does not close the route. The returned task is dropped on
        // purpose of no one waiting: the coroutine runs on by itself if a guard suspends it.
        if (_dismissible && rect().contains(event->position().toPoint()) && _navigator)
            _navigator->maybePop();
    }

private:
    QPointer<Navigator> _navigator;
    QColor _color;
    bool _dismissible;
    double _progress = 0.0;
};

// Keeps an overlay the size of the widget it sits on.
class FillFollower : public QObject {
public:
    // Owned by the overlay, so the follower and its event filter go when the overlay is deleted,
    // even if the host lives on.
    FillFollower(QWidget* host, QWidget* entry) : QObject(entry), _entry(entry) {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && _entry)
            _entry->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is only observed; the host must still handle its own resize.
        return false;
    }

private:
    QPointer<QWidget> _entry;
};

}  // namespace

// Offsets add up, opacity and scale multiply, and the larger radius wins. Veils combine like two
// stacked layers: 0.5 over 0.5 gives 0.75, and values within 0 to 1 stay within it.
PageFrame PageFrame::combined(const PageFrame& other) const {
    PageFrame f;
    f.offset = offset + other.offset;
    f.opacity = opacity * other.opacity;
    f.scale = scale * other.scale;
    f.radius = std::max(radius, other.radius);
    f.veil = 1.0 - (1.0 - veil) * (1.0 - other.veil);
    return f;
}

// The entering page starts one full width to the right and has only an offset, so its frame is
// plain and the widget itself is moved. The covered page also scales and darkens and so goes
// through PageEffect. At full cover the scale is 0.965, the radius 18 and the veil 0.14, and a
// parallax progress of 1 moves a 900 wide page 300 to the left.
Transition slide() {
    Transition t;
    t.forwardMs = 500;
    t.reverseMs = 500;
    t.style = QStringLiteral("slide");
    t.enter = [](double v, bool reverse) {
        PageFrame f;
        f.offset.setX(1.0 - slideProgress(v, reverse));
        return f;
    };
    t.cover = [](double v, bool reverse) {
        static const QEasingCurve easeOutCubic = Curves::easeOutCubic();
        const double e = easeOutCubic.valueForProgress(std::clamp(v, 0.0, 1.0));
        PageFrame f;
        f.offset.setX(-parallaxProgress(v, reverse) / 3.0);
        f.scale = 1.0 - 0.035 * e;
        // Corners are clipped only once the effect is visible at all.
        f.radius = e > 0.001 ? 18.0 * e : 0.0;
        f.veil = 0.14 * e;
        return f;
    };
    return t;
}

// A negative `reverseMs` takes over `forwardMs`. The style stays empty, so a page below does not
// react to a fading one.
Transition fadeTransition(int forwardMs, int reverseMs) {
    Transition t;
    t.forwardMs = forwardMs;
    t.reverseMs = reverseMs < 0 ? forwardMs : reverseMs;
    t.enter = [](double v, bool) {
        PageFrame f;
        f.opacity = std::clamp(v, 0.0, 1.0);
        return f;
    };
    return t;
}

// Zero durations make animateTo() finish within the call, and without `enter` the page gets the
// default frame.
Transition noTransition() {
    Transition t;
    t.forwardMs = 0;
    t.reverseMs = 0;
    return t;
}

// The first call wins. startPop() completes with the caller's result and dropEntry() later
// completes again with an invalid value, which must not replace it. The state is set before the
// signal, so whoever it wakes can already read the result.
void RouteCompletion::complete(const QVariant& result) {
    if (_done) return;
    _done = true;
    _result = result;
    Q_EMIT done(result);
}

// One route of the stack. The widget and object members are QPointers because pages, barriers,
// animations and completions can each be gone before the entry is.
struct Navigator::Entry {
    QPointer<QWidget> page;
    // Compared with the sender of `destroyed`, when the pointer above may already be null.
    const QObject* pageObject = nullptr;
    Transition transition;
    QPointer<Barrier> barrier;
    QPointer<QVariantAnimation> animation;
    // Lives in the frame of the push() or pushReplacement() coroutine, not in the entry.
    QPointer<RouteCompletion> completion;
    // The page this one takes the place of, until this one has entered. Held as a page and not as
    // an Entry, since that entry may be dropped first.
    QPointer<QWidget> replacing;
    // Where the keyboard focus was when a page covered this one; given back on return.
    QPointer<QWidget> focusBefore;
    // Cut before the navigator lets a page go itself, so onPageDestroyed() hears only of pages
    // deleted by others.
    QMetaObject::Connection destroyedConnection;
    // Progress of the transition: 0 is out, 1 fully entered. It also places the barrier's dimming.
    double value = 0.0;
    bool reverse = false;
    // Popped or replaced: no longer part of the stack, still on screen while it leaves.
    bool leaving = false;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent) {}

Navigator::~Navigator() {
    // The header may outlive this body by a moment (as a child being deleted): it must not
    // call back into a navigator that is going.
    if (_header) disconnect(_header, &QObject::destroyed, this, nullptr);
    // Done while the pages still exist, as the base class deletes the children later; their
    // `destroyed` must not reach entries that are already freed. Pushes still waiting complete
    // with an invalid value.
    for (auto& entry : _entries) {
        QObject::disconnect(entry->destroyedConnection);
        if (entry->animation) entry->animation->stop();
        if (entry->completion) entry->completion->complete(QVariant());
    }
    _entries.clear();
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* widget) {
    Navigator* found = nullptr;
    // The search goes on from the parent, because of() starts at the widget itself and would find
    // the same navigator again.
    for (Navigator* n = of(widget); n; n = of(n->parentWidget())) found = n;
    return found;
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, Transition transition) {
    RouteCompletion completion;
    insertRoute(page, std::move(transition), &completion);
    // A refused page, or one already removed, has completed by now. Waiting for a signal that was
    // already sent would suspend this coroutine for good.
    if (completion.isDone()) co_return completion.result();
    const QVariant result = co_await qCoro(&completion, &RouteCompletion::done);
    co_return result;
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget* page, Transition transition, QVariant result) {
    RouteCompletion completion;
    // Checked before the old page is touched: insertRoute() would refuse such a page, and the old
    // one would be left marked as leaving.
    if (!page || contains(page)) co_return QVariant();
    Entry* old = liveTop();
    if (old) {
        // Marked first, so that the new page counts as the only change at the top: with two live
        // pages the depth is two again after the insertion.
        old->leaving = true;
        if (old->completion) old->completion->complete(result);
    }
    insertRoute(page, std::move(transition), &completion, old ? old->page.data() : nullptr);
    if (completion.isDone()) co_return completion.result();
    const QVariant answer = co_await qCoro(&completion, &RouteCompletion::done);
    co_return answer;
}

// Refuses a null page and one that is still in the vector, including a page on its way out, and
// completes the push at once with an invalid value. Otherwise the page is reparented, stacked,
// shown at progress 0 and then animated.
Navigator::Entry* Navigator::insertRoute(QWidget* page, Transition transition, RouteCompletion* completion,
                                         QWidget* replacing) {
    if (!page || contains(page)) {
        completion->complete(QVariant());
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    Entry* e = entry.get();
    e->page = page;
    e->pageObject = page;
    e->transition = std::move(transition);
    e->completion = completion;
    e->replacing = replacing;
    page->setParent(this);
    page->setGeometry(pageArea());
    e->destroyedConnection = connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
    // A transparent barrier is created too when it is dismissible, since it has to catch the taps.
    if (e->transition.barrier.alpha() > 0 || e->transition.barrierDismissible) {
        e->barrier = new Barrier(this, e->transition.barrier, e->transition.barrierDismissible);
        e->barrier->setGeometry(pageArea());
        e->barrier->show();
    }
    // Must come before push_back(), after which liveTop() would be the new entry, and before the
    // new page takes the focus.
    Entry* below = liveTop();
    if (below && below->page) {
        QWidget* focused = QApplication::focusWidget();
        below->focusBefore = within(below->page, focused) ? focused : nullptr;
    }
    _entries.push_back(std::move(entry));
    restack();
    refresh();
    // A new page takes the keyboard focus, as the top of a stack should.
    if (isVisible()) page->setFocus(Qt::OtherFocusReason);
    animateTo(e, 1.0);
    Q_EMIT stackChanged();
    return e;
}

// Leaving pages do not count. With A, B and C, two quick calls close C and B even while C is still
// moving, and a third returns false.
bool Navigator::pop(QVariant result) {
    if (liveCount() < 2) return false;
    startPop(liveTop(), std::move(result));
    return true;
}

QCoro::Task<bool> Navigator::maybePop(QVariant result) {
    // The guard may take any time to answer, and the navigator or the page may be deleted
    // meanwhile; both are checked again after the wait. A page without a guard is popped without
    // suspending.
    QPointer self(this);
    Entry* top = liveTop();
    if (!top || liveCount() < 2) co_return false;
    QPointer<QWidget> page = top->page;
    if (auto* guard = dynamic_cast<PopGuard*>(page.data())) {
        const bool allowed = co_await guard->allowPop();
        if (!self) co_return true;
        // The stack changed meanwhile: this request no longer applies.
        Entry* now = liveTop();
        if (!page || !now || now->page != page || !allowed) co_return true;
    }
    pop(std::move(result));
    co_return true;
}

void Navigator::popToFirst() {
    std::vector<Entry*> live;
    for (auto& entry : _entries)
        if (!entry->leaving) live.push_back(entry.get());
    if (live.size() < 2) return;
    // The pages between are dropped without animation; with A, B, C and D, B and C vanish and D
    // leaves directly over A. The pointers were collected first because dropEntry() erases from
    // _entries.
    for (size_t i = 1; i + 1 < live.size(); ++i) dropEntry(live[i], QVariant());
    startPop(live.back(), QVariant());
}

// A page already leaving gives false. The sole remaining page is dropped at once, so unlike pop()
// this can empty the stack.
bool Navigator::remove(QWidget* page, QVariant result) {
    const int index = indexOf(page);
    if (index < 0 || _entries[index]->leaving) return false;
    Entry* entry = _entries[index].get();
    if (entry == liveTop() && liveCount() >= 2)
        startPop(entry, std::move(result));
    else
        dropEntry(entry, std::move(result));
    return true;
}

bool Navigator::canPop() const {
    return liveCount() >= 2;
}

int Navigator::depth() const {
    return liveCount();
}

QWidget* Navigator::top() const {
    Entry* e = liveTop();
    return e ? e->page.data() : nullptr;
}

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> list;
    for (const auto& entry : _entries)
        if (!entry->leaving && entry->page) list.append(entry->page);
    return list;
}

// Also true for a page that is still leaving, which pages() no longer lists.
bool Navigator::contains(const QWidget* page) const {
    return indexOf(page) >= 0;
}

PageFrame Navigator::frameOf(const QWidget* page) const {
    const int index = indexOf(page);
    return index < 0 ? PageFrame() : computeFrame(index);
}

bool Navigator::isAnimating() const {
    return std::any_of(_entries.begin(), _entries.end(), [](const auto& e) {
        return e->animation && e->animation->state() == QAbstractAnimation::Running;
    });
}

void Navigator::addOverlay(QWidget* entry, OverlayFit fit) {
    if (!entry) return;
    entry->setParent(this);
    entry->setProperty(kOverlayFillProperty, fit == OverlayFit::Fill);
    if (fit == OverlayFit::Fill) entry->setGeometry(pageArea());
    // Overlays are deleted by others; their emptied pointers are cleared out here.
    _overlays.removeAll(QPointer<QWidget>());
    _overlays.append(entry);
    entry->show();
    entry->raise();
    if (_header) _header->raise();
}

// As a child of the page, the entry moves, fades and is deleted with it. With no page to sit on it
// becomes an overlay of the navigator.
void Navigator::attachToTop(QWidget* entry, OverlayFit fit) {
    QWidget* host = top();
    if (!entry) return;
    if (!host) {
        addOverlay(entry, fit);
        return;
    }
    entry->setParent(host);
    if (fit == OverlayFit::Fill) {
        entry->setGeometry(host->rect());
        new FillFollower(host, entry);
    }
    entry->show();
    entry->raise();
}

void Navigator::mousePressEvent(QMouseEvent* event) {
    // Clicks that the top page leaves unhandled land on its route's barrier.
    const Entry* e = liveTop();
    if (e && e->barrier)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void Navigator::mouseReleaseEvent(QMouseEvent* event) {
    const Entry* e = liveTop();
    if (!e || !e->barrier) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (e->transition.barrierDismissible && pageArea().contains(event->position().toPoint())) maybePop();
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutAll();
}

void Navigator::setHeader(QWidget* header) {
    if (_header == header) return;
    // The former header stays a child of this widget, but its end must no longer clear the new
    // one.
    if (_header) disconnect(_header, &QObject::destroyed, this, nullptr);
    _header = header;
    if (header) {
        header->setParent(this);
        header->show();
        // A widget announces its end before QPointer lets go of it.
        connect(header, &QObject::destroyed, this, [this] {
            _header = nullptr;
            layoutAll();
        });
    }
    layoutAll();
    restack();
}

QRect Navigator::pageArea() const {
    if (!_header) return rect();
    // The inset is capped at the navigator's height: at 30 high with a header of 40 the area is
    // empty instead of having a negative height.
    return rect().adjusted(0, std::min(height(), _header->height()), 0, 0);
}

void Navigator::layoutAll() {
    // Comes first, because pageArea() reads the header's actual height.
    if (_header) _header->setGeometry(0, 0, width(), _header->sizeHint().height());
    const QRect area = pageArea();
    for (auto& entry : _entries)
        if (entry->barrier) entry->barrier->setGeometry(area);
    for (const auto& overlay : std::as_const(_overlays))
        if (overlay && overlay->property(kOverlayFillProperty).toBool()) overlay->setGeometry(area);
    refresh();
}

int Navigator::indexOf(const QWidget* page) const {
    // An entry whose page was destroyed holds a null pointer, which a null argument would
    // otherwise match.
    if (!page) return -1;
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i]->page == page) return int(i);
    return -1;
}

int Navigator::liveCount() const {
    return int(std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return !e->leaving; }));
}

Navigator::Entry* Navigator::liveTop() const {
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
        if (!(*it)->leaving) return it->get();
    return nullptr;
}

// Starts from the current value, so a transition can turn round midway. The time shrinks with the
// distance: a 500 ms slide popped at 0.6 takes 300 ms back at a time scale of 1. With no time left
// it ends within this call and may free `entry`, so callers must not use a leaving entry
// afterwards.
void Navigator::animateTo(Entry* entry, double target) {
    if (entry->animation) {
        // Disconnected before it is stopped, so the old animation can no longer change or finish
        // this entry.
        entry->animation->disconnect(this);
        entry->animation->stop();
    }
    entry->reverse = target < entry->value;
    const int full = entry->reverse ? entry->transition.reverseMs : entry->transition.forwardMs;
    const int ms = int(std::lround(full * std::abs(target - entry->value) * timescale::get()));
    if (ms <= 0) {
        entry->value = target;
        finishEntry(entry);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(entry->value);
    animation->setEndValue(target);
    animation->setDuration(ms);
    entry->animation = animation;
    // The raw pointer stays valid because dropEntry() disconnects the animation before it frees
    // the entry.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, entry](const QVariant& v) {
        entry->value = v.toDouble();
        refresh();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, entry, target] {
        entry->value = target;
        finishEntry(entry);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::startPop(Entry* entry, QVariant result) {
    // From here on the page below is the live top. Clicks go through the leaving page and its
    // barrier, and the waiting push completes while the page is still on screen.
    entry->leaving = true;
    if (entry->page) entry->page->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (entry->barrier) entry->barrier->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (entry->completion) entry->completion->complete(result);
    // Without a duration this removes the entry at once.
    animateTo(entry, 0.0);
    refresh();
    focusTop();
    Q_EMIT stackChanged();
}

void Navigator::focusTop() {
    Entry* top = liveTop();
    if (!top || !top->page || !isVisible()) return;
    // The remembered widget counts only if it still exists and is still on that page; otherwise
    // the page itself takes the focus.
    QWidget* target = within(top->page, top->focusBefore) ? top->focusBefore.data() : top->page.data();
    target->setFocus(Qt::OtherFocusReason);
}

void Navigator::finishEntry(Entry* entry) {
    // Leaving alone is not enough: a page replaced while still entering reaches 1 here and must
    // stay until the new page has covered it.
    if (entry->leaving && entry->value <= 0.0) {
        dropEntry(entry, QVariant());
        return;
    }
    if (!entry->leaving && entry->replacing) {
        const int old = indexOf(entry->replacing);
        // Cleared first, so that this entry no longer claims the old page if it is dropped itself.
        entry->replacing = nullptr;
        if (old >= 0) dropEntry(_entries[old].get(), QVariant());
    }
    refresh();
    Q_EMIT transitionEnded();
}

void Navigator::dropEntry(Entry* entry, QVariant result) {
    const auto it =
        std::find_if(_entries.begin(), _entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == _entries.end()) return;
    // Both are read before the page is hidden and the entry erased. For a leaving entry the stack
    // change was already announced and the focus already handled.
    const bool wasLive = !entry->leaving;
    const bool hadFocus = within(entry->page, QApplication::focusWidget());
    QObject::disconnect(entry->destroyedConnection);
    if (entry->animation) {
        entry->animation->disconnect(this);
        entry->animation->stop();
    }
    if (entry->completion) entry->completion->complete(result);
    // Deletion is deferred, since this can run inside an event handler of the barrier or of the
    // page.
    if (entry->barrier) entry->barrier->deleteLater();
    if (entry->page) {
        entry->page->hide();
        entry->page->deleteLater();
        memtrim::soon();
    }
    // Copied out, because the erase below frees the entry.
    QPointer<QWidget> replacing = entry->replacing;
    _entries.erase(it);
    // A page that was waiting to be replaced goes with the page that replaced it.
    if (replacing) {
        const int old = indexOf(replacing);
        if (old >= 0) dropEntry(_entries[old].get(), QVariant());
    }
    refresh();
    if (wasLive && hadFocus) focusTop();
    if (wasLive) Q_EMIT stackChanged();
}

void Navigator::onPageDestroyed(QObject* page) {
    for (auto& entry : _entries) {
        if (entry->pageObject != page) continue;
        // Only the base object is left of the page, so dropEntry() must not hide or delete it. The
        // loop ends right after, as the vector has changed.
        entry->page = nullptr;
        dropEntry(entry.get(), QVariant());
        return;
    }
}

PageFrame Navigator::computeFrame(int index) const {
    const Entry* e = _entries[index].get();
    PageFrame frame = e->transition.enter ? e->transition.enter(e->value, e->reverse) : PageFrame();
    // The direct neighbour counts even while it is leaving, so the page below slides back along
    // with it. An empty style matches nothing.
    if (index + 1 < int(_entries.size()) && e->transition.cover) {
        const Entry* above = _entries[index + 1].get();
        if (!above->transition.style.isEmpty() && above->transition.style == e->transition.style)
            frame = frame.combined(e->transition.cover(above->value, above->reverse));
    }
    return frame;
}

void Navigator::refresh() {
    // Pages under a fully entered opaque route are not drawn.
    int firstShown = 0;
    for (int i = int(_entries.size()) - 1; i >= 0; --i) {
        const Entry* e = _entries[i].get();
        // When a pop starts, the value is still 1; the running animation is what brings the pages
        // below back in time. With A and B entered and C at 0.5, B is the first one shown and A is
        // hidden.
        const bool running = e->animation && e->animation->state() == QAbstractAnimation::Running;
        // A replaced page still covers what lies below it until it is removed.
        if (e->transition.opaque && e->value >= 1.0 && !running) {
            firstShown = i;
            break;
        }
    }
    for (int i = 0; i < int(_entries.size()); ++i) {
        Entry* e = _entries[i].get();
        if (!e->page) continue;
        const bool shown = i >= firstShown;
        if (e->barrier) {
            e->barrier->setProgress(e->value);
            e->barrier->setVisible(shown);
        }
        if (!shown) {
            e->page->hide();
            continue;
        }
        const PageFrame frame = computeFrame(i);
        const QRect area = pageArea();
        const QPoint shift(int(std::lround(frame.offset.x() * area.width())),
                           int(std::lround(frame.offset.y() * area.height())));
        auto* effect = dynamic_cast<PageEffect*>(e->page->graphicsEffect());
        // Setting a geometry, even the same one, makes Qt draw the page's effect anew.
        const auto place = [page = e->page](const QRect& r) {
            if (page->geometry() != r) page->setGeometry(r);
        };
        // Once the frame is plain the effect is removed, which also deletes it, and the offset
        // moves the widget instead.
        if (frame.plain()) {
            if (effect) e->page->setGraphicsEffect(nullptr);
            place(QRect(area.topLeft() + shift, area.size()));
        } else {
            // A page drawn through its effect stays in place and the effect moves it: a page
            // that moves is drawn again for every frame, though nothing on it changed.
            place(area);
            if (!effect) {
                effect = new PageEffect(e->page);
                e->page->setGraphicsEffect(effect);
            }
            effect->setFrame(frame, shift);
        }
        e->page->show();
    }
}

// Raising from bottom to top, each barrier just before its page, gives the order: page, next
// barrier, next page, then the overlays and last the header.
void Navigator::restack() {
    for (auto& entry : _entries) {
        if (entry->barrier) entry->barrier->raise();
        if (entry->page) entry->page->raise();
    }
    _overlays.removeAll(QPointer<QWidget>());
    for (const auto& overlay : std::as_const(_overlays)) overlay->raise();
    if (_header) _header->raise();
}
