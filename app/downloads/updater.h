#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// An offer of a newer build, as the update sheet shows it.
struct UpdateOffer {
    QString current;
    QString latest;
    QString url;
    QString notes;
    QString sha256;
    bool force = false;
};

// What a check needs of the screen it runs for; the screen side fills it in.
struct UpdateScreen {
    std::function<bool()> shown;                          // still open and visible
    std::function<void(QString)> toast;                   // a short message
    std::function<QCoro::Task<>(UpdateOffer)> showSheet;  // completes when it has closed
};

class Updater {
public:
    Updater() = delete;

    // The installed program version: the host's product version before its "+". Read
    // again while it is "".
    static QCoro::Task<QString> version();
    // Asks the backend for the update offer and shows the sheet for a newer build.
    // Completes when the check is over, the sheet's time included.
    static QCoro::Task<> check(UpdateScreen screen, bool manual = false);
    // Negative, 0 or positive as version a is lower than, equal to or higher than b.
    static int cmp(const QString& a, const QString& b);
    // An offered version goes into file names and the preferences: only plain texts pass.
    static bool acceptableVersion(const QString& version);

    static bool busy();
    static bool shown();

    // Tests: clears the flags and the kept version; `source` replaces the host's version.
    static void resetForTests(std::function<QString()> source = {});
};
