/*
 * Queries the Windows animation setting afresh on each call.
 */
#include "platform/motion.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace motion {

bool animationsDisabled() {
#ifdef Q_OS_WIN
    BOOL on = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return !on;
#endif
    // A failed query also lands here, leaving animations on.
    return false;
}

}  // namespace motion
