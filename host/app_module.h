#pragma once

#include "bridge.h"

#include <QLibrary>
#include <QString>

// The application library, opened by absolute path with its entry points resolved.
class AppModule {
public:
    // "<folder of the executable>/data/app.so" (app.dll on Windows).
    static QString defaultPath();

    // False when the file is missing, cannot be opened, lacks an entry point or was
    // built for another ABI version.
    bool load(const QString& absolutePath);

    bv_create_fn create = nullptr;
    bv_view_fn view = nullptr;
    bv_close_requested_fn closeRequested = nullptr;
    bv_destroy_fn destroy = nullptr;

private:
    QLibrary library_;
};
