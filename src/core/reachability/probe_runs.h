#pragma once
// The two probe runs over table rows: the status sweep, which lives as long
// as the program, and a manual test of chosen rows. Both run on a thread of
// their own and reach the table only through the UI thread, a batch of rows
// at a time: they hold row handles and the addresses they read, never rows.
#include <QList>
#include <chrono>
#include <functional>
#include <memory>

#include "core/inventory/server_record.h"
#include "core/reachability/probe_pool.h"
#include "core/ui_bridge.h"
#include "platform/platform_ops.h"

namespace reachability {

// The UI-thread steps of a run: turning rows into targets (rows gone give
// none), and applying what happened.
struct RunSteps {
    std::function<QList<ProbeTarget>(const QList<RowHandle>&)> read;
    std::function<void(const QList<ProbeEvent>&)> apply;
};

// A pool run over `rows`, read a batch at a time through `link`; a batch that
// gives no target is read past. Worker thread.
ProbeRun probe_run(const std::shared_ptr<UiBridge>& link, QList<RowHandle> rows, const RunSteps& steps,
                   std::chrono::milliseconds timeout);

struct SweepTimings {
    std::chrono::milliseconds first_delay{10000};
    std::chrono::milliseconds interval{60000};  // from the end of one sweep to the next
    std::chrono::milliseconds probe_timeout{3000};
};

// The status sweep's thread body: every row that `all_rows` gives (read on
// the UI thread) is probed, again and again, until the bridge shuts down.
void check_server_status(std::shared_ptr<UiBridge> link, PlatformOps ops, SweepTimings timings,
                         std::function<QList<RowHandle>()> all_rows, RunSteps steps);

// The manual test's thread body: probes `rows` once, reporting starts too,
// then posts `finish` unless the run was stopped.
void test_rows(std::shared_ptr<UiBridge> link, PlatformOps ops, std::chrono::milliseconds timeout,
               QList<RowHandle> rows, RunSteps steps, std::function<void()> finish);

}  // namespace reachability
