#pragma once

class QWidget;

namespace ui {

// Whether any of the widget can be seen: shown, some of it inside the views around it, and
// its window not minimised.
bool onScreen(const QWidget* widget);
// On screen in the window the user is working in.
bool watched(const QWidget* widget);

}  // namespace ui
