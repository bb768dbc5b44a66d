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
    std::chrono::steady_clock::time_point queued = std::chrono::steady_clock::now();
};

// The process's lookup threads. Never destroyed: a thread stuck in the
// resolver at exit must find it still there.
class LookupThreads {
public:
    static LookupThreads& instance() {
        static LookupThreads* threads = new LookupThreads;  // NOLINT: outlives every caller on purpose
        return *threads;
    }

    void post(std::vector<Job> jobs) {
        if (jobs.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // While every thread is stuck in a resolver that does not answer,
        // lookups nobody waits for any more are dropped, not kept; looked
        // for each time the queue has doubled, so a long queue costs little.
        if (jobs_.size() >= prune_at_) {
            std::erase_if(jobs_, [](const Job& j) { return !wanted(j); });
            prune_at_ = std::max<size_t>(1024, 2 * jobs_.size());
        }
        for (Job& job : jobs) jobs_.push_back(std::move(job));
        grow();
        if (jobs.size() == 1) work_.notify_one();
        else work_.notify_all();
    }

    // A caller that waits for an answer: a thread more if lookups queue up
    // behind ones that take long (a resolver that hangs holds its thread).
    void nudge() {
        std::lock_guard<std::mutex> lock(mutex_);
        grow();
    }

private:
    // Another thread only while lookups wait for one: a resolver that
    // answers at once is served by one or two, a slow one by up to
    // kMostLookups. Under the lock.
    void grow() {
        if (jobs_.empty() || idle_ > 0 || started_ >= kMostLookups) return;
        const bool backing_up = std::chrono::steady_clock::now() - jobs_.front().queued > std::chrono::milliseconds(2);
        if (started_ > 0 && !backing_up) return;
        ++started_;
        ++idle_;
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !jobs_.empty(); });
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            --idle_;
            grow();
            lock.unlock();
            run(job);
            lock.lock();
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
    size_t prune_at_ = 1024;
};

}  // namespace

Lookups::Lookups(Resolve resolve) : resolve_(std::move(resolve)) {}
Lookups::~Lookups() = default;

std::shared_ptr<Lookups::Pending> Lookups::ask(const std::string& key,
                                               std::chrono::steady_clock::time_point wanted_until, bool* post) {
    std::shared_ptr<Pending> pending;
    *post = false;
    {
        Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
        std::lock_guard<std::mutex> lock(shard.mutex);
        std::shared_ptr<Pending>& slot = shard.asked[key];
        if (slot) {
            std::lock_guard<std::mutex> pending_lock(slot->mutex);
            // Asked before and dropped unasked: ask again.
            *post = !slot->answer && slot->wanted_until <= std::chrono::steady_clock::now();
        }
        if (!slot || *post) {
            slot = std::make_shared<Pending>();
            *post = true;
        }
        pending = slot;
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->wanted_until = std::max(pending->wanted_until, wanted_until);
    return pending;
}

void Lookups::prefetch(const QStringList& names, std::chrono::steady_clock::time_point wanted_until) {
    std::vector<Job> jobs;
    for (const QString& name : names) {
        std::string key = name.toStdString();
        bool post = false;
        std::shared_ptr<Pending> pending = ask(key, wanted_until, &post);
        if (post) jobs.push_back(Job{std::move(key), resolve_, std::move(pending)});
    }
    LookupThreads::instance().post(std::move(jobs));
}

std::optional<LookupAnswer> Lookups::resolve(const QString& name, std::chrono::steady_clock::time_point deadline,
                                             const std::stop_token& stop) {
    std::string key = name.toStdString();
    bool post = false;
    const std::shared_ptr<Pending> pending = ask(key, deadline, &post);
    if (post) {
        std::vector<Job> job;
        job.push_back(Job{std::move(key), resolve_, pending});
        LookupThreads::instance().post(std::move(job));
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    // In slices: a stop asked meanwhile ends the wait within one, and each
    // slice makes sure the queue is being served.
    for (bool first = true; !pending->answer && !stop.stop_requested(); first = false) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        if (!first) {
            lock.unlock();
            LookupThreads::instance().nudge();
            lock.lock();
            if (pending->answer) break;
        }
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
