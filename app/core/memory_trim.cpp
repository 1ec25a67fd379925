#include "core/memory_trim.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace memtrim {

namespace {

int gTrims = 0;
int gQuietMs = 2000;

QTimer* timer() {
    static QTimer* t = [] {
        auto* made = new QTimer(qApp);
        made->setSingleShot(true);
        QObject::connect(made, &QTimer::timeout, [] {
            ++gTrims;
#ifdef __GLIBC__
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
        });
        return made;
    }();
    return t;
}

}  // namespace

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
