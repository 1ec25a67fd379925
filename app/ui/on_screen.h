#pragma once

class QWidget;

namespace ui {

// Whether any of the widget can be seen: shown, some of it inside the views around it, and
// its window not minimised.
bool onScreen(const QWidget* widget);
// Whether the widget's page is the top one of every navigator around it: nothing pushed over
// it, a sheet or a dialog included.
bool onTopPage(const QWidget* widget);
// On screen in the window the user is working in, with nothing pushed over its page.
bool watched(const QWidget* widget);

}  // namespace ui
