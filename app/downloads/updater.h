#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class Updater {
public:
    Updater() = delete;

    // The installed program version: the host's product version before its "+", read once.
    static QCoro::Task<QString> version();
    // Placeholder until the update check is built: checks nothing yet.
    static QCoro::Task<> check(bool manual = false);
};
