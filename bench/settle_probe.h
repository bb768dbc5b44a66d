#pragma once
// Start-up figures of the process it runs in, for the start-up benchmark:
// the CPU time of all threads until the process settles (the event loop has
// gone idle: nothing of the start-up is left), the longest stretch after
// the first frame in which the window's thread did not answer, and the peak
// memory; and when the first frame was on the screen, as a time of the
// system clock in milliseconds, for the parent to set against the moment it
// started the process. Prints "cpu_ms stall_ms peak_kb first_frame_ms" and
// ends the process.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <time.h>

namespace settle_probe {

inline double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The system clock, which a parent process reads the same way.
inline double wall_clock_ms() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Call after the window is shown; runs the event loop until settled.
// Settled: three ticks of 20 ms in a row in which the process used less
// than 1 ms of CPU; the figure is the CPU time when that quiet began.
[[noreturn]] inline void run_until_settled() {
    QElapsedTimer since_tick;
    since_tick.start();
    double last_cpu = cpu_ms();
    double quiet_from = last_cpu;
    int quiet_ticks = 0;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    int n = 0;
    double first_frame = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The first tick's wait holds the first frame itself.
        if (n > 0) longest = std::max(longest, since_tick.nsecsElapsed() / 1e6);
        else first_frame = wall_clock_ms();
        since_tick.restart();
        if (++n % 4 != 0) return;  // the quiet is judged every 20 ms
        const double now = cpu_ms();
        if (now - last_cpu < 1.0) {
            if (quiet_ticks++ == 0) quiet_from = last_cpu;
        } else {
            quiet_ticks = 0;
        }
        last_cpu = now;
        if (quiet_ticks < 3 && n < 6000) return;
        std::printf("%.1f %.1f %ld %.1f\n", quiet_from, longest, peak_kb(), first_frame);
        std::fflush(stdout);
        std::_Exit(0);
    });
    tick.start();
    QCoreApplication::exec();
    std::_Exit(1);
}

}  // namespace settle_probe
