#include "qt_tray_icon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon(QIcon icon) : icon_(std::move(icon)) {}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::isAvailable() const {
    // isVisible() only echoes what we asked for; this asks the desktop.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::showIcon(const QString& tip) {
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(icon_);
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // A left or right release; no context menu.
                             if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                                 if (handler_) handler_();
                         });
        QObject::connect(tray_.get(), &QSystemTrayIcon::messageClicked, tray_.get(), [this] {
            if (handler_) handler_();
        });
    }
    // Without an icon of its own it shows the program's (set once the window is shown).
    tray_->setIcon(icon_.isNull() ? QGuiApplication::windowIcon() : icon_);
    tray_->setToolTip(tip);
    tray_->show();
}

void QtTrayIcon::showBalloon(const QString& title, const QString& text) {
    if (tray_) tray_->showMessage(title, text, QSystemTrayIcon::Information);
}

void QtTrayIcon::removeIcon() {
    if (tray_) tray_->hide();
}

void QtTrayIcon::setActivationHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}
