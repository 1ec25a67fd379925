/*
 * Lets a page scroll by pixel copy although marked widgets lie over it. markScrollOverlay
 * registers an overlay in one shared list; scrollUnderOverlays picks the entries that cover the
 * viewport, clears their visible flag, runs the move, then restores the flag and asks for
 * repaints. The scrolling has to happen inside the callback, while the flags are cleared.
 */
#include "ui/scroll_overlay.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// A child of the overlay it describes: both are deleted together, so the raw pointer holds as long
// as the mark lives.
class OverlayMark : public QObject {
public:
    OverlayMark(QWidget* overlay, std::function<QRegion()> drawn, std::function<void()> scrolledUnder)
        : QObject(overlay),
          overlay(overlay),
          drawn(std::move(drawn)),
          scrolledUnder(std::move(scrolledUnder)) {}
    QWidget* overlay;
    std::function<QRegion()> drawn;
    std::function<void()> scrolledUnder;
};

QList<QPointer<OverlayMark>>& marks() {
    static QList<QPointer<OverlayMark>> list;
    return list;
}

}  // namespace

namespace ui {

void markScrollOverlay(QWidget* overlay, std::function<QRegion()> drawn,
                       std::function<void()> scrolledUnder) {
    // Entries whose overlay is gone have become null; each registration sweeps them out.
    marks().removeAll(nullptr);
    marks().append(new OverlayMark(overlay, std::move(drawn), std::move(scrolledUnder)));
}

void scrollUnderOverlays(QAbstractScrollArea* area, int dx, int dy, const std::function<void()>& move) {
    QWidget* port = area->viewport();
    QWidget* window = port->window();
    const QRect view(port->mapTo(window, QPoint()), port->size());
    struct Aside {
        QPointer<OverlayMark> mark;
        // Taken before the move. For dy -40, a region at y 100 is repainted at 100 and at 60.
        QRegion drawn;
    };
    std::vector<Aside> aside;
    for (const QPointer<OverlayMark>& mark : std::as_const(marks())) {
        if (!mark) continue;
        QWidget* w = mark->overlay;
        // An overlay that contains the area is its ancestor, not a cover over it.
        if (!w->isVisible() || w->window() != window || w->isAncestorOf(area)) continue;
        if (!QRect(w->mapTo(window, QPoint()), w->size()).intersects(view)) continue;
        aside.push_back({mark, mark->drawn ? mark->drawn() : QRegion()});
    }
    // Not shown, a widget is left out of Qt's test for what covers the page; the flag alone
    // is cleared, so nothing else learns of it.
    for (const Aside& a : aside) a.mark->overlay->setAttribute(Qt::WA_WState_Visible, false);
    move();
    for (const Aside& a : aside) {
        // The move can run code that deletes an overlay.
        if (!a.mark) continue;
        QWidget* w = a.mark->overlay;
        w->setAttribute(Qt::WA_WState_Visible, true);
        if (a.mark->scrolledUnder) a.mark->scrolledUnder();
        // The copy took the overlay's own pixels along with the page.
        if (!a.drawn.isEmpty()) w->update(a.drawn + a.drawn.translated(dx, dy));
    }
}

}  // namespace ui
