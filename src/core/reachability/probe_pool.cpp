#include "core/reachability/probe_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/build_settings.h"
#include "core/inventory/address.h"
#include "core/reachability/probe.h"

namespace reachability {

int probe_pool_width() { return std::max(1, BUILD_PROBE_POOL_SIZE); }

namespace {

// What the coordinator and the probe threads share.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;  // the coordinator waits on it
    std::condition_variable work;  // the probe threads wait on it
    std::deque<ProbeTarget> queue;
    int idle = 0;          // threads without a probe: waiting, or started and not yet at work
    bool no_more = false;  // nothing will be queued any more
    bool stop = false;
    QList<ProbeEvent> events;
    // The run's host names, each asked once.
    Lookups lookups;
    explicit Shared(const PlatformOps& ops) : lookups(ops.resolve_host) {}
};

void probe_thread(Shared& s, const PlatformOps& ops, const ProbeRun& run) {
    for (;;) {
        ProbeTarget target;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.work.wait(lock, [&] { return s.stop || !s.queue.empty() || s.no_more; });
            if (s.stop || s.queue.empty()) return;
            if ((run.cancelled && run.cancelled()) || run.stop.stop_requested()) {
                s.stop = true;
                s.work.notify_all();
                s.wake.notify_one();
                return;
            }
            target = std::move(s.queue.front());
            s.queue.pop_front();
            --s.idle;
            if (run.report_starts) s.events.append({ProbeEvent::Started, target, {}});
        }
        s.wake.notify_one();  // the queue got shorter: time to read more rows
        const bool via = !target.via_ip.isEmpty();
        const Reachability result = probe_server(via ? target.via_ip : target.ip, via ? target.via_port : target.port,
                                                 ops, run.timeout, run.stop, &s.lookups);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            ++s.idle;
            s.events.append({ProbeEvent::Finished, std::move(target), result});
        }
        s.wake.notify_one();
    }
}

using Clock = std::chrono::steady_clock;

// The thread that called run_probes(): it keeps the queue filled, starts
// probe threads as they are needed and hands the events over in batches.
class Coordinator {
public:
    Coordinator(const ProbeRun& run, const PlatformOps& ops)
        : run_(run), ops_(ops), width_(static_cast<size_t>(std::max(1, run.width))), s_(ops) {}

    // True when every probe ended and was delivered; false when stopped.
    bool run() {
        const bool ok = coordinate();
        finish(!ok);
        return ok;
    }

private:
    enum class Step { Again, Stop, Go };

    bool coordinate() {
        std::unique_lock<std::mutex> lock(s_.mutex);
        for (;;) {
            if (s_.stop) return false;
            // Keep the queue just long enough that no probe thread idles, so
            // that rows are read shortly before they are probed.
            if (wants_rows()) {
                if (!refill(lock)) return false;
                continue;
            }
            if (may_grow()) start_thread();
            const bool done = all_done();
            const Step step = deliver_due(lock, done);
            if (step == Step::Stop) return false;
            if (step == Step::Again) continue;
            if (done) return true;
            wait(lock);
        }
    }

    // Under the lock, each of them.
    bool all_idle() const { return static_cast<size_t>(s_.idle) == threads_.size(); }
    bool all_done() const { return s_.no_more && s_.queue.empty() && all_idle(); }
    bool wants_rows() const { return !s_.no_more && s_.queue.size() < width_; }
    // Another thread only while every thread is at work and probes wait:
    // probes that end at once need few threads, probes that wait get up to
    // the width.
    bool may_grow() const { return threads_.size() < width_ && !s_.queue.empty() && s_.idle == 0; }

    void start_thread() {
        ++s_.idle;
        threads_.emplace_back(probe_thread, std::ref(s_), std::cref(ops_), std::cref(run_));
    }

    // Queues the batch read ahead (or reads one), then reads the next one
    // while the probes run: the names in it are asked for a batch before
    // their probes come to them. False when the run must stop.
    bool refill(std::unique_lock<std::mutex>& lock) {
        if (!ahead_ && !read_ahead(lock)) return false;
        if (ahead_->isEmpty()) s_.no_more = true;
        for (ProbeTarget& t : *ahead_) s_.queue.push_back(std::move(t));
        ahead_.reset();
        s_.work.notify_all();
        return s_.no_more || read_ahead(lock);
    }

    bool read_ahead(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        ahead_ = run_.next_batch();
        if (ahead_) prefetch(*ahead_);
        lock.lock();
        return ahead_.has_value();
    }

    // The names of targets just queued are asked for at once, so that
    // their probes find the answers there: the probes of a thousand names
    // then take about as long as those of a thousand addresses. The queue
    // is kept about one round of probes long, so a name is wanted for the
    // round ahead of it and its own time-out. Without the lock.
    void prefetch(const QList<ProbeTarget>& batch) {
        QStringList names;
        for (const ProbeTarget& t : batch) {
            const QString& host = t.via_ip.isEmpty() ? t.ip : t.via_ip;
            if (host.contains(u':') || address::is_dotted_ipv4(host) || !address::is_host_name(host)) continue;
            names << address::network_host(host);
        }
        if (!names.isEmpty()) s_.lookups.prefetch(names, Clock::now() + run_.timeout * 3);
    }

    Step deliver_due(std::unique_lock<std::mutex>& lock, bool done) {
        if (!s_.events.isEmpty() && oldest_ == Clock::time_point{}) oldest_ = Clock::now();
        const bool due = !s_.events.isEmpty() &&
                         (done || s_.events.size() >= run_.batch_size || Clock::now() - oldest_ >= run_.batch_age);
        if (!due) return Step::Go;
        QList<ProbeEvent> batch = std::move(s_.events);
        s_.events.clear();
        oldest_ = {};
        lock.unlock();
        const bool delivered = run_.deliver(std::move(batch));
        lock.lock();
        return delivered ? Step::Again : Step::Stop;
    }

    void wait(std::unique_lock<std::mutex>& lock) {
        if (oldest_ != Clock::time_point{}) {
            s_.wake.wait_until(lock, oldest_ + run_.batch_age);
            return;
        }
        s_.wake.wait(lock, [&] { return s_.stop || !s_.events.isEmpty() || may_grow() || wants_rows() || all_done(); });
    }

    void finish(bool stopped) {
        {
            std::lock_guard<std::mutex> lock(s_.mutex);
            s_.stop = stopped;
            s_.no_more = true;
        }
        s_.work.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    const ProbeRun& run_;
    const PlatformOps& ops_;
    const size_t width_;
    Shared s_;
    std::vector<std::thread> threads_;
    std::optional<QList<ProbeTarget>> ahead_;  // the next batch, read before it is queued
    // When the oldest event not yet delivered came; the epoch when there is none.
    Clock::time_point oldest_{};
};

}  // namespace

bool run_probes(const ProbeRun& run, const PlatformOps& ops) { return Coordinator(run, ops).run(); }

}  // namespace reachability
