#pragma once
// Which Remote Desktop client a launch starts, and what the user is told when
// that program is missing or will not start.
#include <QString>

#include "platform/platform_ops.h"

namespace sessions {

// mstsc with the credential store on Windows, the FreeRDP client fed the
// password everywhere else.
enum class ClientKind { Mstsc, FreeRdp };
ClientKind default_client_kind();

// The name the platform seam starts the client by.
const char* client_program(ClientKind kind);

// "未找到远程桌面客户端 …（…）": which program is missing and how to get it.
QString missing_client_text(ClientKind kind);

// Empty when the seam found the kind's program when it was made, otherwise
// missing_client_text(): checked before a launch writes or asks anything.
QString missing_client(ClientKind kind, const PlatformOps& ops);

// A client that was found but did not start: the program's own words first,
// the system's reason after them. A program gone since start-up is missing.
QString client_start_text(ClientKind kind, const QString& system_error);

}  // namespace sessions
