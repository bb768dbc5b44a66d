#pragma once
// The program's start-up in a process of its own, for the start-up
// benchmarks: the window over the inventory file in `folder`, no status
// sweep, every box answered at once; prints settle_probe's figures and ends
// the process.
#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include "app/remote_server_manager.h"
#include "settle_probe.h"
#include "widgets/dialogs.h"

// The options of a window that a benchmark measures: probing is no part of
// what it measures, and the view's settings are its own.
inline ManagerOptions bench_options() {
    ManagerOptions o;
    o.start_status_sweep = false;
    o.view_settings_file = QStringLiteral("bench_view.ini");
    return o;
}

[[noreturn]] inline void run_start_up_child(const char* folder) {
    QDir::setCurrent(QString::fromLocal8Bit(folder));
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QMainWindow root;
    RemoteServerManager m(&root, bench_options());
    root.show();
    settle_probe::run_until_settled();
}
