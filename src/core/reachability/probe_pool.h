#pragma once
// Many probes at once: a bounded pool that takes its targets in batches from
// a source and hands back what happened in batches, so that the UI thread
// is reached once per batch rather than once per server.
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "core/inventory/server_record.h"
#include "platform/platform_ops.h"

namespace reachability {

// What the pool may run at once: sockets and ping processes alike.
int probe_pool_width();

struct ProbeTarget {
    RowHandle row = 0;  // only ever compared, never followed
    QString ip;
    QString port;
    // Where the probe goes when that is not the server itself: its gateway.
    QString via_ip;
    QString via_port;
};

struct ProbeEvent {
    enum Kind { Started, Finished } kind;
    ProbeTarget target;
    Reachability result = Reachability::Testing;  // Finished: one of the four probe results
};

struct ProbeRun {
    // The next targets; an empty list when there are no more, nothing when
    // the run must stop at once (the program is closing).
    std::function<std::optional<QList<ProbeTarget>>()> next_batch;
    // Gets every event, in batches, on the thread that called run(); false
    // when the run must stop at once.
    std::function<bool(QList<ProbeEvent>)> deliver;
    // Asked before each probe starts: true once the run must stop (the
    // program is closing), so that no new socket or ping is started.
    std::function<bool()> cancelled;
    // Probes under way end early once a stop is asked (a ping is killed).
    std::stop_token stop;
    bool report_starts = false;
    int width = probe_pool_width();
    std::chrono::milliseconds timeout{3000};
    // A batch is handed over when it is this old, or this full.
    std::chrono::milliseconds batch_age{50};
    int batch_size = 512;
};

// Runs the probes of every target, at most `width` at once, and returns
// once all of them ended and were delivered: true, or false when the run
// was stopped. Any thread; blocks the caller.
bool run_probes(const ProbeRun& run, const PlatformOps& ops);

}  // namespace reachability
