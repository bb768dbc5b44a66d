// A status sweep and a manual test over 1,000 rows whose ports all accept on
// 127.0.0.1, against a plain loop of the same connection attempts; and the
// longest stall of the UI thread meanwhile.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QMainWindow>
#include <cstdio>
#include <thread>

#include "app/dialogs.h"
#include "app/remote_server_manager.h"
#include "loopback_listener.h"
#include "platform/platform.h"
#include "inventory/server_table.h"

namespace {

constexpr int kRows = 1000;
constexpr int kPorts = 4;

// Accepts and closes connections on a port of 127.0.0.1 until the process ends.
quint16 start_listener() {
    auto* listener = new LoopbackListener(1024);  // lives until the process ends
    const int fd = listener->fd();
    std::thread([fd] {
        for (;;) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) ::close(c);
        }
    }).detach();
    return listener->port();
}

// Longest gap between ticks of a 5 ms timer on the UI thread.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallMeter() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last) worst = std::max(worst, now - last);
            last = now;
        });
        timer.start(5);
    }
    double worst_ms() const { return worst / 1e6; }
};

// Runs the event loop as the program does (blocking, not spinning) until
// done() holds, looking every millisecond.
bool wait_until(const std::function<bool()>& done, int limit_ms) {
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    quint16 ports[kPorts];
    for (quint16& p : ports) p = start_listener();

    QElapsedTimer t;
    t.start();
    std::string error;
    for (int i = 0; i < kRows; ++i) platform::tcp_connect_code(0x7F000001u, ports[i % kPorts], 3000, &error);
    const double plain = t.nsecsElapsed() / 1e6;

    QMainWindow root;
    ManagerOptions options;
    options.sweep_first_delay = std::chrono::milliseconds(0);
    options.sweep_interval = std::chrono::hours(1);
    options.start_status_sweep = false;
    RemoteServerManager m(&root, options);
    for (int i = 0; i < kRows; ++i)
        m.inventory().append({QStringLiteral("127.0.0.1"), QString::number(ports[i % kPorts]), QStringLiteral("u"), {},
                          QStringLiteral("离线"), {}, {}});
    m.filter_by_group();
    // Rows share servers, so only the rows tell when the probes came back;
    // the sweep goes top to bottom, so the last row is the last to change.
    const RowHandle last_row = m.table().rows().last();
    auto all_online = [&m, last_row] { return m.table().values(last_row)->at(3) == QStringLiteral("在线"); };

    StallMeter sweep_meter;
    t.restart();
    m.check_server_status_start();
    const bool swept = wait_until(all_online, 60000);
    const double sweep = t.nsecsElapsed() / 1e6;
    const double sweep_stall = sweep_meter.worst_ms();

    StallMeter test_meter;
    m.table().select(m.table().rows());
    t.restart();
    m.test_connection();
    const bool tested = wait_until([&m] { return m.status_line() == QStringLiteral("服务器连接测试完成"); }, 60000);
    const double manual = t.nsecsElapsed() / 1e6;

    std::printf("plain loop of %d connection attempts: %8.1f ms\n", kRows, plain);
    std::printf("status sweep over %d rows:            %8.1f ms (%.2fx the plain loop)%s\n", kRows, sweep,
                sweep / plain, swept ? "" : " [did not finish]");
    std::printf("manual test of %d rows:               %8.1f ms (%.2fx the plain loop)%s\n", kRows, manual,
                manual / plain, tested ? "" : " [did not finish]");
    std::printf("longest UI stall: during the sweep %.1f ms, during the manual test %.1f ms\n", sweep_stall,
                test_meter.worst_ms());
    std::fflush(stdout);
    std::_Exit(0);
}
