#pragma once

#include <QString>

// Backend HTML is shown in the reader's own type and palette: its <style> blocks go, and of
// its style attributes only what sets neither a size nor a colour stays (alignment, weight,
// slant, decoration), so a page cannot blow its text up, hide it, or make it unreadable in
// the other palette.
QString withoutForeignStyles(const QString& html);
