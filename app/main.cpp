// The application library's entry points, called by the host program.
#include "bridge.h"
#include "platform/host_context.h"
#include "platform/window_manager.h"
#include "shell/feature_routes.h"
#include "shell/start.h"

#include <QPointer>

namespace {
struct App {
    QPointer<QWidget> view;
};

// The launch panel at once, then the start sequence; the host's arguments are not read.
QWidget* makeRootView() {
    installFeatureRoutes();
    auto* root = new AppRoot;
    root->setObjectName(QStringLiteral("rootView"));
    root->start();
    return root;
}
}  // namespace

extern "C" {
BV_EXPORT int bv_abi_version(void) {
    return BV_ABI_VERSION;
}

BV_EXPORT void* bv_create(const bv_host* host) {
    if (!host || host->abi_version != BV_ABI_VERSION) return nullptr;
    HostContext::attach(host);
    WindowManager::install(new QtWindowManager(HostContext::mainWindow(), &HostContext::destroyWindow));
    return new App;
}

BV_EXPORT void* bv_view(void* app) {
    auto* a = static_cast<App*>(app);
    if (!a->view) a->view = makeRootView();
    return a->view.data();
}

BV_EXPORT int bv_close_requested(void*) {
    return WindowManager::I()->interceptClose() ? 1 : 0;
}

BV_EXPORT void bv_destroy(void* app) {
    auto* a = static_cast<App*>(app);
    delete a->view.data();
    delete a;
    WindowManager::install(nullptr);
    HostContext::attach(nullptr);
}
}
