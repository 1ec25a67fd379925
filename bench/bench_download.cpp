// Throughput of the download engine on a 1 GiB file served on loopback, against curl
// writing to the same disk, curl writing to /dev/null (what the network path gives) and a
// plain local copy of the file (what the disk takes); the order turns every run. Then the
// engine's own memory over 10 downloads. The file and its server live in a child process,
// so neither the server nor the generator's buffer is counted in this one.
// Run: bench_download [size in MiB, default 1024] [runs, default 4]
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "downloads/download_center.h"
#include "downloads/download_dir.h"
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    return v.empty() ? 0 : v[v.size() / 2];
}

// The child: writes the file, serves it, prints its address and stays until stdin closes.
int serve(const QString& source, qint64 size) {
    if (!writeBigFile(source, size)) return 1;
    dev::DevServer server;
    if (server.start() < 0) return 1;
    dev::ServedFile served;
    served.diskPath = source;
    server.serveFile(QStringLiteral("/big.bin"), served);
    std::printf("%s\n", server.url(QStringLiteral("/big.bin")).toUtf8().constData());
    std::fflush(stdout);
    QSocketNotifier stdinClosed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinClosed, &QSocketNotifier::activated, qApp, [] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) QCoreApplication::quit();
    });
    QCoreApplication::exec();
    server.stop();
    return 0;
}

// Seconds for one engine download into `folder`, or < 0 on failure.
double engineDownload(Prefs& prefs, const QString& url, qint64 size, QString* error) {
    DownloadCenter center(prefs);
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    const DownloadTaskPtr task = center.start({url}, QStringLiteral("big.bin"), size);
    QObject::connect(&center, &DownloadCenter::changed, &loop, [&] {
        if (task->status != TaskStatus::Downloading && task->status != TaskStatus::Waiting) loop.quit();
    });
    if (task->status == TaskStatus::Downloading || task->status == TaskStatus::Waiting) loop.exec();
    const double sec = clock.nsecsElapsed() / 1e9;
    const bool ok = task->status == TaskStatus::Done && QFileInfo(task->path).size() == size;
    if (!ok) *error = task->error;
    QFile::remove(task->path);
    center.remove(task);
    return ok ? sec : -1;
}

// Seconds for a program run that must leave `output` at `size` bytes (none for /dev/null).
double timedProgram(const QString& program, const QStringList& args, const QString& output, qint64 size) {
    QElapsedTimer clock;
    clock.start();
    const int rc = QProcess::execute(program, args);
    const double sec = clock.nsecsElapsed() / 1e9;
    const bool ok = rc == 0 && (output.isEmpty() || QFileInfo(output).size() == size);
    if (!output.isEmpty()) QFile::remove(output);
    return ok ? sec : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_download leaves out the download sheets and the UI thread: the engine's throughput and memory "
        "alone\n");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--serve")) return serve(args[2], args[3].toLongLong());

    const qint64 mib = args.size() > 1 ? args[1].toLongLong() : 1024;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 4;
    const qint64 size = mib << 20;
    QTextStream out(stdout);

    QTemporaryDir root;  // removed, the big file included, when the program ends
    const QString source = root.filePath(QStringLiteral("source.bin"));
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {"--serve", source, QString::number(size)});
    if (!server.waitForReadyRead(600000)) {
        out << "the file server did not start\n";
        return 1;
    }
    const QString url = QString::fromUtf8(server.readLine().trimmed());

    Prefs prefs(root.filePath(QStringLiteral("prefs.json")));
    const QString folder = root.filePath(QStringLiteral("downloads"));
    prefs.setString(prefkeys::downloadDirectory, folder);
    QDir().mkpath(folder);

    // 1. Memory: the engine alone in this process over 10 downloads.
    const qint64 rssBefore = statusKb("VmRSS:");
    for (int i = 0; i < 10; ++i) {
        QString error;
        if (engineDownload(prefs, url, size, &error) < 0) {
            out << "engine failed: " << error << "\n";
            return 1;
        }
        ::sync();
    }
    out << QStringLiteral(
               "engine memory over 10 downloads of %1 MiB: RSS before %2 MiB, after %3 MiB, peak %4 MiB\n")
               .arg(mib)
               .arg(rssBefore / 1024.0, 0, 'f', 1)
               .arg(statusKb("VmRSS:") / 1024.0, 0, 'f', 1)
               .arg(statusKb("VmHWM:") / 1024.0, 0, 'f', 1);
    out.flush();

    // 2. Throughput, each way once per run, the order turned by one every run.
    const QString onDisk = root.filePath(QStringLiteral("downloads/other.bin"));
    struct Way {
        const char* name;
        std::function<double()> run;
        std::vector<double> rates;
    };
    QString engineError;
    std::vector<Way> ways = {
        {"engine to disk", [&] { return engineDownload(prefs, url, size, &engineError); }, {}},
        {"curl to disk",
         [&] {
             return timedProgram("curl", {"-s", "-o", onDisk, url}, onDisk, size);
         },
         {}},
        {"curl to /dev/null",
         [&] {
             return timedProgram("curl", {"-s", "-o", "/dev/null", url}, {}, size);
         },
         {}},
        {"local copy (cp)",
         [&] {
             return timedProgram("cp", {source, onDisk}, onDisk, size);
         },
         {}},
    };
    for (int run = 0; run < runs; ++run) {
        out << QStringLiteral("run %1:").arg(run + 1);
        for (size_t k = 0; k < ways.size(); ++k) {
            Way& w = ways[(k + size_t(run)) % ways.size()];
            ::sync();  // the last writer's dirty pages are not the next one's burden
            const double sec = w.run();
            if (sec < 0) {
                out << "\n" << w.name << " failed " << engineError << "\n";
                return 1;
            }
            w.rates.push_back(size / sec / 1048576);
            out << QStringLiteral("  %1 %2 MiB/s")
                       .arg(QString::fromLatin1(w.name))
                       .arg(w.rates.back(), 0, 'f', 0);
        }
        out << "\n";
        out.flush();
    }
    const double engine = median(ways[0].rates);
    out << QStringLiteral("median of %1 runs (MiB/s): ").arg(runs);
    for (const Way& w : ways)
        out << QStringLiteral("%1 %2; ").arg(QString::fromLatin1(w.name)).arg(median(w.rates), 0, 'f', 0);
    out << "\n";
    out << QStringLiteral("engine ÷ curl to disk %1, ÷ curl to /dev/null %2, ÷ local copy %3\n")
               .arg(engine / median(ways[1].rates), 0, 'f', 3)
               .arg(engine / median(ways[2].rates), 0, 'f', 3)
               .arg(engine / median(ways[3].rates), 0, 'f', 3);
    server.closeWriteChannel();
    server.waitForFinished();
    return 0;
}
