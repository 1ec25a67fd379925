#pragma once
// Screen tests on the stateful demo backend: a new backend and gateway for every test, time
// stopped, and (unless the test class says otherwise) the demo account signed in.

#include "core/time_scale.h"
#include "demo/demo.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "ui/elided_label.h"
#include "ui/toast.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace bvtest {

class DemoScreenTest : public QObject {
    Q_OBJECT

protected:
    GatewayPerTest _gateway;
    TestBackend& backend() { return *_gateway.backend; }
    dev::DevServer& server() { return _gateway.backend->server(); }
    // Each test starts signed in as the demo account.
    virtual bool startSignedIn() const { return true; }
    // Process-wide state the class's tests reset first.
    virtual void prepare() {}

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    void init() {
        timescale::set(0);
        prepare();
        QVERIFY(_gateway.start(TestBackend::WithDemo));
        if (startSignedIn()) QVERIFY(apitest::signInDemo(backend()));
    }
    void cleanup() {
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
        _gateway.stop();
    }
    void cleanupTestCase() { Api::resetForTests(); }
};

// A pane with a new `Page` pushed over its first page.
template <class Page>
struct PagePane : ToastPane {
    Page* page = new Page;
    explicit PagePane(QSize size = {1000, 900}) : ToastPane(size) { nav->push(page, noTransition()); }
    // Still on the navigator (not closed).
    bool open() const { return nav->contains(page); }
};

// Delivers what is posted, twice: an answer delivered by the first pass may rebuild a section,
// and the new widgets' show is queued behind it.
inline void settlePosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// The texts of the labels shown inside `root`, in widget order.
inline QStringList shownTexts(QWidget* root) {
    settlePosted();
    QStringList out;
    for (ElidedLabel* l : root->findChildren<ElidedLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

}  // namespace bvtest
