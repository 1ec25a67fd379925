/*
 * Carries out the downloads channel's calls on the window and the tray icon. handle() decodes a
 * message, call() acts on the method name, and the outcome goes back encoded. A click on the icon
 * comes from the tray, through the handler set in the constructor, to activate().
 */
#include "downloads_channel.h"

#include "codec.h"

namespace {
const QString kTip = QStringLiteral("Brivane开源集");
const QString kBalloonTitle = QStringLiteral("Brivane开源集");
const QString kBalloonText = QStringLiteral("下载完成");
}  // namespace

DownloadsChannel::DownloadsChannel(QWidget* window, TrayIcon& tray) : window_(window), tray_(tray) {
    // The tray keeps a bare this, so no click may reach it after the channel is gone.
    tray_.setActivationHandler([this] { activate(); });
}

QByteArray DownloadsChannel::handle(QByteArrayView message) {
    const auto decoded = codec::decodeMethodCall(message);
    if (!decoded) return *codec::encodeError(codec::kMalformed, QString());
    // The argument is never read: no argument can make a call fail.
    const Reply reply = call(decoded->method);
    switch (reply.kind) {
        case Reply::Success:
            return *codec::encodeSuccess({});
        case Reply::Error:
            return *codec::encodeError(reply.code, QString());
        case Reply::NotImplemented:
            break;
    }
    return codec::encodeNotImplemented();
}

DownloadsChannel::Reply DownloadsChannel::call(const QString& method) {
    // Tested before the name, so without a tray even an unknown method answers the error "tray".
    if (!tray_.isAvailable()) return {Reply::Error, QStringLiteral("tray")};
    tray_.showIcon(kTip);
    iconEverShown_ = true;
    if (method == QLatin1String("tray")) {
        if (window_) window_->hide();
        return {Reply::Success, {}};
    }
    if (method == QLatin1String("done")) {
        tray_.showBalloon(kBalloonTitle, kBalloonText);
        return {Reply::Success, {}};
    }
    return {};
}

void DownloadsChannel::activate() {
    // The QPointer is null once the window is deleted; the icon is still removed.
    if (window_) {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    }
    tray_.removeIcon();
}

void DownloadsChannel::windowDestroyed() {
    if (iconEverShown_) tray_.removeIcon();
}
