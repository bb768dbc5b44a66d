#include "core/reachability/probe_runs.h"

#include <optional>
#include <utility>

namespace reachability {

namespace {
// Rows read from the table per trip to the UI thread.
int read_batch_size() { return 4 * probe_pool_width(); }
}  // namespace

namespace {
// The run's steps can no longer be shown.
bool gone(const RunLink& link) { return link.work->stopped() || link.receiver.isNull(); }
}  // namespace

ProbeRun probe_run(const RunLink& link, QList<RowHandle> rows, const RunSteps& steps,
                   std::chrono::milliseconds timeout, std::stop_token stop) {
    if (steps.prepare) steps.prepare(stop);
    ProbeRun run;
    run.timeout = timeout;
    run.stop = std::move(stop);
    run.cancelled = [link] { return gone(link); };
    auto next = std::make_shared<qsizetype>(0);
    run.next_batch = [link, rows = std::move(rows), next, read = steps.read]() -> std::optional<QList<ProbeTarget>> {
        while (*next < rows.size()) {
            const QList<RowHandle> part = rows.mid(*next, read_batch_size());
            *next += part.size();
            std::optional<QList<ProbeTarget>> targets =
                link.work->ask<QList<ProbeTarget>>(link.receiver, [read, part] { return read(part); });
            if (!targets || !targets->isEmpty()) return targets;
        }
        return QList<ProbeTarget>{};
    };
    run.deliver = [link, apply = steps.apply](QList<ProbeEvent> events) {
        // A delivered step runs whole: a batch handed over as steps of
        // a few dozen events lets the window paint between them however
        // large the batch, and their order stays.
        constexpr qsizetype kEventsPerStep = 64;
        if (events.size() <= kEventsPerStep) {
            link.work->deliver(link.receiver, [apply, events = std::move(events)] { apply(events); });
        } else {
            for (qsizetype at = 0; at < events.size(); at += kEventsPerStep)
                link.work->deliver(link.receiver, [apply, part = events.mid(at, kEventsPerStep)] { apply(part); });
        }
        return !gone(link);
    };
    return run;
}

void check_server_status(const RunLink& link, const PlatformOps& ops, SweepTimings timings,
                         const std::function<QList<RowHandle>()>& all_rows, const RunSteps& steps,
                         const std::stop_token& stop, const Rest& rest) {
    if (!rest(timings.first_delay) || gone(link)) return;
    for (;;) {
        std::optional<QList<RowHandle>> rows = link.work->ask<QList<RowHandle>>(link.receiver, all_rows);
        if (!rows || stop.stop_requested()) return;
        if (!run_probes(probe_run(link, std::move(*rows), steps, timings.probe_timeout, stop), ops)) return;
        if (!rest(timings.interval) || gone(link)) return;
    }
}

void test_rows(const RunLink& link, const PlatformOps& ops, std::chrono::milliseconds timeout,
               QList<RowHandle> rows, const RunSteps& steps, std::function<void()> finish,
               const std::stop_token& stop) {
    ProbeRun run = probe_run(link, std::move(rows), steps, timeout, stop);
    run.report_starts = true;
    if (!run_probes(run, ops)) return;
    link.work->deliver(link.receiver, std::move(finish));
}

}  // namespace reachability
