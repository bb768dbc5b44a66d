#include "core/reachability/probe.h"

#include "core/inventory/server_record.h"
#include "platform/platform.h"

namespace reachability {

std::optional<long long> port_number(const QString& raw) {
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i].category() != QChar::Number_DecimalDigit) return std::nullopt;
        value = value * 10 + text[i].digitValue();
        if (value > 1000000) value = 1000000;  // far outside the range; stop growing
    }
    return negative ? -value : value;
}

Reachability probe_server(const QString& ip, const QString& port, const PlatformOps& ops,
                          std::chrono::milliseconds timeout, std::stop_token stop) {
    const std::optional<long long> number = port_number(port);
    if (!number || *number < 0 || *number > 65535) return Reachability::CheckError;
    std::uint32_t address = 0;
    if (!platform::to_ipv4(ip.toStdString(), &address)) return Reachability::CheckError;
    std::string error;
    const int code = platform::tcp_connect_code(address, static_cast<std::uint16_t>(*number),
                                                static_cast<int>(timeout.count()), &error, stop);
    if (code < 0 || stop.stop_requested()) return Reachability::CheckError;
    if (code == 0) return Reachability::Online;
    const int status = ops.run_ping(ip.toStdString(), &error, stop);
    if (status < 0) return Reachability::CheckError;
    return status == 0 ? Reachability::PingOnly : Reachability::Offline;
}

QString _check_server_availability(const QString& ip, const QString& port, const PlatformOps& ops,
                                   std::chrono::milliseconds timeout, std::stop_token stop) {
    return word_of(probe_server(ip, port, ops, timeout, std::move(stop)));
}

}  // namespace reachability
