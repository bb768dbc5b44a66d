#include <QApplication>
#include <QMainWindow>

#include "app/process_exit.h"
#include "app/remote_server_manager.h"
#include "widgets/qt_translation.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prepare_application();
    install_qt_chinese(&app);
    QMainWindow root;
    RemoteServerManager manager(&root);
    quit_when_closed(&root);
    run_event_loop_and_exit(app);
}
