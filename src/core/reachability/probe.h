#pragma once
#include <QString>
#include <chrono>
#include <optional>
#include <stop_token>

#include "core/inventory/server_record.h"
#include "core/reachability/lookups.h"
#include "platform/platform_ops.h"

namespace reachability {

// Whole number from a port text as typed (Unicode decimal digits, an optional
// sign, white space around); nothing when it is not one.
std::optional<long long> port_number(const QString& text);

// One probe: a TCP connection attempt, then ping when that did not complete.
// A host name is resolved first (through `lookups`, within the probe's
// time-out) and its addresses tried in turn, the families taking turns.
// Gives Online, PingOnly, Offline, Unresolvable or CheckError; never fails.
// Any thread. A stop ends the attempt and kills the ping; the result then
// means nothing.
Reachability probe_server(const QString& ip, const QString& port, const PlatformOps& ops,
                          std::chrono::milliseconds timeout, std::stop_token stop = {}, Lookups* lookups = nullptr);
// The same as the file's word: "在线", "在线(仅ping通)", "离线" or "检测错误".
QString _check_server_availability(const QString& ip, const QString& port, const PlatformOps& ops,
                                   std::chrono::milliseconds timeout, std::stop_token stop = {});

}  // namespace reachability
