#pragma once
// What the program is asked on its command line: --connect, --list, --help,
// --version, or nothing (the window). A copy already running for this user
// and data folder takes --connect and --list over a local socket that only
// this user can reach.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct CommandLine {
    enum class Action { Window, Connect, List, Help, Version, Bad };
    Action action = Action::Window;
    QString target;  // --connect's
    QString error;   // Bad: why
};
CommandLine parse_command_line(const QStringList& arguments);
QString help_text();

// What a request gave: the exit status and the text for standard output (0)
// or standard error.
struct Reply {
    int status = 0;
    QString text;
};

// The socket's name: this user's and this data folder's.
QString instance_name();
// The running copy's reply to `request` ("connect\n<target>" or "list"), or
// nothing when no copy answers.
std::optional<Reply> ask_running_instance(const QString& request, int timeout_ms = 3000);

// The listening end in the running copy; `handle` answers each request.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    InstanceServer(std::function<Reply(const QString& request)> handle, QObject* parent = nullptr);
    ~InstanceServer() override;
    bool listening() const;

private:
    std::function<Reply(const QString&)> handle_;
    QObject* server_ = nullptr;  // the QLocalServer, where Qt has one
};

// Writes to standard output or error as UTF-8.
void print_out(const QString& text);
void print_error(const QString& text);
