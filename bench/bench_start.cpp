// Time from exec to the main window being mapped on the X server: the program (host and
// application, in a private home that keeps its cache between runs) against a bare Qt
// window built with the same flags, alternating which goes first; one warm-up run of each
// is dropped. Run under Xvfb: xvfb-run -a bench_start [--runs 15]
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from exec to the first top-level window of the child mapping, or < 0.
double timeToMap(xcb_connection_t* c, const char* program) {
    // Events of earlier runs are gone before the clock starts.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    double ms = -1;
    const int fd = xcb_get_file_descriptor(c);
    while (ms < 0) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > 20000) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!map->override_redirect && ms < 0)
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) break;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_start leaves out what happens after the window maps (the first page's content arriving)\n");
    int runs = 15;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));

    char home[] = "/tmp/bench-start-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::string dir = std::string(home) + "/" + var;
        mkdir(dir.c_str(), 0700);
        setenv(var, dir.c_str(), 1);
    }
    // Nothing answers here: the window maps before the start sequence waits on the backend.
    setenv("BRIVSTORE_SITE", "http://127.0.0.1:9", 1);

    int screenIndex = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenIndex);
    if (xcb_connection_has_error(c)) {
        std::printf("no X server (run under xvfb-run)\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenIndex; ++i) xcb_screen_next(&it);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, it.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const char* programs[] = {BV_HOST_PROGRAM, BV_BARE_WINDOW};
    std::vector<double> times[2];
    for (int run = 0; run <= runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const int which = (run % 2) ? 1 - k : k;
            const double ms = timeToMap(c, programs[which]);
            if (ms < 0) {
                std::printf("%s: no window within 20 s\n", programs[which]);
                return 1;
            }
            if (run > 0) times[which].push_back(ms);
        }
    }
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) ratios.push_back(times[0][i] / times[1][i]);
    std::printf(
        "exec to window mapped, %d runs each, alternating: program median %.1f ms (min %.1f), "
        "bare Qt window median %.1f ms (min %.1f), ratio of medians %.2f, median of per-run ratios %.2f\n",
        runs, median(times[0]), *std::min_element(times[0].begin(), times[0].end()), median(times[1]),
        *std::min_element(times[1].begin(), times[1].end()), median(times[0]) / median(times[1]),
        median(ratios));
    xcb_disconnect(c);
    std::filesystem::remove_all(home);
    return 0;
}
