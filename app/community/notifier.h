#pragma once

// Placeholder until notification polling is built: the shell starts it once.
class NotifyTicker {
public:
    NotifyTicker() = delete;
    static void start() {}
};
