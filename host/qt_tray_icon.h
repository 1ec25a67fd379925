/*
 * Implements TrayIcon on a QSystemTrayIcon, held by pointer so that a forward declaration is
 * enough here.
 */
#pragma once

#include "tray_icon.h"

#include <QIcon>

#include <memory>

class QSystemTrayIcon;

class QtTrayIcon : public TrayIcon {
public:
    explicit QtTrayIcon(QIcon icon);
    // Only declared here: deleting tray_ needs the complete QSystemTrayIcon type.
    ~QtTrayIcon() override;

    bool isAvailable() const override;
    void showIcon(const QString& tip) override;
    void showBalloon(const QString& title, const QString& text) override;
    void removeIcon() override;
    void setActivationHandler(std::function<void()> handler) override;

    // The icon once shown, else null.
    QSystemTrayIcon* systemIcon() const;

private:
    QIcon icon_;
    std::function<void()> handler_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};
