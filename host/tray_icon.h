#pragma once

#include <QString>

#include <functional>

// The notification-area icon as the downloads channel needs it; the host uses
// QSystemTrayIcon, tests a recording fake.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Whether an icon can be added or modified at all.
    virtual bool isAvailable() const = 0;
    // Adds the icon, or refreshes it when it is already shown.
    virtual void showIcon(const QString& tip) = 0;
    virtual void showBalloon(const QString& title, const QString& text) = 0;
    virtual void removeIcon() = 0;
    // Called when the user releases a button on the icon or clicks its balloon.
    virtual void setActivationHandler(std::function<void()> handler) = 0;
};
