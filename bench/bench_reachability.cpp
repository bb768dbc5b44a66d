// The status sweep at scale, with baselines measured in the same run:
//   1,000 rows whose connection attempts time out (a fake ping answers at
//   once), against the ideal ceil(rows / probes at once) x the time-out;
//   1,000 rows on accepting loopback ports, against a plain sequential
//   connect loop over the same rows on a worker thread;
//   UI-thread wake-ups per sweep and the longest UI stall, also for a sweep
//   of 100,000 rows and a manual test of 10,000;
//   10,000 rows by host name (a stand-in resolver answering at once) against
//   the same rows by IPv4 address, and with one name whose lookup hangs.
// Each figure is min / median / max over interleaved rounds after a warm-up.
// Usage: bench_reachability [rounds] [time-out ms] [rows timing out] [names]
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "widgets/dialogs.h"
#include "app/remote_server_manager.h"
#include "bench_figures.h"
#include "core/reachability/probe_pool.h"
#include "loopback_listener.h"
#include "platform/platform.h"
#include "platform/platform_ops.h"
#include <optional>

namespace {

// Accepts and closes connections on a port of 127.0.0.1 until the process ends.
quint16 start_listener() {
    auto* listener = new LoopbackListener(4096);  // lives until the process ends
    const int fd = listener->fd();
    std::thread([fd] {
        for (;;) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) ::close(c);
        }
    }).detach();
    return listener->port();
}

// Longest gap between ticks of a 5 ms timer on the UI thread, the stretches
// from the start to the first tick and from the last tick to the reading
// included: work shorter than two ticks has a stall too.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallMeter() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        timer.start(5);
    }
    // Beyond the timer's own period; never below nothing.
    double worst_ms() const {
        const qint64 gap = std::max(worst, clock.nsecsElapsed() - last);
        return std::max(0.0, gap / 1e6 - 5.0);
    }
};

// Times the event loop woke up while counting.
struct WakeCounter {
    int wakes = 0;
    QMetaObject::Connection c;
    WakeCounter() {
        c = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                             [this] { ++wakes; });
    }
    ~WakeCounter() { QObject::disconnect(c); }
};

// Runs the event loop as the program does (blocking, not spinning) until
// done() holds, looking every millisecond.
bool wait_until(const std::function<bool()>& done, qint64 limit_ms) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    bool ok = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) ok = true;
        if (ok || t.elapsed() > limit_ms) loop.quit();
    });
    check.start(1);
    loop.exec();
    return ok;
}

Figures figures;

QList<ServerRecord> rows_on(const std::vector<quint16>& ports, int count) {
    QList<ServerRecord> out;
    for (int i = 0; i < count; ++i)
        out.append({QStringLiteral("127.0.0.1"),
                    QString::number(ports[size_t(i) % ports.size()]),
                    QStringLiteral("u"),
                    {},
                    QStringLiteral("未检测"),
                    {},
                    {}});
    return out;
}

// The inventory file the window loads at start-up, as a user's would be.
void write_inventory(const QList<ServerRecord>& records) {
    QFile f(QStringLiteral("server_config.txt"));
    f.open(QIODevice::WriteOnly);
    for (const ServerRecord& r : records)
        f.write(QStringLiteral("%1|%2|%3||%4|%5|%6\r\n")
                    .arg(r.ip, r.port, r.username, r.status, QStringLiteral("r"), QStringLiteral("g"))
                    .toUtf8());
}

struct Sweep {
    double ms = 0;
    double stall = 0;
    int wakes = 0;
    bool finished = false;
};

