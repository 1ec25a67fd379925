// Throughput of the download engine against curl on the same 1 GiB file served on
// loopback, and the engine's peak memory. Run: bench_download [size in MiB, default 1024].

#include "core/prefs.h"
#include "downloads/download_center.h"
#include "downloads/download_dir.h"
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool writeBigFile(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(8 << 20, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 left = bytes; left > 0; left -= block.size())
        if (f.write(block.constData(), std::min<qint64>(left, block.size())) < 0) return false;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 size = mib << 20;
    QTextStream out(stdout);

    QTemporaryDir root;  // removed, 1 GiB file included, when the program ends
    const QString source = root.filePath(QStringLiteral("source.bin"));
    if (!writeBigFile(source, size)) {
        out << "cannot write the source file\n";
        return 1;
    }
    dev::DevServer server;
    if (server.start() < 0) return 1;
    dev::FileSpec fileSpec;
    fileSpec.diskPath = source;
    server.serveFile(QStringLiteral("/big.bin"), fileSpec);
    const QString url = server.url(QStringLiteral("/big.bin"));

    Prefs prefs(root.filePath(QStringLiteral("prefs.json")));
    const QString folder = root.filePath(QStringLiteral("downloads"));
    prefs.setString(QString::fromLatin1(kDownloadDirectoryKey), folder);
    const qint64 rssBefore = statusKb("VmRSS:");

    std::vector<double> curlRates, engineRates, ratios;
    for (int run = 0; run < 3; ++run) {
        const QString curlOut = root.filePath(QStringLiteral("curl.bin"));
        QElapsedTimer clock;
        clock.start();
        const int rc = QProcess::execute(QStringLiteral("curl"), {"-s", "-o", curlOut, url});
        const double curlSec = clock.nsecsElapsed() / 1e9;
        if (rc != 0 || QFileInfo(curlOut).size() != size) {
            out << "curl failed\n";
            return 1;
        }
        QFile::remove(curlOut);

        DownloadCenter center(prefs);
        QEventLoop loop;
        clock.restart();
        const DownloadTaskPtr task = center.start({url}, QStringLiteral("big.bin"), size);
        QObject::connect(&center, &DownloadCenter::changed, &loop, [&] {
            if (task->status != QLatin1String("downloading")) loop.quit();
        });
        if (task->status == QLatin1String("downloading")) loop.exec();
        const double engineSec = clock.nsecsElapsed() / 1e9;
        if (task->status != QLatin1String("done")) {
            out << "engine failed: " << task->error << "\n";
            return 1;
        }
        QFile::remove(task->path);
        center.remove(task);

        const double c = size / curlSec / 1048576, e = size / engineSec / 1048576;
        curlRates.push_back(c);
        engineRates.push_back(e);
        ratios.push_back(e / c);
        out << QStringLiteral("run %1: curl %2 MiB/s, engine %3 MiB/s, ratio %4\n")
                   .arg(run + 1)
                   .arg(c, 0, 'f', 0)
                   .arg(e, 0, 'f', 0)
                   .arg(e / c, 0, 'f', 3);
        out.flush();
    }
    out << QStringLiteral("median: curl %1 MiB/s, engine %2 MiB/s, ratio %3 (median of per-run ratios %4)\n")
               .arg(median(curlRates), 0, 'f', 0)
               .arg(median(engineRates), 0, 'f', 0)
               .arg(median(engineRates) / median(curlRates), 0, 'f', 3)
               .arg(median(ratios), 0, 'f', 3);
    out << QStringLiteral("memory: RSS before %1 MiB, peak (VmHWM) %2 MiB, file %3 MiB\n")
               .arg(rssBefore / 1024.0, 0, 'f', 1)
               .arg(statusKb("VmHWM:") / 1024.0, 0, 'f', 1)
               .arg(mib);
    server.stop();
    return 0;
}
