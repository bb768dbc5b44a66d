#include <QApplication>
#include <QWidget>

#include "process_exit.h"
#include "remote_server_manager.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prepare_application();
    QWidget root;
    RemoteServerManager manager(&root);
    quit_when_closed(&root);
    run_event_loop_and_exit(app);
}