// One sweep over `records` in a fresh window; done when every row shows `expected`.
Sweep sweep(const QList<ServerRecord>& records, const QString& expected, std::chrono::milliseconds timeout,
            bool count_wakes, std::optional<PlatformOps> ops = std::nullopt) {
    write_inventory(records);
    QMainWindow root;
    ManagerOptions options;
    options.platform = std::move(ops);
    options.start_status_sweep = false;
    options.sweep_first_delay = std::chrono::milliseconds(0);
    options.sweep_interval = std::chrono::hours(1);
    options.probe_timeout = timeout;
    RemoteServerManager m(&root, options);
    QCoreApplication::processEvents();  // what start-up leaves for right after the first frame
    const QList<RowHandle> rows = m.table().rows();
    // Rows finish in any order; a cursor keeps each look short.
    qsizetype first_open = 0;
    auto all_done = [&] {
        // A name that never resolved ends as unresolvable.
        auto done = [&](const QString& shown) { return shown == expected || shown == QStringLiteral("无法解析"); };
        while (first_open < rows.size() && done(m.table().values(rows[first_open])->at(3))) ++first_open;
        return first_open == rows.size();
    };
    Sweep s;
    std::unique_ptr<StallMeter> meter;
    std::unique_ptr<WakeCounter> wakes;
    if (count_wakes) wakes = std::make_unique<WakeCounter>();
    else meter = std::make_unique<StallMeter>();
    QElapsedTimer t;
    t.start();
    m.check_server_status_start();
    s.finished = wait_until(all_done, 20 * 60 * 1000);
    s.ms = t.nsecsElapsed() / 1e6;
    if (meter) s.stall = meter->worst_ms();
    if (wakes) s.wakes = wakes->wakes;
    return s;
}

// A resolver that knows every name of the benchmark as 127.0.0.1 at once,
// but for hangs.bench.test, which never answers.
PlatformOps with_stand_in_resolver() {
    PlatformOps ops = real_platform_ops();
    ops.resolve_host = [](const std::string& name, std::vector<platform::NetAddress>* found, std::string*) {
        if (name == "hangs.bench.test") {
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        platform::NetAddress a;
        platform::numeric_address("127.0.0.1", &a);
        found->push_back(a);
        return platform::LookupStatus::Found;
    };
    return ops;
}

QList<ServerRecord> named_rows(const std::vector<quint16>& ports, int count, bool one_hangs) {
    QList<ServerRecord> out = rows_on(ports, count);
    for (int i = 0; i < count; ++i) out[i].ip = QStringLiteral("srv-%1.bench.test").arg(i);
    if (one_hangs) out[count / 2].ip = QStringLiteral("hangs.bench.test");
    return out;
}

// A manual test of every row; its stall.
double manual_test_stall(const QList<ServerRecord>& records) {
    write_inventory(records);
    QMainWindow root;
    ManagerOptions options;
    options.start_status_sweep = false;
    RemoteServerManager m(&root, options);
    QCoreApplication::processEvents();
    m.table().select(m.table().rows());
    StallMeter meter;
    m.test_connection();
    wait_until([&m] { return m.status_line() == QStringLiteral("服务器连接测试完成"); }, 20 * 60 * 1000);
    return meter.worst_ms();
}

// Sweeps by host name against the same rows by address, and with one lookup
// that hangs; round 0 warms up.
void name_sweeps(const std::vector<quint16>& accepting, int rounds, std::chrono::milliseconds timeout) {
    const double timeout_ms = double(timeout.count());
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        const Sweep by_address = sweep(rows_on(accepting, 10000), QStringLiteral("在线"), timeout, false);
        const Sweep by_name = sweep(named_rows(accepting, 10000, false), QStringLiteral("在线"), timeout, false,
                                    with_stand_in_resolver());
        const Sweep one_hung =
            sweep(named_rows(accepting, 10000, true), QStringLiteral("在线"), timeout, false, with_stand_in_resolver());
        if (round == 0) continue;
        figures.note(QStringLiteral("sweep, 10,000 rows by IPv4 address (ms)"), by_address.ms);
        figures.note(QStringLiteral("sweep, 10,000 rows by host name (ms)"), by_name.ms);
        figures.note(QStringLiteral("  ratio of names to addresses"), by_name.ms / by_address.ms);
        figures.note(QStringLiteral("  longest UI stall, by host name (ms)"), by_name.stall);
        figures.note(QStringLiteral("sweep, 10,000 names, one lookup hangs (ms)"), one_hung.ms);
        figures.note(QStringLiteral("  added by the hung lookup, in time-outs"),
                     (one_hung.ms - by_name.ms) / timeout_ms);
        figures.note(QStringLiteral("  longest UI stall, one lookup hangs (ms)"), one_hung.stall);
    }
}

// A ping that answers at once, first on PATH.
void install_answering_ping(const QTemporaryDir& dir) {
    QFile ping(dir.filePath(QStringLiteral("ping")));
    ping.open(QIODevice::WriteOnly);
    ping.write("#!/bin/sh\nexit 0\n");
    ping.close();
    ping.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + qgetenv("PATH"));
}

