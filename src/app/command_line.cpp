#include "app/command_line.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#ifdef CORLITH_LOCAL_SOCKET
#include <QLocalServer>
#include <QLocalSocket>
#endif
#include <cstdio>

namespace {

#ifdef CORLITH_LOCAL_SOCKET
// A request or a reply: its length in bytes, then its UTF-8.
void send(QLocalSocket& socket, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    socket.write(QByteArray::number(bytes.size()) + '\n' + bytes);
    socket.flush();
}

std::optional<QString> receive(QLocalSocket& socket, int timeout_ms) {
    QByteArray got;
    qsizetype wanted = -1;
    while (true) {
        if (wanted < 0 && got.contains('\n')) {
            const qsizetype nl = got.indexOf('\n');
            bool ok = false;
            wanted = got.left(nl).toLongLong(&ok);
            if (!ok || wanted < 0 || wanted > (1 << 24)) return std::nullopt;
            got = got.mid(nl + 1);
        }
        if (wanted >= 0 && got.size() >= wanted) return QString::fromUtf8(got.left(wanted));
        if (!socket.waitForReadyRead(timeout_ms)) return std::nullopt;
        got += socket.readAll();
    }
}
#endif

}  // namespace

CommandLine parse_command_line(const QStringList& args) {
    CommandLine c;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") return {CommandLine::Action::Help, {}, {}};
        if (a == u"--version" || a == u"-v") return {CommandLine::Action::Version, {}, {}};
        if (a == u"--list") {
            c.action = CommandLine::Action::List;
        } else if (a == u"--connect" || a.startsWith(u"--connect=")) {
            c.action = CommandLine::Action::Connect;
            c.target = a.startsWith(u"--connect=") ? a.mid(10) : args.value(++i);
            if (c.target.trimmed().isEmpty())
                return {CommandLine::Action::Bad,
                        {},
                        QCoreApplication::translate("CommandLine", "--connect 需要服务器的地址或名称")};
        } else {
            return {
                CommandLine::Action::Bad, {}, QCoreApplication::translate("CommandLine", "无法识别的参数：%1").arg(a)};
        }
    }
    return c;
}

QString help_text() {
    return QCoreApplication::translate(
        "CommandLine",
        "用法：corlith-remote-manager [选项]\n\n"
        "  --connect <地址[:端口] 或 名称>  连接清单中的服务器（按地址、主机名或备注查找）\n"
        "  --list                         列出清单：地址、端口、账号、分组、状态，以制表符分隔\n"
        "  --version                      显示版本\n"
        "  --help                         显示本帮助\n\n"
        "程序已在运行时，--connect 交给正在运行的程序。找不到或有多个匹配的服务器时退出状态为 2。\n");
}

QString instance_name() {
    // A name no other user or data folder shares; the socket itself is
    // this user's alone.
    const QByteArray who = qgetenv("USER") + qgetenv("USERNAME") + '\n' + QDir::currentPath().toUtf8();
    const QString name =
        QStringLiteral("corlith-remote-manager-") +
        QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(24));
#ifdef Q_OS_WIN
    return name;  // a pipe's name
#else
    // A path of its own rather than one under TMPDIR, which may be too long
    // for a socket's address: the user's runtime folder (theirs alone), or
    // /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        !runtime.isEmpty() && runtime.size() < 60 && QDir(runtime).exists() ? runtime : QStringLiteral("/tmp");
    return folder + u'/' + name;
#endif
}

#ifdef CORLITH_LOCAL_SOCKET
std::optional<Reply> ask_running_instance(const QString& request, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(instance_name());
    if (!socket.waitForConnected(timeout_ms)) return std::nullopt;
    send(socket, request);
    const std::optional<QString> answer = receive(socket, timeout_ms);
    if (!answer) return std::nullopt;
    const qsizetype nl = answer->indexOf(u'\n');
    return Reply{answer->left(nl).toInt(), nl < 0 ? QString() : answer->mid(nl + 1)};
}

namespace {

// Answers once the whole request is in.
void answer(QLocalSocket* socket, const std::function<Reply(const QString&)>& handle) {
    const QByteArray all = socket->peek(socket->bytesAvailable());
    const qsizetype nl = all.indexOf('\n');
    if (nl < 0) return;
    const qsizetype wanted = all.left(nl).toLongLong();
    if (all.size() - nl - 1 < wanted) return;  // the rest is on its way
    socket->readAll();
    const QString request = QString::fromUtf8(all.mid(nl + 1, wanted));
    const Reply reply = request == u"ping" ? Reply{} : handle(request);
    send(*socket, QString::number(reply.status) + u'\n' + reply.text);
}

}  // namespace

InstanceServer::InstanceServer(std::function<Reply(const QString&)> handle, QObject* parent)
    : QObject(parent), handle_(std::move(handle)) {
    auto* server = new QLocalServer(this);
    server_ = server;
    // Owner-only: another user on the machine cannot reach it.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(instance_name())) {
        // A socket file a crashed copy left behind: nobody answers it.
        if (!ask_running_instance(QStringLiteral("ping"), 500)) {
            QLocalServer::removeServer(instance_name());
            server->listen(instance_name());
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket, handle_); });
        }
    });
}

bool InstanceServer::listening() const { return static_cast<QLocalServer*>(server_)->isListening(); }
#else
std::optional<Reply> ask_running_instance(const QString&, int) { return std::nullopt; }
InstanceServer::InstanceServer(std::function<Reply(const QString&)> handle, QObject* parent)
    : QObject(parent), handle_(std::move(handle)) {}
bool InstanceServer::listening() const { return false; }
#endif

InstanceServer::~InstanceServer() = default;

void print_out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void print_error(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}
