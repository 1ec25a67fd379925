/*
 * Works out which stretches of the cat's floor are taken by controls of the sibling pages and
 * moves a resting cat off them. Events from the cat, its parent and its siblings, scroll bar
 * movements and changes of the online count all restart one timer; when it runs out, the cat's
 * logic is asked to step aside. The logic in turn calls back for a clear place, and that search
 * walks the visible widgets anew, picking up scroll areas to listen to on the way.
 */
#include "mascot/cat_clearance.h"

#include "core/api.h"
#include "mascot/cat_talk.h"
#include "mascot/floating_cat.h"
#include "ui/keep_clear.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

CatClearance::CatClearance(FloatingCat* cat) : QObject(cat), _cat(cat) {
    _settle.setSingleShot(true);
    _settle.setInterval(kSettleMs);
    connect(&_settle, &QTimer::timeout, this, &CatClearance::check);
    cat->installEventFilter(this);
    if (QWidget* parent = host()) watchHost(parent);
    cat->logic().setClearPlace([this](double wanted) { return clearPlace(wanted); });
    // The first count brings the badge, which takes more of the floor than the cat.
    connect(&Api::I().online, &ObservableBase::changed, this, &CatClearance::schedule);
}

bool CatClearance::badged() const {
    // A badge hidden behind a speech bubble comes back when the bubble goes.
    return _cat->logic().online() >= 1;
}

QWidget* CatClearance::host() const {
    return _cat->parentWidget();
}

// Installing the same filter on an object again does not double its events, so this may run
// repeatedly for one parent.
void CatClearance::watchHost(QWidget* parent) {
    parent->installEventFilter(this);
    for (QObject* o : parent->children())
        if (o != _cat && o != _cat->hitBox()) o->installEventFilter(this);
}

void CatClearance::schedule() {
    // Restarting a running timer pushes the check back, so a stream of scroll steps ends in a
    // single check.
    _settle.start();
}

QList<CatRest::Span> CatClearance::blocked() const {
    QList<CatRest::Span> out;
    QWidget* parent = host();
    if (!parent) return out;
    // The band the resting cat and its badge take above the floor, in the parent's terms.
    const CatGeometry g = _cat->geometryNow();
    // The badge reaches above the cat, so the band grows by their distance: a badge 20 above the
    // box starts the band 20 higher.
    const double top = g.maxY - (badged() ? g.box.y() - g.badge.y() : 0);
    const QRect band = QRectF(0, top, _cat->width(), g.maxY + CatGeometry::kBoxH - top)
                           .toAlignedRect()
                           .translated(_cat->pos());
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == _cat || w == _cat->hitBox() || w->isWindow() || !w->isVisible()) continue;
        collect(w, parent->rect(), band, out);
    }
    for (CatRest::Span& s : out) {
        s.first -= _cat->x();
        s.second -= _cat->x();
    }
    return out;
}

void CatClearance::collect(QWidget* widget, const QRect& clip, const QRect& band,
                           QList<CatRest::Span>& out) const {
    // Clipping to what the ancestors show keeps out controls that are scrolled out of view.
    const QRect shown = QRect(widget->mapTo(host(), QPoint(0, 0)), widget->size()) & clip;
    if (shown.isEmpty() || !shown.intersects(band)) return;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) watch(area);
    if (ui::wantsUncovered(widget)) {
        // QRect::right() is the last pixel inside: a control at 10 with width 20 gives 29, and the
        // added 1 makes the span 10 to 30.
        out << CatRest::Span(shown.left(), shown.right() + 1);
        return;
    }
    for (QObject* o : widget->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && !child->isWindow() && child->isVisible()) collect(child, shown, band, out);
    }
}

// Runs on every search, so a known area has to be left alone or its scroll bars would be connected
// again each time. Pointers to destroyed widgets have turned null and are dropped.
void CatClearance::watch(QWidget* widget) const {
    const auto known = std::find(_watched.cbegin(), _watched.cend(), widget) != _watched.cend();
    if (known) return;
    _watched.erase(std::remove(_watched.begin(), _watched.end(), nullptr), _watched.end());
    _watched << widget;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CatClearance::schedule);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CatClearance::schedule);
    // Content that arrives later changes the size of what the view holds.
    auto* scroll = qobject_cast<QScrollArea*>(area);
    QWidget* content = scroll && scroll->widget() ? scroll->widget() : area->viewport();
    content->installEventFilter(const_cast<CatClearance*>(this));
}

std::optional<double> CatClearance::clearPlace(double wanted) const {
    if (!_cat->isVisible()) return wanted;
    const CatGeometry g = _cat->geometryNow();
    double footLeft = 0;
    double footRight = CatGeometry::kBoxW;
    if (badged()) {
        // The badge is centred over the cat, but pushed left near the area's right edge.
        const double pill = _cat->badgeRect().width();
        // A pill wider than the cat widens the footprint on both sides. With a 76 wide box and a
        // 100 wide pill, centred is -12 and the right foot 88; the left foot goes further out by
        // the room the badge may be pushed.
        const double centred = (CatGeometry::kBoxW - pill) / 2;
        footLeft = std::min(footLeft, centred - (FloatingCat::kBadgeW - CatGeometry::kBoxW));
        footRight = std::max(footRight, centred + pill);
    }
    return CatRest::clearX(wanted, 4, g.maxX, footLeft, footRight, blocked());
}

void CatClearance::check() {
    if (!_cat->isVisible() || CatTalk::hidden().value()) return;
    _cat->logic().stepAside();
}

bool CatClearance::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            schedule();
            break;
        case QEvent::ParentChange:
            // A new parent brings new siblings, which need the filter as well.
            if (watched == _cat && host()) watchHost(host());
            schedule();
            break;
        case QEvent::ChildAdded:
            if (watched == host()) {
                auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
                if (child && child != _cat && child != _cat->hitBox()) child->installEventFilter(this);
            }
            break;
        case QEvent::Hide:
            // A page that goes may uncover another one with controls elsewhere; the cat's own
            // hiding needs no check.
            if (watched != _cat) schedule();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
