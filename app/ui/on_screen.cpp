/*
 * Tells whether a widget can be seen and whether its page is uncovered; the page check walks
 * outward through nested navigators, and watched() needs both answers plus an active window.
 */
#include "ui/on_screen.h"

#include "ui/navigator.h"

#include <QWidget>

namespace ui {

bool onScreen(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    if (widget->window()->windowState() & Qt::WindowMinimized) return false;
    return !widget->visibleRegion().isEmpty();
}

bool onTopPage(const QWidget* widget) {
    const QWidget* at = widget;
    for (Navigator* nav = Navigator::of(at); nav; nav = Navigator::of(nav->parentWidget())) {
        const QWidget* page = at;
        while (page && !nav->contains(page)) page = page->parentWidget();
        if (!page || nav->top() != page) return false;
        // The navigator itself is looked for next, so the following round checks the outer page
        // that holds it.
        at = nav;
        if (!nav->parentWidget()) break;
    }
    return true;
}

bool watched(const QWidget* widget) {
    return onScreen(widget) && widget->isActiveWindow() && onTopPage(widget);
}

}  // namespace ui
