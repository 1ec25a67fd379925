/*
 * Answers from Qt's window state and clipped visible region; a null widget is neither on screen
 * nor watched.
 */
#include "ui/on_screen.h"

#include <QWidget>

namespace ui {

bool onScreen(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    if (widget->window()->windowState() & Qt::WindowMinimized) return false;
    return !widget->visibleRegion().isEmpty();
}

bool watched(const QWidget* widget) {
    return onScreen(widget) && widget->isActiveWindow();
}

}  // namespace ui
