#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

// The application-wide look built from the current palette C.
struct AppTheme {
    bool dark = false;
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// The font families in order of preference; Qt falls back to what the machine has.
QStringList themeFontFamilies();

// The theme for the palette as ThemeCtl::resolve left it.
AppTheme buildTheme();

// Installs buildTheme() on the application and repaints every widget.
void applyTheme();
// The same on the next turn of the event loop, once, however often it is asked in this
// turn: a mode change is announced before the palette is resolved.
void scheduleThemeApply();
