#include "app_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString AppModule::defaultPath() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("data/app.dll");
#else
    const QString name = QStringLiteral("data/app.so");
#endif
    // applicationDirPath() comes from the running image, not from argv[0] or the
    // working directory.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

bool AppModule::load(const QString& absolutePath) {
    const QFileInfo info(absolutePath);
    // QLibrary would otherwise try other names and the system's search path.
    if (!info.isAbsolute() || !info.isFile()) return false;
    library_.setFileName(info.absoluteFilePath());
    if (!library_.load()) return false;
    const auto abi = reinterpret_cast<bv_abi_version_fn>(library_.resolve(BV_SYM_ABI_VERSION));
    create = reinterpret_cast<bv_create_fn>(library_.resolve(BV_SYM_CREATE));
    view = reinterpret_cast<bv_view_fn>(library_.resolve(BV_SYM_VIEW));
    closeRequested = reinterpret_cast<bv_close_requested_fn>(library_.resolve(BV_SYM_CLOSE_REQUESTED));
    destroy = reinterpret_cast<bv_destroy_fn>(library_.resolve(BV_SYM_DESTROY));
    if (!abi || !create || !view || !closeRequested || !destroy) return false;
    return abi() == BV_ABI_VERSION;
}
