#pragma once
// Host names resolved for the probes without letting a slow or hung resolver
// hold anyone past their own time-out. Lookups run on a small set of
// threads shared by the whole process (so a resolver that never answers
// costs at most that many threads, ever); each caller waits for its answer
// only until its own deadline. One Lookups object is one sweep: a name is
// asked once per sweep and its answer kept for the rest of it.
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace reachability {

using Resolve = std::function<platform::LookupStatus(const std::string& name, std::vector<platform::NetAddress>* found,
                                                     std::string* error)>;

// The most lookups under way at once, process-wide.
constexpr int kMostLookups = 16;

struct LookupAnswer {
    platform::LookupStatus status = platform::LookupStatus::Failed;
    std::vector<platform::NetAddress> addresses;
};

class Lookups {
public:
    // `resolve` unset: the system's resolver.
    explicit Lookups(Resolve resolve);
    ~Lookups();
    Lookups(const Lookups&) = delete;
    Lookups& operator=(const Lookups&) = delete;

    // The addresses of `name` (in its ACE form), waiting at most until
    // `deadline` or a stop: nothing when there was no answer by then.
    std::optional<LookupAnswer> resolve(const QString& name, std::chrono::steady_clock::time_point deadline,
                                        const std::stop_token& stop);
    // Asks for `names` now without waiting, so that their answers are there
    // when their probes come to them; a lookup not started by
    // `wanted_until` is not started at all.
    void prefetch(const QStringList& names, std::chrono::steady_clock::time_point wanted_until);

    struct Pending;

private:
    // The name's lookup; *post when it must be asked now (it was not asked
    // before, or was dropped unasked).
    std::shared_ptr<Pending> ask(const std::string& key, std::chrono::steady_clock::time_point wanted_until,
                                 bool* post);

    Resolve resolve_;
    // In shards by the name's hash: the probes of a sweep ask at once.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::shared_ptr<Pending>> asked;
    };
    std::array<Shard, 16> shards_;
};

// The resolved addresses in the order to try them (RFC 8305): the families
// taking turns, starting with the family the resolver put first.
std::vector<platform::NetAddress> interleaved(const std::vector<platform::NetAddress>& addresses);

}  // namespace reachability
