#pragma once

class QWidget;

// Colours the window's title bar after the system's app theme (dark when the user's
// apps use the dark theme). Where the system has no such setting it does nothing.
void applySystemTheme(QWidget* window);
