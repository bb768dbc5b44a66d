// Starts the program as main() does, with one thread blocked waiting for the
// UI thread and one busy elsewhere, then closes the main window. The process
// must end at once with status 0.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "process_exit.h"
#include "remote_server_manager.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget root;
    RemoteServerManager manager(&root);
    quit_when_closed(&root);
    std::shared_ptr<UiBridge> bridge = manager.bridge;
    std::thread([bridge] {
        // Reads through the UI thread until one is never answered.
        while (bridge->read<int>([] { return 1; })) {
        }
    }).detach();
    std::thread([] { std::this_thread::sleep_for(std::chrono::hours(1)); }).detach();
    QTimer::singleShot(300, &root, [&root] { root.close(); });
    run_event_loop_and_exit(app);
}
