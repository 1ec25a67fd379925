#pragma once

class QTimer;

// Polls the notifications: at once, every two minutes, when the app comes back to the
// foreground and whenever the signed-in user changes. The shell starts it once.
class NotifyTicker {
public:
    NotifyTicker() = delete;

    static constexpr int kPeriodMs = 120000;

    // Starts again from the beginning when called again: one timer, one listener each.
    static void start();
    // The poll timer, null before the first start.
    static QTimer* timer();
    // Tests: the period of the timer started next.
    static void setPeriodForTests(int ms);
};
