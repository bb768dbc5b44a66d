#include "core/reachability/probe_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/build_settings.h"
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
    int idle = 0;  // threads without a probe: waiting, or started and not yet at work
    bool no_more = false;  // nothing will be queued any more
    bool stop = false;
    QList<ProbeEvent> events;
};

void probe_thread(Shared& s, const PlatformOps& ops, const ProbeRun& run) {
    for (;;) {
        ProbeTarget target;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.work.wait(lock, [&] { return s.stop || !s.queue.empty() || s.no_more; });
            if (s.stop || s.queue.empty()) return;
            if (run.cancelled && run.cancelled()) {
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
        const QString status = _check_server_availability(target.ip, target.port, ops, run.timeout);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            ++s.idle;
            s.events.append({ProbeEvent::Finished, std::move(target), status});
        }
        s.wake.notify_one();
    }
}

}  // namespace

bool run_probes(const ProbeRun& run, const PlatformOps& ops) {
    Shared s;
    std::vector<std::thread> threads;
    const auto width = static_cast<size_t>(std::max(1, run.width));
    using Clock = std::chrono::steady_clock;
    // When the oldest event not yet delivered came; the epoch when there is none.
    Clock::time_point oldest{};
    bool ok = true;

    auto finish = [&](bool stopped) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.stop = stopped;
            s.no_more = true;
        }
        s.work.notify_all();
        for (std::thread& t : threads) t.join();
    };

    // No probe runs: every thread started is waiting for work. Under the lock.
    auto all_idle = [&] { return static_cast<size_t>(s.idle) == threads.size(); };

    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (s.stop) {
            ok = false;
            break;
        }
        // Keep the queue just long enough that no probe thread idles, so that
        // rows are read shortly before they are probed.
        if (!s.no_more && s.queue.size() < width) {
            lock.unlock();
            std::optional<QList<ProbeTarget>> batch = run.next_batch();
            lock.lock();
            if (!batch) {
                ok = false;
                break;
            }
            if (batch->isEmpty()) {
                s.no_more = true;
            } else {
                for (ProbeTarget& t : *batch) s.queue.push_back(std::move(t));
            }
            s.work.notify_all();
            continue;
        }
        // Another thread only while every thread is at work and probes wait:
        // probes that end at once need few threads, probes that wait get
        // up to the width.
        if (threads.size() < width && !s.queue.empty() && s.idle == 0) {
            ++s.idle;
            threads.emplace_back(probe_thread, std::ref(s), std::cref(ops), std::cref(run));
        }
        const bool all_done = s.no_more && s.queue.empty() && all_idle();
        if (!s.events.isEmpty() && oldest == Clock::time_point{}) oldest = Clock::now();
        const bool due = !s.events.isEmpty() &&
                         (all_done || s.events.size() >= run.batch_size || Clock::now() - oldest >= run.batch_age);
        if (due) {
            QList<ProbeEvent> batch = std::move(s.events);
            s.events.clear();
            oldest = {};
            lock.unlock();
            const bool delivered = run.deliver(std::move(batch));
            lock.lock();
            if (!delivered) {
                ok = false;
                break;
            }
            continue;
        }
        if (all_done) break;
        if (oldest != Clock::time_point{}) {
            s.wake.wait_until(lock, oldest + run.batch_age);
        } else {
            s.wake.wait(lock, [&] {
                return s.stop || !s.events.isEmpty() ||
                       (threads.size() < width && !s.queue.empty() && s.idle == 0) || (!s.no_more && s.queue.size() < width) ||
                       (s.no_more && s.queue.empty() && all_idle());
            });
        }
    }
    lock.unlock();
    finish(!ok);
    return ok;
}

}  // namespace reachability
