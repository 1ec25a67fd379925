#pragma once
// A loopback backend and a gateway that talks to it, new for every test; and a run without
// the built-in snapshots.

#include "platform/host_context.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QByteArray>
#include <QTemporaryDir>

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
