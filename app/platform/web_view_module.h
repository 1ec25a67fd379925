#pragma once

#include "platform/web_view.h"

// The entry points of the web view module, looked up by name when it is loaded. Both sides
// are built together, so C++ types may cross; the version guards against a stale module.
extern "C" {
inline constexpr int kWebViewModuleVersion = 1;
using WebViewModuleVersion = int (*)();
// nullptr when a view can start here, else why not (UTF-8, static).
using WebViewModuleProbe = const char* (*)();
// A new view, owned by the caller.
using WebViewModuleCreate = WebView* (*)(const WebView::Events* events);
}
