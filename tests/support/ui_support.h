#pragma once
// Helpers of the screen tests: finding parts, tapping them, the toasts shown meanwhile,
// JSON fixtures, and the backend and gateway that each test function starts afresh with.

#include "core/time_scale.h"
#include "support/api_support.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

namespace bvtest {

// The first visible descendant of `in` with the object name, else the first one at all.
template <class W = QWidget>
W* child(QWidget* in, const char* name) {
    if (!in) return nullptr;
    const QList<W*> all = in->findChildren<W*>(QLatin1String(name));
    for (W* w : all)
        if (w->isVisibleTo(in)) return w;
    return all.value(0);
}

// The pill button of `in` with the label.
inline PillBtn* pill(QWidget* in, const QString& label) {
    if (!in) return nullptr;
    for (auto* p : in->findChildren<PillBtn*>())
        if (p->label() == label) return p;
    return nullptr;
}

// The content of the sheet on top of `nav`, when it is a W.
template <class W = QWidget>
W* topSheet(Navigator* nav) {
    auto* page = qobject_cast<SheetPage*>(nav->top());
    return page ? qobject_cast<W*>(page->content()) : nullptr;
}

inline void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A JSON object written with single quotes, so fixtures read without escapes.
inline QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Every toast that begins to show while it lives, in order.
struct Toasts {
    QStringList texts;
    QObject scope;
    Toasts() {
        QObject::connect(&ToastQueue::I(), &ToastQueue::started, &scope,
                         [this](const QString& t) { texts << t; });
    }
};

// The loopback backend of a test case, and a gateway on empty folders for each test.
class ScreenBackend {
public:
    // In initTestCase.
    bool start() {
        initTestEnvironment();
        _backend = std::make_unique<TestBackend>();
        return _backend->ok();
    }
    dev::DevServer& server() { return _backend->server(); }
    // In init: a new gateway, time stopped, no routes, scripts or requests left.
    bool fresh() {
        apitest::freshApi();
        timescale::set(0);
        server().clearRoutes();
        server().clearScripts();
        server().clearLog();
        return apitest::initApi();
    }
    // In cleanup: toasts that are still leaving hold up later ones.
    void settle() {
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
    }
    // In cleanupTestCase.
    void stop() {
        Api::resetForTests();
        _backend.reset();
    }

private:
    std::unique_ptr<TestBackend> _backend;
};

}  // namespace bvtest
