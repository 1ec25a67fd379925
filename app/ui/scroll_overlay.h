#pragma once

#include <QRegion>

#include <functional>

class QAbstractScrollArea;
class QWidget;

// Widgets laid over scrolling pages (the cats) that draw only in a small part of their box.
// Qt moves a scrolled page by copying its pixels only while no visible widget lies over it;
// otherwise every step repaints the whole view. A page that scrolls under marked overlays
// lets them step aside for the move, then has what they draw painted again where it was and
// where the copy took it.
namespace ui {

// `drawn` answers the region the overlay paints, in its own coordinates; `scrolledUnder`
// runs after a page beneath it moved by copy. Both end with the overlay.
void markScrollOverlay(QWidget* overlay, std::function<QRegion()> drawn,
                       std::function<void()> scrolledUnder = {});

// Runs `move` (the scroll area's own scrolling by dx, dy) with the marked overlays over the
// area's view stepped aside.
void scrollUnderOverlays(QAbstractScrollArea* area, int dx, int dy, const std::function<void()>& move);

}  // namespace ui
