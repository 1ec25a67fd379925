#include "downloads/updater.h"

#include "platform/host_context.h"

#include <optional>

namespace {
std::optional<QString>& cachedVersion() {
    static std::optional<QString> v;
    return v;
}
}  // namespace

QCoro::Task<QString> Updater::version() {
    auto& v = cachedVersion();
    if (!v) v = HostContext::productVersion().section(QLatin1Char('+'), 0, 0);
    co_return *v;
}

QCoro::Task<> Updater::check(bool) {
    co_return;
}
