#pragma once

#include "core/observable.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The mascot's moods; the drawing picks its face by the position, so the order is fixed.
enum class CatMood { normal = 0, happy = 1, sleep = 2, dizzy = 3 };

// "CatMood." followed by the member's name.
QString catMoodText(CatMood mood);

// One accepted speech request.
struct CatSay {
    QString text;
    CatMood mood = CatMood::happy;
    bool zap = false;
    // System clock in microseconds since the Unix epoch when the request was accepted.
    qint64 stamp = 0;

    bool operator==(const CatSay&) const = default;
};

struct CatTalkOptions {
    // Probability that the request is accepted.
    double chance = 1.0;
    // Dropped when fewer whole seconds than this have passed since the last accepted request.
    int cool = 0;
    // Also play the lightning spark.
    bool zap = false;
};

// Speech requests from every screen to the floating cat, and the switch that hides it.
class CatTalk {
public:
    CatTalk() = delete;

    // Empty at start, then the last accepted request; notified once per accepted request.
    static Observable<std::optional<CatSay>>& say();
    // True while at least one screen holds the cat hidden (see CatHide).
    static const Observable<bool>& hidden();
    static void hide();
    static void unhide();

    // Posts a request that the cool-down (one for the whole application) or the chance may drop.
    static void talk(QString text, CatTalkOptions options = {});
    // The greeting for the current local hour.
    static QString greeting();
    static QString greetingFor(int hour);

    // Clock and random source (uniform in [0, 1)); an empty function restores the real one.
    static void setClock(std::function<QDateTime()> clock);
    static void setRandom(std::function<double()> random);
};

// Holds the floating cat hidden while it lives; several holders may overlap.
class CatHide {
public:
    CatHide() { CatTalk::hide(); }
    ~CatHide() { CatTalk::unhide(); }
    CatHide(const CatHide&) = delete;
    CatHide& operator=(const CatHide&) = delete;
};