// 1,000 accepting rows: the sweep beside a plain connect loop on a worker
// thread over the same rows. Round 0 warms up.
void accepting_sweeps(const QList<ServerRecord>& rows, int rounds, int timeout_ms) {
    const auto timeout = std::chrono::milliseconds(timeout_ms);
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer t;
        t.start();
        std::thread([&] {
            std::string error;
            for (const ServerRecord& r : rows)
                platform::tcp_connect_code(0x7F000001u, r.port.toUShort(), timeout_ms, &error);
        }).join();
        const double plain = t.nsecsElapsed() / 1e6;
        const Sweep up = sweep(rows, QStringLiteral("在线"), timeout, false);
        const Sweep up_wakes = sweep(rows, QStringLiteral("在线"), timeout, true);
        if (round == 0) continue;
        figures.note(QStringLiteral("plain connect loop, 1,000 accepting rows (ms)"), plain);
        figures.note(QStringLiteral("sweep, 1,000 accepting rows (ms)"), up.ms);
        figures.note(QStringLiteral("  ratio to the plain loop"), up.ms / plain);
        figures.note(QStringLiteral("  longest UI stall (ms)"), up.stall);
        figures.note(QStringLiteral("  UI wake-ups per sweep"), up_wakes.wakes);
    }
}

// Rows that time out, against the time the pool's width allows at best.
void silent_sweeps(const QList<ServerRecord>& rows, int rounds, int timeout_ms) {
    for (int round = 1; round <= rounds; ++round) {
        const Sweep down = sweep(rows, QStringLiteral("在线(仅ping通)"), std::chrono::milliseconds(timeout_ms), false);
        figures.note(QStringLiteral("sweep, %1 rows timing out (ms)").arg(rows.size()), down.ms);
        const double ideal = std::ceil(double(rows.size()) / reachability::probe_pool_width()) * timeout_ms;
        figures.note(QStringLiteral("  ratio to the ideal %1 ms").arg(ideal, 0, 'f', 0), down.ms / ideal);
        figures.note(QStringLiteral("  longest UI stall, timing out (ms)"), down.stall);
    }
}

void large_sweeps(const std::vector<quint16>& accepting, int rounds, int timeout_ms) {
    for (int round = 1; round <= rounds; ++round) {
        const Sweep big =
            sweep(rows_on(accepting, 100000), QStringLiteral("在线"), std::chrono::milliseconds(timeout_ms), false);
        figures.note(QStringLiteral("sweep, 100,000 accepting rows (ms)"), big.ms);
        figures.note(QStringLiteral("  longest UI stall, 100,000 rows (ms)"), big.stall);
        figures.note(QStringLiteral("manual test, 10,000 accepting rows: longest UI stall (ms)"),
                     manual_test_stall(rows_on(accepting, 10000)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int timeout_ms = argc > 2 ? std::max(100, atoi(argv[2])) : 3000;
    const int silent_rows = argc > 3 ? std::max(1, atoi(argv[3])) : 1000;
    // "names": only the sweeps by host name and their baseline.
    const bool names_only = argc > 4 && QByteArray(argv[4]) == "names";
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    install_answering_ping(dir);

    std::vector<quint16> accepting;
    for (int i = 0; i < 4; ++i) accepting.push_back(start_listener());
    std::vector<std::unique_ptr<SilentPort>> silent;
    std::vector<quint16> silent_ports;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<SilentPort>());
        silent_ports.push_back(silent.back()->port());
    }
    if (!names_only) {
        accepting_sweeps(rows_on(accepting, 1000), rounds, timeout_ms);
        // The slow ones: fewer rounds when asked for many.
        silent_sweeps(rows_on(silent_ports, silent_rows), std::min(rounds, 5), timeout_ms);
        large_sweeps(accepting, std::min(rounds, 3), timeout_ms);
    }
    name_sweeps(accepting, std::min(rounds, 5), std::chrono::milliseconds(timeout_ms));

    std::printf("probes at once: %d, connection time-out: %d ms\n", reachability::probe_pool_width(), timeout_ms);
    figures.print("figure", [](const QString& name) { return name.contains(QStringLiteral("ratio")) ? 2 : 1; });
    std::fflush(stdout);
    std::_Exit(0);
}
