#pragma once
// The seam between the program and the platform layer: what the sessions and
// the probe need from the system. Tests put recording fakes here; the
// defaults are the real platform layer.
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform.h"
#include "secrets.h"

struct PlatformOps {
    std::function<bool(const std::string& target, const std::string& user, const std::string& secret,
                       std::string* error)>
        write_credential;
    std::function<bool(const std::string& program, const std::string& argument, std::string* error)> start_client;
    // A stop asked while it runs kills the ping.
    std::function<int(const std::string& address, std::string* error, std::stop_token stop)> run_ping;
    // The system's resolver, which may take as long as it likes: callers
    // bound the wait themselves. Unset means the system's.
    std::function<platform::LookupStatus(const std::string& name, std::vector<platform::NetAddress>* found,
                                         std::string* error)>
        resolve_host;
    // Whether a client ("mstsc", "xfreerdp") was found when the seam was
    // made; unset means found, so that fakes need not say.
    std::function<bool(const std::string& program)> has_program;
    std::function<bool(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                       platform::WatchedProcess* process, std::string* error)>
        start_watched;
    // A session client's window to the front, or asked to close (see
    // platform::raise_window).
    std::function<bool(std::int64_t pid, const std::string& title_start)> raise_window;
    std::function<bool(std::int64_t pid, const std::string& title_start)> close_window;
    // The system's secret store.
    std::function<platform::SecretCall(const platform::SecretRef& ref, const std::string& secret, std::string* error)>
        store_secret;
    std::function<platform::SecretStatus(const platform::SecretRef& ref, std::string* secret, std::string* error)>
        lookup_secret;
    std::function<platform::SecretCall(const platform::SecretRef& ref, std::string* error)> clear_secret;
};
PlatformOps real_platform_ops();
