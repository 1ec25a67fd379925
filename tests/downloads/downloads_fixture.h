#pragma once
// Shared by the tests of the download screens: a fresh gateway on a loopback backend, a
// fresh download centre and a private download folder, and small widget helpers.

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "downloads/download_center.h"
#include "support/api_support.h"
#include "support/support.h"
#include "ui/elided_label.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace downloadstest {

struct Fixture {
    std::unique_ptr<bvtest::TestBackend> backend;
    std::unique_ptr<QTemporaryDir> root;
    QString folder;

    // The centre goes before the gateway whose preferences it holds.
    bool start() {
        DownloadCenter::resetInstance();
        apitest::freshApi();
        backend = std::make_unique<bvtest::TestBackend>();
        if (!apitest::initApi()) return false;
        root = std::make_unique<QTemporaryDir>();
        folder = root->filePath("downloads");
        Api::I().prefs().setString(QString(prefkeys::downloadDirectory), folder);
        return true;
    }
    void stop() {
        DownloadCenter::resetInstance();
        backend.reset();
    }
    dev::DevServer& server() { return backend->server(); }
    QString url(const QString& path) const { return backend->server().url(path); }
};

inline void tap(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The text of a label by object name, "<none>" when there is none.
inline QString text(QWidget* in, const char* name) {
    auto* l = in ? in->findChild<ElidedLabel*>(QLatin1String(name)) : nullptr;
    return l ? l->text() : QString("<none>");
}

inline QStringList texts(const QList<QWidget*>& widgets, const char* name) {
    QStringList out;
    for (QWidget* w : widgets) out << text(w, name);
    return out;
}

}  // namespace downloadstest
