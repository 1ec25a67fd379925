#pragma once

#include "detail/line_probe.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

// The sheet that measures the download lines of one release file, lists the best three
// (all on request) and starts the download on the line the user picks, the other working
// lines following as fallbacks.
class SmartDownloadSheet : public QWidget {
    Q_OBJECT
public:
    using OnStart = std::function<void(QStringList addresses)>;

    // `asset` carries only line sources. Without a setup's preferences the probes use the
    // application's.
    SmartDownloadSheet(QJsonObject asset, OnStart onStart, ProbeSetup setup = {}, QWidget* parent = nullptr);

    bool testing() const { return _testing; }
    bool showAll() const { return _showAll; }
    bool testingRest() const { return _testingRest; }
    const QList<LineResult>& results() const { return _results; }

    // What the "查看全部线路" button does.
    void testRemaining();
    // A tap on the row of result `index`; failed lines cannot be picked.
    void pick(int index);

private:
    QCoro::Task<> _test();
    QCoro::Task<> _testRemaining();
    QCoro::Task<QList<LineResult>> probeAll(QList<QJsonObject> sources);
    void build();
    QWidget* buildRow(int index);

    QJsonObject _asset;
    OnStart _onStart;
    ProbeSetup _setup;
    QList<QJsonObject> _sources;
    QList<LineResult> _results;
    bool _testing = true;
    bool _showAll = false;
    bool _testingRest = false;
    QVBoxLayout* _body = nullptr;
};
