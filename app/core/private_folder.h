#pragma once

#include <QString>

// The per-user folder for the program's private temporary files: update packages and
// their scripts, share pictures and images on their way to the gallery. The shared
// temporary folder is readable by others and its names can be taken ahead of us.
// It lies in the per-user cache folder; made owner-only on every call; "" when it cannot
// be made.
QString privateTempFolder();
