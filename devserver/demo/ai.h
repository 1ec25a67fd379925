#pragma once

#include "demo/demo.h"

#include <QDate>
#include <QMap>
#include <QString>

// The assistant of the demo backend: its daily allowances and how long a reply takes.
namespace dev {

struct AiDemo {
    int guestDaily = 10;
    int userDaily = 50;
    // Long enough for the client's first status step to show.
    int replyDelayMs = 1200;
    QDate day;
    QMap<QString, int> asked;  // "guest" or "user:<id>" -> questions today
};

// Hold the state's mutex while changing it.
AiDemo& aiDemoOf(DemoState& state);

}  // namespace dev
