#pragma once

#include <QWidget>

// Placeholder until the search overlay is built: pushes a marked page on the navigator
// of `context` and returns at once.
void openSearch(QWidget* context);
