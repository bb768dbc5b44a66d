#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "platform.h"
#include "platform_ops.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Reads one dotted IPv4 group: ASCII digits only, value 0-255; leading zeros
// are read as decimal, not octal.
bool read_group(const std::string& text, std::size_t& pos, std::uint32_t& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        if (value > 255) return false;
        ++pos;
    }
    return pos > start;
}

bool parse_dotted(const std::string& text, std::uint32_t* address) {
    std::size_t pos = 0;
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        std::uint32_t group = 0;
        if (!read_group(text, pos, group)) return false;
        result = (result << 8) | group;
    }
    if (pos != text.size()) return false;
    *address = result;
    return true;
}

}  // namespace

void wipe(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

bool network_ready();  // per OS: Winsock must be started first

bool resolve_ipv4_name(const std::string& name, std::uint32_t* address) {
    if (!network_ready()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    *address = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool to_ipv4(const std::string& text, std::uint32_t* address) {
    if (parse_dotted(text, address)) return true;
    if (text.empty()) return false;
    bool only_digits_and_dots = true;
    for (unsigned char c : text) {
        if (c >= 0x80) return false;  // not a host name the resolver takes
        if (c != '.' && (c < '0' || c > '9')) only_digits_and_dots = false;
        if (c <= ' ') return false;
    }
    // A numeric form outside 0-255 is an address typo, not a name: never ask DNS.
    if (only_digits_and_dots) return false;
    return resolve_ipv4_name(text, address);
}

bool parse_ipv6(const std::string& text, std::array<std::uint8_t, 16>* bytes) {
    if (text.empty() || text.find('%') != std::string::npos) return false;
    in6_addr raw{};
    if (inet_pton(AF_INET6, text.c_str(), &raw) != 1) return false;
    std::memcpy(bytes->data(), &raw, 16);
    return true;
}

namespace {

NetAddress from_sockaddr(const sockaddr* at) {
    NetAddress out;
    if (at->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(at);
        out.v6 = true;
        std::memcpy(out.bytes.data(), &in6->sin6_addr, 16);
        out.scope = in6->sin6_scope_id;
    } else {
        const auto* in = reinterpret_cast<const sockaddr_in*>(at);
        std::memcpy(out.bytes.data(), &in->sin_addr, 4);
    }
    return out;
}

// getaddrinfo with these flags; every address once, in the order given.
LookupStatus lookup(const std::string& name, int flags, std::vector<NetAddress>* found, std::string* error) {
    if (!network_ready()) {
        if (error) *error = "the network layer could not be started";
        return LookupStatus::Failed;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const int code = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (code != 0 || !list) {
        if (error) *error = gai_strerror(code);
        const bool absent = code == EAI_NONAME
#ifdef EAI_NODATA
                            || code == EAI_NODATA
#endif
            ;
        return absent ? LookupStatus::NotFound : LookupStatus::Failed;
    }
    for (const addrinfo* at = list; at; at = at->ai_next) {
        if (at->ai_family != AF_INET && at->ai_family != AF_INET6) continue;
        const NetAddress a = from_sockaddr(at->ai_addr);
        if (std::find(found->begin(), found->end(), a) == found->end()) found->push_back(a);
    }
    freeaddrinfo(list);
    return found->empty() ? LookupStatus::NotFound : LookupStatus::Found;
}

}  // namespace

// The address and port as the sockets take them; the size used. Shared by
// the systems' connection attempts.
int socket_address(const NetAddress& address, std::uint16_t port, sockaddr_storage* to) {
    if (address.v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(to);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
        in6->sin6_scope_id = address.scope;
        return sizeof(sockaddr_in6);
    }
    auto* in = reinterpret_cast<sockaddr_in*>(to);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    std::memcpy(&in->sin_addr, address.bytes.data(), 4);
    return sizeof(sockaddr_in);
}

bool numeric_address(const std::string& text, NetAddress* address) {
    std::uint32_t v4 = 0;
    if (parse_dotted(text, &v4)) {
        *address = NetAddress{};
        const std::uint32_t n = htonl(v4);
        std::memcpy(address->bytes.data(), &n, 4);
        return true;
    }
    if (text.find(':') == std::string::npos) return false;
    std::vector<NetAddress> found;
    if (lookup(text, AI_NUMERICHOST, &found, nullptr) != LookupStatus::Found || !found.front().v6) return false;
    *address = found.front();
    return true;
}

LookupStatus resolve_host(const std::string& name, std::vector<NetAddress>* found, std::string* error) {
    found->clear();
    return lookup(name, AI_ADDRCONFIG, found, error);
}

int tcp_connect_code(std::uint32_t address, std::uint16_t port, int timeout_ms, std::string* error,
                     std::stop_token stop) {
    NetAddress to;
    const std::uint32_t n = htonl(address);
    std::memcpy(to.bytes.data(), &n, 4);
    return tcp_connect_code(to, port, timeout_ms, error, std::move(stop));
}

int run_ping(const std::string& address, std::string* error, const std::string& program, std::stop_token stop) {
    std::vector<std::string> args = ping_options();
    args.push_back(address);
    return run_and_wait(program, args, error, std::move(stop));
}

}  // namespace platform

namespace {

// The program's path as found when the seam was made, or its bare name (the
// system's own search then decides, and its error names what is missing).
std::string resolved(const std::string& name) {
    std::string path = platform::find_program(name);
    return path.empty() ? name : path;
}

}  // namespace

// The programs are looked up once, here, and started by absolute path from
// then on: a PATH changed later, or a same-named program in the working
// folder, does not change what runs.
PlatformOps real_platform_ops() {
    const std::string ping = resolved("ping");
    const std::string mstsc = resolved("mstsc");
    const std::string xfreerdp = resolved("xfreerdp");
    auto by_path = [mstsc, xfreerdp](const std::string& program) {
        if (program == "mstsc") return mstsc;
        if (program == "xfreerdp") return xfreerdp;
        return program;
    };
    PlatformOps ops;
    // resolved() keeps a bare name only for a program it did not find.
    ops.has_program = [by_path](const std::string& program) { return by_path(program) != program; };
    ops.write_credential = platform::write_generic_credential;
    ops.resolve_host = platform::resolve_host;
    ops.store_secret = platform::store_secret;
    ops.lookup_secret = platform::lookup_secret;
    ops.clear_secret = platform::clear_secret;
    ops.raise_window = platform::raise_window;
    ops.close_window = platform::close_window;
    ops.start_client = [by_path](const std::string& program, const std::string& argument, std::string* error) {
        return platform::start_detached(by_path(program), argument, error);
    };
    ops.run_ping = [ping](const std::string& address, std::string* error, std::stop_token stop) {
        return platform::run_ping(address, error, ping, std::move(stop));
    };
    ops.start_watched = [by_path](const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, platform::WatchedProcess* process, std::string* error) {
        return platform::start_with_input(by_path(program), args, input, process, error);
    };
    return ops;
}
