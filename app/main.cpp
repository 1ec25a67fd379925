#include "bridge.h"

#include <QLabel>

namespace {
struct App {
    QLabel* view = nullptr;
};
}  // namespace

extern "C" {
BV_EXPORT int bv_abi_version(void) { return BV_ABI_VERSION; }
BV_EXPORT void* bv_create(const bv_host*) { return new App; }
BV_EXPORT void* bv_view(void* app) {
    auto* a = static_cast<App*>(app);
    if (!a->view) a->view = new QLabel(QStringLiteral("Brivane开源集"));
    return a->view;
}
BV_EXPORT int bv_close_requested(void*) { return 0; }
BV_EXPORT void bv_destroy(void* app) { delete static_cast<App*>(app); }
}
