#include "core/workers.h"

#include <QThreadPool>

namespace workers {

QThreadPool& pool() {
    // Waits for what still runs when the program ends, as the shared pool does.
    static QThreadPool made;
    return made;
}

}  // namespace workers
