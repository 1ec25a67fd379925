/*
 * Keeps one pointer to the host's table and answers queries from it. Entries are checked one by
 * one, so a host may leave some null and still supply the others. Text is converted from UTF-8 on
 * each call, and send copies the reply before giving its memory back.
 */
#include "platform/host_context.h"

#include "bv_version.h"

#include <QDir>

namespace {
const bv_host* g_host = nullptr;

QString fromHost(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}
}  // namespace

void HostContext::attach(const bv_host* host) {
    g_host = host;
}

bool HostContext::attached() {
    return g_host;
}

QString HostContext::productVersion() {
    return g_host && g_host->product_version ? fromHost(g_host->product_version)
                                             : QStringLiteral(BV_PRODUCT_VERSION);
}

QString HostContext::dataDir() {
    if (g_host && g_host->data_dir) return fromHost(g_host->data_dir);
    // The default is the parent of the assets folder; cleanPath folds the "..", so "/b/assets/.."
    // becomes "/b".
    return QDir::cleanPath(assetsDir() + QStringLiteral("/.."));
}

QString HostContext::assetsDir() {
    if (g_host && g_host->assets_dir) return fromHost(g_host->assets_dir);
    return QStringLiteral(BV_BUILD_ASSETS_DIR);
}

QString HostContext::assetPath(const QString& relative) {
    return assetsDir() + QLatin1Char('/') + relative;
}

QStringList HostContext::arguments() {
    QStringList out;
    if (!g_host || !g_host->argv) return out;
    for (int i = 0; i < g_host->argc; ++i) out.append(fromHost(g_host->argv[i]));
    return out;
}

QWidget* HostContext::mainWindow() {
    return g_host ? static_cast<QWidget*>(g_host->main_window) : nullptr;
}

QByteArray HostContext::send(const char* channel, const QByteArray& message) {
    if (!g_host || !g_host->send) return {};
    // Stays empty when the host writes no reply, which leads to an empty result.
    bv_reply reply{nullptr, 0};
    g_host->send(g_host->ctx, channel, reinterpret_cast<const unsigned char*>(message.constData()),
                 size_t(message.size()), &reply);
    QByteArray out;
    // This constructor makes a deep copy, needed because the buffer is released below.
    if (reply.data && reply.size)
        out = QByteArray(reinterpret_cast<const char*>(reply.data), qsizetype(reply.size));
    // The memory belongs to the host and goes back through its own function, also when the size is
    // 0.
    if (reply.data && g_host->free_reply) g_host->free_reply(g_host->ctx, &reply);
    return out;
}

void HostContext::destroyWindow() {
    if (g_host && g_host->destroy_window) g_host->destroy_window(g_host->ctx);
}
