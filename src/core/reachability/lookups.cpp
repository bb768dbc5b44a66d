#include "core/reachability/lookups.h"

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <thread>

#include "core/background_work.h"

namespace reachability {

// One name's lookup: asked once, answered once, waited for by any number.
struct Lookups::Pending {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<LookupAnswer> answer;
    // Nobody waits past this any more: a lookup that has not started by
    // then is not started at all.
    std::chrono::steady_clock::time_point wanted_until;
};

namespace {

struct Job {
    std::string name;
    Resolve resolve;
    std::shared_ptr<Lookups::Pending> pending;
};

// The process's lookup threads. Never destroyed: a thread stuck in the
// resolver at exit must find it still there.
class LookupThreads {
public:
    static LookupThreads& instance() {
        static LookupThreads* threads = new LookupThreads;  // NOLINT: outlives every caller on purpose
        return *threads;
    }

    void post(Job job) {
        std::lock_guard<std::mutex> lock(mutex_);
        // While every thread is stuck in a resolver that does not answer,
        // lookups nobody waits for any more are dropped, not kept.
        if (jobs_.size() >= 1024) std::erase_if(jobs_, [](const Job& j) { return !wanted(j); });
        jobs_.push_back(std::move(job));
        if (idle_ == 0 && started_ < kMostLookups) {
            ++started_;
            ++idle_;
            std::thread([this] { serve(); }).detach();
        }
        work_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
                --idle_;
            }
            run(job);
            std::lock_guard<std::mutex> lock(mutex_);
            ++idle_;
        }
    }

    static bool wanted(const Job& job) {
        std::lock_guard<std::mutex> lock(job.pending->mutex);
        return std::chrono::steady_clock::now() < job.pending->wanted_until;
    }

    static void run(const Job& job) {
        LookupAnswer answer;
        const bool is_wanted = wanted(job);
        if (is_wanted) {
            std::string ignored;
            answer.status = job.resolve ? job.resolve(job.name, &answer.addresses, &ignored)
                                        : platform::resolve_host(job.name, &answer.addresses, &ignored);
        }
        {
            std::lock_guard<std::mutex> lock(job.pending->mutex);
            // A lookup that was not wanted any more answers nothing, and a
            // later prober of the name asks again.
            if (is_wanted) job.pending->answer = std::move(answer);
        }
        job.pending->answered.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job> jobs_;
    int started_ = 0;
    int idle_ = 0;
};

}  // namespace

Lookups::Lookups(Resolve resolve) : resolve_(std::move(resolve)) {}
Lookups::~Lookups() = default;

std::optional<LookupAnswer> Lookups::resolve(const QString& name, std::chrono::steady_clock::time_point deadline,
                                             const std::stop_token& stop) {
    const std::string key = name.toStdString();
    std::shared_ptr<Pending> pending;
    bool ask = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<Pending>& slot = asked_[key];
        if (slot) {
            std::lock_guard<std::mutex> pending_lock(slot->mutex);
            // Asked before and dropped unasked: ask again.
            ask = !slot->answer && slot->wanted_until <= std::chrono::steady_clock::now();
        }
        if (!slot || ask) {
            slot = std::make_shared<Pending>();
            ask = true;
        }
        pending = slot;
    }
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->wanted_until = std::max(pending->wanted_until, deadline);
    }
    if (ask) LookupThreads::instance().post(Job{key, resolve_, pending});
    std::unique_lock<std::mutex> lock(pending->mutex);
    // In slices: a stop asked meanwhile ends the wait within one.
    while (!pending->answer && !stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        pending->answered.wait_until(lock, std::min(deadline, now + BackgroundWork::kSlice));
    }
    return pending->answer;
}

std::vector<platform::NetAddress> interleaved(const std::vector<platform::NetAddress>& addresses) {
    if (addresses.empty()) return {};
    const bool first_v6 = addresses.front().v6;
    std::vector<platform::NetAddress> first, second;
    for (const platform::NetAddress& a : addresses) (a.v6 == first_v6 ? first : second).push_back(a);
    std::vector<platform::NetAddress> out;
    out.reserve(addresses.size());
    for (size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
        if (i < first.size()) out.push_back(first[i]);
        if (i < second.size()) out.push_back(second[i]);
    }
    return out;
}

}  // namespace reachability
