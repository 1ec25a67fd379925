#pragma once

// The shell's tab screens, in the order of their layers.
enum class ShellTab { Home, Trends, Accelerator, Community, Me, Downloads };

inline constexpr int kShellTabCount = 6;

// The actions of the title-bar menus.
enum class MenuAction {
    Theme,
    Downloads,
    DownloadFolder,
    NotifySettings,
    ClearCache,
    CheckUpdate,
    About,
    Terms,
    Privacy
};
