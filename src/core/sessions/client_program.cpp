#include "core/sessions/client_program.h"

#include <QCoreApplication>

namespace sessions {

ClientKind default_client_kind() {
#ifdef _WIN32
    return ClientKind::Mstsc;
#else
    return ClientKind::FreeRdp;
#endif
}

const char* client_program(ClientKind kind) { return kind == ClientKind::Mstsc ? "mstsc" : "xfreerdp"; }

QString missing_client_text(ClientKind kind) {
    if (kind == ClientKind::Mstsc)
        return QCoreApplication::translate("ClientProgram",
                                           "未找到远程桌面客户端 mstsc.exe（它是 Windows 自带的“远程桌面连接”，"
                                           "应位于 Windows 系统文件夹 System32 中）");
    return QCoreApplication::translate(
        "ClientProgram",
        "未找到远程桌面客户端 xfreerdp（请安装 FreeRDP 客户端：在 Debian 或 Ubuntu 上为软件包 "
        "freerdp2-x11，例如 sudo apt install freerdp2-x11）");
}

QString missing_client(ClientKind kind, const PlatformOps& ops) {
    if (!ops.has_program || ops.has_program(client_program(kind))) return {};
    return missing_client_text(kind);
}

QString client_start_text(ClientKind kind, const QString& system_error) {
    // ENOENT from the exec of a client that was deleted after start-up.
    if (kind == ClientKind::FreeRdp && system_error.contains(QStringLiteral("No such file")))
        return missing_client_text(kind);
    const QString program = kind == ClientKind::Mstsc ? QStringLiteral("mstsc.exe") : QStringLiteral("xfreerdp");
    return QCoreApplication::translate("ClientProgram", "无法启动远程桌面客户端 %1（%2）").arg(program, system_error);
}

}  // namespace sessions
