#pragma once
// Writing servers out: one CSV a spreadsheet opens as it is, or one Remote
// Desktop file per server. Errors come back as text, with the system's
// reason; nothing is shown.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/inventory/server_record.h"

namespace transfer {

// UTF-8 with a byte-order mark (Excel reads Chinese right only then), the
// headings 主机IP, 端口, 登录账号, [密码,] 备注, 分组, 网络状态[, 网关], CR LF
// line ends. Passwords only when asked for; the gateway's column only when a
// server has one.
QByteArray csv_bytes(const QList<ServerRecord>& servers, bool with_passwords);

// Writes `bytes` to `path` whole or not at all; owner-only when it holds
// secrets. Returns an empty text, or why it failed.
QString write_export(const QString& path, const QByteArray& bytes, bool owner_only);

// A file name for the server's .rdp file: its remark (or its address) with
// the characters no file name may hold replaced, unique among `taken`
// (held in lower case: Windows compares names without case), which it is
// added to.
QString rdp_file_name(const ServerRecord& server, QSet<QString>& taken);

}  // namespace transfer
