#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <cstring>

#include "app/command_line.h"
#include "app/process_exit.h"
#include "app/remote_server_manager.h"
#include "core/build_settings.h"
#include "core/commands/server_rules.h"
#include "core/inventory/config_codec.h"
#include "platform/platform.h"
#include "widgets/language.h"
#include "widgets/view_settings.h"

namespace {

// Whether the command line asks for something printed rather than a window:
// decided before any application object, so that no display is needed.
bool prints_only(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") == 0) ++i;  // its value
        else if (std::strncmp(argv[i], "--connect=", 10) != 0) return true;
    }
    return false;
}

// The inventory file of the data folder, when no running copy answers.
Reply list_file() {
    QFile file(AppContext::config_file());
    if (!file.exists()) return {0, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {1,
                QCoreApplication::translate("CommandLine", "无法读取 %1：%2").arg(file.fileName(), file.errorString()) +
                    u'\n'};
    const config_codec::Contents contents = config_codec::parse_file(file.readAll(), AppContext::config_key());
    QString text;
    for (const ServerRecord& r : contents.servers) text += commands::listing_line(r) + u'\n';
    return {0, text};
}

int print(const Reply& reply) {
    if (reply.status == 0) print_out(reply.text);
    else print_error(reply.text);
    return reply.status;
}

int run_printing(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    language::install(&app, language::chosen(view_settings::default_file()));
    const CommandLine line = parse_command_line(QCoreApplication::arguments());
    switch (line.action) {
    case CommandLine::Action::Help: return print({0, help_text()});
    case CommandLine::Action::Version: return print({0, QStringLiteral("corlith-remote-manager " BUILD_VERSION "\n")});
    case CommandLine::Action::List:
        if (std::optional<Reply> reply = ask_running_instance(QStringLiteral("list"))) return print(*reply);
        return print(list_file());
    default: return print({2, line.error + u'\n' + help_text()});
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any password is read: none of them may end up in a core file.
    platform::disable_core_dumps();
    platform::attach_parent_console();
    if (prints_only(argc, argv)) return run_printing(argc, argv);
    QApplication app(argc, argv);
    language::install(&app, language::chosen(view_settings::default_file()));
    const CommandLine line = parse_command_line(QCoreApplication::arguments());
    if (line.action == CommandLine::Action::Bad) return print({2, line.error + u'\n' + help_text()});
    // A copy already running for this data folder takes the request.
    if (line.action == CommandLine::Action::Connect)
        if (std::optional<Reply> reply = ask_running_instance(QStringLiteral("connect\n") + line.target))
            return print(*reply);
    // The installer's check for a running copy (packaging/windows).
    platform::mark_running("org.corlith.RemoteManager.Running");
    prepare_application();
    QMainWindow root;
    RemoteServerManager manager(&root);
    if (line.action == CommandLine::Action::Connect) {
        const Reply reply = manager.connect_named(line.target);
        if (reply.status != 0) return print(reply);
        root.showMinimized();
    }
    InstanceServer instance([&manager](const QString& request) { return manager.answer_request(request); });
    quit_when_closed(&root, [&manager] { return manager.may_close(); });
    quit_on_termination_signals();
    // The manager stops and joins its background jobs as it goes, before
    // the window and the application object.
    return app.exec();
}
