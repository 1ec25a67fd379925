// The demo backend: `devserver [--port N]`, on 127.0.0.1 only, until SIGTERM or SIGINT.
#include "demo/demo.h"
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#ifndef Q_OS_WIN
#include <pthread.h>
#endif

// Exits with 2 for a bad command line, 1 when the server cannot start and 0 after an orderly stop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 8787;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // A `--port` with nothing after it fails this test and ends in the usage message.
        if (args[i] == u"--port" && i + 1 < args.size()) {
            bool ok = false;
            port = args[++i].toInt(&ok);
            // Text that is no number clears ok; 0 is refused too, so a system-chosen port cannot
            // be asked for.
            if (!ok || port <= 0 || port > 65535) {
                std::fprintf(stderr, "devserver: bad port\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: devserver [--port N]\n");
            return 2;
        }
    }

#ifndef Q_OS_WIN
    // Block the stop signals before any thread starts, then wait for one of them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads inherit this mask, so a stop signal cannot end the process through another thread
    // and stays pending until sigwait().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

    dev::DevServer server;
    server.enableDemo();
    if (server.start(port) < 0) {
        std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("devserver listening on %s\n", server.site().toUtf8().constData());
    // stdout is fully buffered into a pipe; flushed, the line reaches a waiting reader at once.
    std::fflush(stdout);

#ifndef Q_OS_WIN
    int received = 0;
    sigwait(&stopSignals, &received);
#else
    // Static, because a lambda must capture nothing to pass as a plain function pointer.
    static std::atomic<bool> stopRequested{false};
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    server.stop();
    return 0;
}
