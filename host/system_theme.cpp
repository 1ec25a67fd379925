/*
 * Reads the user's light or dark app setting from the registry and passes it to DWM for the
 * window's title bar.
 */
#include "system_theme.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

#include <dwmapi.h>
#endif

void applySystemTheme(QWidget* window) {
#ifdef Q_OS_WIN
    DWORD light = 0;
    DWORD size = sizeof light;
    const LONG rc =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Unreadable setting: the title bar keeps the system's default colouring.
    if (rc != ERROR_SUCCESS) return;
    // The registry value says light, the attribute says dark, so 0 becomes TRUE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    constexpr DWORD kUseImmersiveDarkMode = 20;
    // winId() creates the native window if there is none yet.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode, &dark, sizeof dark);
#else
    Q_UNUSED(window);
#endif
}
