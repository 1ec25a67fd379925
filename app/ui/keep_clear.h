#pragma once

class QWidget;

namespace ui {

// Parts that float over a page (the mascot) rest where they leave the page's controls
// uncovered: whatever takes the keyboard or scrolls, up to the width of a button or a tile
// (a wide card covered at one end can still be pressed at the other), and widgets marked
// here, such as a result the user waits to read.
inline constexpr int kWidestControl = 240;

void keepUncovered(QWidget* widget);
bool wantsUncovered(const QWidget* widget);

}  // namespace ui
