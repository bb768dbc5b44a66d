#include "core/reachability/probe.h"

#include "core/inventory/address.h"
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
        // Clamping at each digit bounds the next step to 1000000 * 10 + 9, so a text of any length
        // cannot overflow, and the result still fails the 65535 check.
        if (value > 1000000) value = 1000000;  // far outside the range; stop growing
    }
    // "-5" gives -5, which the probe refuses, while "-0" gives 0 and passes.
    return negative ? -value : value;
}

namespace {

using Clock = std::chrono::steady_clock;

// The addresses to try: a literal's own, or a name's from the resolver.
// Nothing when the name has none (or none in time); CheckError for text
// that is no address at all.
struct Targets {
    std::vector<platform::NetAddress> addresses;
    std::optional<Reachability> verdict;
};

Targets targets_of(const QString& ip, Clock::time_point deadline, const PlatformOps& ops, const std::stop_token& stop,
                   Lookups* lookups) {
    const QString host = address::network_host(ip);
    platform::NetAddress literal;
    if (platform::numeric_address(host.toStdString(), &literal)) return {{literal}, std::nullopt};
    if (address::is_dotted_ipv4(ip) || host.contains(u':') || !address::is_host_name(ip))
        return {{}, Reachability::CheckError};
    std::optional<Lookups> own;
    if (!lookups) lookups = &own.emplace(ops.resolve_host);
    const std::optional<LookupAnswer> answer = lookups->resolve(host, deadline, stop);
    if (!answer || answer->status != platform::LookupStatus::Found) return {{}, Reachability::Unresolvable};
    return {interleaved(answer->addresses), std::nullopt};
}

// Each address in turn, sharing what is left of the time-out: true once one
// accepted the connection.
bool connects(const std::vector<platform::NetAddress>& addresses, std::uint16_t port, Clock::time_point deadline,
              const std::stop_token& stop, bool* attempted) {
    for (size_t i = 0; i < addresses.size(); ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || stop.stop_requested()) return false;
        const auto share = left / static_cast<long>(addresses.size() - i);
        std::string error;
        const int code = platform::tcp_connect_code(addresses[i], port, static_cast<int>(share.count()), &error, stop);
        if (code >= 0) *attempted = true;
        if (code == 0) return true;
    }
    return false;
}

}  // namespace

Reachability probe_server(const QString& ip, const QString& port, const PlatformOps& ops,
                          std::chrono::milliseconds timeout, std::stop_token stop, Lookups* lookups) {
    const std::optional<long long> number = port_number(port);
    if (!number || *number < 0 || *number > 65535) return Reachability::CheckError;
    const Clock::time_point deadline = Clock::now() + timeout;
    const Targets targets = targets_of(ip, deadline, ops, stop, lookups);
    if (targets.verdict) return *targets.verdict;
    bool attempted = false;
    if (connects(targets.addresses, static_cast<std::uint16_t>(*number), deadline, stop, &attempted))
        return Reachability::Online;
    if (!attempted || stop.stop_requested()) return Reachability::CheckError;
    std::string error;
    // The name, not one of its addresses: ping resolves it as it likes.
    const int status = ops.run_ping(address::network_host(ip).toStdString(), &error, stop);
    if (status < 0) return Reachability::CheckError;
    return status == 0 ? Reachability::PingOnly : Reachability::Offline;
}

QString _check_server_availability(const QString& ip, const QString& port, const PlatformOps& ops,
                                   std::chrono::milliseconds timeout, std::stop_token stop) {
    return word_of(probe_server(ip, port, ops, timeout, std::move(stop)));
}

}  // namespace reachability
