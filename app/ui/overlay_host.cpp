/*
 * Finds where overlays go and puts them there. A Navigator host stacks and sizes the overlay
 * itself; for other hosts attachOverlay() does so, and a HostFollower repeats the sizing on each
 * resize.
 */
#include "ui/overlay_host.h"

#include "ui/navigator.h"

#include <QEvent>
#include <QWidget>

QWidget* overlayHost(QWidget* context) {
    if (!context) return nullptr;
    if (Navigator* root = Navigator::rootOf(context)) return root;
    return context->window();
}

// Being the overlay's child, the follower is deleted with it, so _place does not outlive the
// overlay it captured.
HostFollower::HostFollower(QWidget* host, QWidget* overlay, std::function<void()> place)
    : QObject(overlay), _place(std::move(place)) {
    host->installEventFilter(this);
}

bool HostFollower::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize) _place();
    return false;
}

void attachOverlay(QWidget* host, QWidget* overlay, bool fill) {
    if (auto* nav = qobject_cast<Navigator*>(host)) {
        nav->addOverlay(overlay, fill ? Navigator::OverlayFit::Fill : Navigator::OverlayFit::Keep);
        return;
    }
    overlay->setParent(host);
    if (fill) {
        overlay->setGeometry(host->rect());
        new HostFollower(host, overlay, [host, overlay] { overlay->setGeometry(host->rect()); });
    }
    overlay->show();
    overlay->raise();
}
