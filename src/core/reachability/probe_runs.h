#pragma once
// The two probe runs over table rows: the status sweep, which lives as long
// as the program, and a manual test of chosen rows. Both run on a thread of
// their own and reach the table only through the UI thread, a batch of rows
// at a time: they hold row handles and the addresses they read, never rows.
#include <QList>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "core/inventory/server_record.h"
#include "core/reachability/probe_pool.h"
#include "core/background_work.h"
#include "platform/platform_ops.h"

namespace reachability {

// The UI-thread steps of a run: turning rows into targets (rows gone give
// none), and applying what happened. `prepare`, when there is one, runs on
// the run's worker before the first target is read: what applying results
// needs is made ready there rather than by the first result on the UI thread.
struct RunSteps {
    std::function<QList<ProbeTarget>(const QList<RowHandle>&)> read;
    std::function<void(const QList<ProbeEvent>&)> apply;
    std::function<void(const std::stop_token&)> prepare = {};
};

// Where a run's steps go: the work it runs on, and the object on the UI
// thread its steps are for (once that is gone, the run ends).
struct RunLink {
    BackgroundWork* work;
    BackgroundWork::Receiver receiver;
};

// A pool run over `rows`, read a batch at a time through `link`; a batch that
// gives no target is read past. Worker thread.
ProbeRun probe_run(const RunLink& link, QList<RowHandle> rows, const RunSteps& steps,
                   std::chrono::milliseconds timeout, std::stop_token stop);

struct SweepTimings {
    std::chrono::milliseconds first_delay{10000};
    std::chrono::milliseconds interval{60000};  // from the end of one sweep to the next
    std::chrono::milliseconds probe_timeout{3000};
};

// The status sweep's job: every row that `all_rows` gives (read on the UI
// thread) is probed, again and again, until the work stops, its receiver
// goes or a stop is asked. Between runs it waits through `rest`, false once stopped.
using Rest = std::function<bool(std::chrono::milliseconds)>;
void check_server_status(const RunLink& link, const PlatformOps& ops, SweepTimings timings,
                         const std::function<QList<RowHandle>()>& all_rows, const RunSteps& steps,
                         const std::stop_token& stop, const Rest& rest);

// The manual test's job: probes `rows` once, reporting starts too, then
// posts `finish` unless the run was stopped.
void test_rows(const RunLink& link, const PlatformOps& ops, std::chrono::milliseconds timeout,
               QList<RowHandle> rows, const RunSteps& steps, std::function<void()> finish,
               const std::stop_token& stop);

}  // namespace reachability
