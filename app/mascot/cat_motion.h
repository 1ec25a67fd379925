#pragma once

#include "mascot/cat_talk.h"

// How fast the parts of a resting cat move through its loop, and so which steps of the loop
// are worth drawing: a step once some part has moved about a pixel and a half (every 3rd
// step at the most, every 12th at the least), the blink's steps and the loop's end always.
struct CatMotion {
    // The loop's phase is taken in steps of 1/240.
    static constexpr int kSteps = 240;

    // The drawn width in pixels.
    double widthPx = 76;
    int loopMs = 4000;
    // The tail's swing (in units of 1.6 radians) by mood: asleep, awake.
    double sleepTail = 0.14;
    double tail = 0.14;
    // The bob's lift in drawing units and how many times a loop it goes up and down.
    double bob = 1.2;
    int bobCycles = 1;
    // The steps at which the eyes close and open again (kSteps: at the loop's end).
    int blinkShut = kSteps;
    int blinkOpen = kSteps;

    // The fastest any part moves at this step, in pixels a second.
    double speed(int step, CatMood mood) const;
    // The next step to draw after `step`; kSteps is the start of the next loop.
    int nextStep(int step, CatMood mood) const;
};
