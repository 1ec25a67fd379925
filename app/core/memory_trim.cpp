#include "core/memory_trim.h"

#include "core/workers.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace memtrim {

namespace {

constexpr int kLargeBlock = 1024 * 1024;
int gTrims = 0;
int gQuietMs = 2000;

QTimer* timer() {
    static QTimer* t = [] {
        auto* made = new QTimer(qApp);
        made->setSingleShot(true);
        QObject::connect(made, &QTimer::timeout, [] {
            ++gTrims;
#ifdef __GLIBC__
            workers::pool().start([] { malloc_trim(0); });
#endif
        });
        return made;
    }();
    return t;
}

}  // namespace

void keepLargeBlocksApart() {
#ifdef __GLIBC__
    // After the first such block is freed, glibc raises the size from which a block gets its
    // own mapping; pictures then go to the heap, where the small blocks between them keep a
    // trim from returning their pages (home plus thirty detail pages: 280 MB instead of 140).
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

void soon() {
    if (!qApp) return;
    // Each new free starts the wait again: many pages closed at once give back once.
    timer()->start(gQuietMs);
}

int trims() {
    return gTrims;
}

void setQuietMs(int ms) {
    gQuietMs = ms;
}

}  // namespace memtrim
