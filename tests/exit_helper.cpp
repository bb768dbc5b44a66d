// Starts the program as main() does, with one job blocked waiting for the
// UI thread and one asleep, then closes the main window. The process must
// leave main at once with status 0.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <QTimer>
#include <QMainWindow>

#include <QDateTime>

#include "app/process_exit.h"
#include "loopback_listener.h"
#include "app/remote_server_manager.h"
#include "widgets/dialogs.h"

namespace {

void write_inventory(const QByteArray& lines) {
    QFile f(QStringLiteral("server_config.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(lines);
}

// "broken-config": the inventory file cannot be read. The real error box
// comes up during start-up and is closed by a timer, and the program must
// still be running afterwards.
void prepare_broken_config() {
    write_inventory("1.1.1.1|1|a||s|r|g\r\n\xff\r\n");
    QTimer::singleShot(200, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
}

// "probing": a sweep starts at once over servers that never answer, so that
// every probe of the pool is waiting when the window closes.
void prepare_probing(ManagerOptions& options, const SilentPort& silent) {
    QByteArray lines;
    for (int i = 0; i < 200; ++i) lines += QStringLiteral("127.0.0.1|%1|u||s|r|g\r\n").arg(silent.port()).toUtf8();
    write_inventory(lines);
    options.sweep_first_delay = std::chrono::milliseconds(0);
}

// "connecting": five sessions are launched through a client that starts
// nothing, and the window is not closed: the test ends the program with
// SIGTERM while their connection files wait for removal.
void prepare_connecting(ManagerOptions& options) {
    QByteArray lines;
    for (int i = 1; i <= 5; ++i) lines += QStringLiteral("10.0.0.%1|3389|u||s|r|g\r\n").arg(i).toUtf8();
    write_inventory(lines);
    options.client = sessions::ClientKind::Mstsc;
    options.temp_file_delay = std::chrono::milliseconds(600000);
    options.start_status_sweep = false;
    PlatformOps ops;
    ops.start_client = [](const std::string&, const std::string&, std::string*) { return true; };
    options.platform = ops;
}

// With no mode: one job asks the UI thread until it is never answered, one
// sleeps, and the window closes after a moment.
void block_jobs_and_close(RemoteServerManager& manager, QMainWindow& root) {
    QTimer::singleShot(200, &root, [&manager] {
        std::printf("running with %lld servers\n", static_cast<long long>(manager.inventory().records().size()));
        std::fflush(stdout);
    });
    BackgroundWork* work = &manager.work();
    work->start([work, receiver = BackgroundWork::Receiver(&root)](const std::stop_token&) {
        while (work->ask<int>(receiver, [] { return 1; })) {
        }
    });
    work->start([](const std::stop_token& stop) { BackgroundWork::sleep(stop, std::chrono::hours(1)); });
    QTimer::singleShot(300, &root, [&root] {
        std::fprintf(stderr, "closing at %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
        root.close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prepare_application();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    SilentPort silent;
    ManagerOptions options;
    if (mode == "broken-config") prepare_broken_config();
    if (mode == "probing") prepare_probing(options, silent);
    if (mode == "connecting") prepare_connecting(options);
    // "letting-go": every server of the folder's file is deleted (its secret
    // let go of) and the window closed at once; "letting-go-and-wait" waits
    // for SIGTERM instead.
    const bool letting_go = mode.startsWith("letting-go");
    if (letting_go) {
        options.start_status_sweep = false;
        dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{true, {}}; });
    }
    QMainWindow root;
    RemoteServerManager manager(&root, options);
    quit_when_closed(&root);
    quit_on_termination_signals();
    if (letting_go) {
        manager.table().select(manager.table().rows());
        manager.delete_server();
        std::printf("deleted %lld\n", static_cast<long long>(manager.inventory().records().size()));
        std::fflush(stdout);
        if (mode == "letting-go") QTimer::singleShot(0, &root, [&root] { root.close(); });
    } else if (mode == "connecting") {
        manager.table().select(manager.table().rows());
        manager.batch_connect();
    } else {
        block_jobs_and_close(manager, root);
    }
    return app.exec();
}
