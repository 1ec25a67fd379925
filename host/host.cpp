#include "host.h"

#include "bv_version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QTimer>

#include <cstdlib>
#include <cstring>

Host::Host(QList<QByteArray> arguments) : arguments_(std::move(arguments)) {}

Host::~Host() {
    if (fontReader_.joinable()) fontReader_.join();
    // The application goes first: it may still hold its view inside the window.
    if (app_) module_.destroy(app_);
    if (window_) delete window_.data();
}

int Host::run() {
    window_ = new HostWindow;
    // Reading the system's fonts takes longer than loading the application library; done
    // meanwhile, the first screen's text is ready sooner.
    fontReader_ =
        std::thread([title = window_->windowTitle()] { QFontMetricsF(QFont()).horizontalAdvance(title); });
    tray_ = std::make_unique<QtTrayIcon>(window_->windowIcon());
    channel_ = std::make_unique<DownloadsChannel>(window_.data(), *tray_);
    window_->setCloseHandler([this] { onCloseRequested(); });
    // However the window goes, its icon goes with it and the process ends normally.
    QObject::connect(window_.data(), &QObject::destroyed, qApp, [this] {
        if (destroying_) return;
        destroying_ = true;
        channel_->windowDestroyed();
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    });

    const QString modulePath = AppModule::defaultPath();
    if (!module_.load(modulePath)) return 1;

    const QString dataDir = QFileInfo(modulePath).absolutePath();
    productVersion_ = BV_PRODUCT_VERSION;
    dataDir_ = dataDir.toUtf8();
    assetsDir_ = QDir(dataDir).absoluteFilePath(QStringLiteral("assets")).toUtf8();
    for (const QByteArray& a : arguments_) argv_.push_back(a.constData());
    argv_.push_back(nullptr);

    table_.abi_version = BV_ABI_VERSION;
    table_.product_version = productVersion_.constData();
    table_.data_dir = dataDir_.constData();
    table_.assets_dir = assetsDir_.constData();
    table_.argc = int(arguments_.size());
    table_.argv = argv_.data();
    table_.main_window = window_.data();
    table_.ctx = this;
    table_.send = &Host::send;
    table_.free_reply = &Host::freeReply;
    table_.destroy_window = &Host::destroyWindow;

    app_ = module_.create(&table_);
    if (!app_) return 1;
    auto* view = static_cast<QWidget*>(module_.view(app_));
    if (!view) return 1;
    window_->embedContent(view);

    // Shown only once the view can draw its first frame: polished and laid out now,
    // revealed on the next turn of the loop, with a repaint queued.
    view->ensurePolished();
    QTimer::singleShot(0, window_.data(), [this] {
        if (destroying_) return;  // the application ended it before the first frame
        window_->show();
        window_->update();
        // The icon of every window, the tray's too. Read after the window is on its way to
        // the screen: the first image read also looks through the image plug-ins, which the
        // launch panel does not need.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/brivane/logo.png")));
    });
    return QApplication::exec();
}

void Host::send(void* ctx, const char* channel, const unsigned char* msg, size_t size, bv_reply* reply) {
    if (!reply) return;
    reply->data = nullptr;
    reply->size = 0;
    auto* self = static_cast<Host*>(ctx);
    if (!self || !channel || std::strcmp(channel, BV_CHANNEL_DOWNLOADS) != 0) return;
    if (!msg && size) return;
    const QByteArray answer =
        self->channel_->handle(QByteArrayView(reinterpret_cast<const char*>(msg), qsizetype(size)));
    if (answer.isEmpty()) return;
    reply->data = static_cast<unsigned char*>(std::malloc(size_t(answer.size())));
    if (!reply->data) return;
    std::memcpy(reply->data, answer.constData(), size_t(answer.size()));
    reply->size = size_t(answer.size());
}

void Host::freeReply(void*, bv_reply* reply) {
    if (!reply) return;
    std::free(reply->data);
    reply->data = nullptr;
    reply->size = 0;
}

void Host::destroyWindow(void* ctx) {
    static_cast<Host*>(ctx)->beginDestroyWindow();
}

void Host::onCloseRequested() {
    // A non-zero answer means the application handles the close itself.
    if (app_ && module_.closeRequested(app_)) return;
    beginDestroyWindow();
}

void Host::beginDestroyWindow() {
    if (destroying_) return;
    destroying_ = true;
    if (window_) window_->hide();
    channel_->windowDestroyed();
    // The call may come from inside the view's own event handler: tear down after it.
    QTimer::singleShot(0, qApp, [this] { finishDestroyWindow(); });
}

void Host::finishDestroyWindow() {
    if (app_) module_.destroy(app_);
    app_ = nullptr;
    if (window_) delete window_.data();
    QApplication::exit(0);
}
