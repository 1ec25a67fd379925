#pragma once
// A loopback backend and a gateway that talks to it, new for every test; and a run without
// the built-in snapshots.

#include "core/time_scale.h"
#include "platform/host_context.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace bvtest {

struct GatewayPerTest {
    std::unique_ptr<TestBackend> backend;

    // The old backend goes first: it gives the site setting back as it found it.
    bool start(TestBackend::Demo demo = TestBackend::NoDemo) {
        backend.reset();
        backend = std::make_unique<TestBackend>(demo);
        apitest::freshApi();
        return apitest::initApi();
    }
    void stop() { backend.reset(); }
};

// A test class whose every test starts on its own backend and gateway, with instant
// animations and timers; its slots run before and after the derived class's tests.
class GatewayTest : public QObject {
    Q_OBJECT

protected:
    GatewayPerTest _gateway;

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    void init() {
        timescale::set(0);
        QVERIFY(_gateway.start());
    }
    void cleanup() {
        timescale::set(1);
        _gateway.stop();
    }
    void cleanupTestCase() { Api::resetForTests(); }
};

// No built-in snapshots while it lives: the assets folder is an empty one.
struct NoSnapshots {
    QTemporaryDir dir;
    QByteArray path = dir.path().toUtf8();
    bv_host host{};
    NoSnapshots() {
        host.assets_dir = path.constData();
        HostContext::attach(&host);
    }
    ~NoSnapshots() { HostContext::attach(nullptr); }
};

}  // namespace bvtest
