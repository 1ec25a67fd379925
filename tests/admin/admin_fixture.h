#pragma once
// The console tests: the demo backend, new for every test, with its administrator signed in.

#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/sheet.h"

#include <QTest>

namespace admintest {

struct AdminGateway {
    bvtest::GatewayPerTest gateway;

    dev::DevServer& backend() { return gateway.backend->server(); }
    dev::DemoState& demo() { return *backend().demo(); }

    // A fresh demo backend and gateway, signed in as `who` (nobody for nullptr).
    bool start(const char* who = dev::kDemoAdmin) {
        timescale::set(0);
        if (!gateway.start(bvtest::TestBackend::WithDemo)) return false;
        return !who || apitest::signInDemo(*gateway.backend, who);
    }
    void stop() {
        bvtest::waitFor([] { return ToastQueue::I().phase() == ToastQueue::Phase::Idle; });
        timescale::set(1);
        // The gateway goes first, with what it still waits for.
        Api::resetForTests();
        gateway.stop();
    }
};

// The texts of the labels under `in` with that object name, in order.
inline QStringList labels(QWidget* in, const char* name) {
    QStringList out;
    for (auto* l : in->findChildren<ElidedLabel*>(QLatin1String(name))) out << l->text();
    return out;
}

// The sheet on top of the pane, if any.
inline SheetPage* sheetOn(bvtest::Pane& pane) {
    return qobject_cast<SheetPage*>(pane.nav->top());
}

}  // namespace admintest
