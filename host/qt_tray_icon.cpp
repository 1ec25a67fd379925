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
        // Queued: the handler hides the icon, which must not happen inside the icon's own
        // mouse event (Qt's tray code still uses itself when the signal returns). A call
        // queued to an icon that has gone meanwhile is dropped with it.
        const auto later = [this] {
            QMetaObject::invokeMethod(
                tray_.get(),
                [this] {
                    if (handler_) handler_();
                },
                Qt::QueuedConnection);
        };
        // Any press on the icon restores; there is no context menu.
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(), later);
        QObject::connect(tray_.get(), &QSystemTrayIcon::messageClicked, tray_.get(), later);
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

QSystemTrayIcon* QtTrayIcon::systemIcon() const {
    return tray_.get();
}
