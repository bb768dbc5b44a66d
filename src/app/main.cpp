#include <QApplication>
#include <QMainWindow>

#include "app/process_exit.h"
#include "app/remote_server_manager.h"
#include "platform/platform.h"
#include "widgets/language.h"
#include "widgets/view_settings.h"

int main(int argc, char** argv) {
    // Before any password is read: none of them may end up in a core file.
    platform::disable_core_dumps();
    // The installer's check for a running copy (packaging/windows).
    platform::mark_running("org.corlith.RemoteManager.Running");
    QApplication app(argc, argv);
    prepare_application();
    language::install(&app, language::chosen(view_settings::default_file()));
    QMainWindow root;
    RemoteServerManager manager(&root);
    quit_when_closed(&root);
    quit_on_termination_signals();
    // The manager stops and joins its background jobs as it goes, before
    // the window and the application object.
    return app.exec();
}
