// The status sweep and the manual test as the window runs them: the rows
// they read and what their results change. Their probes run on threads of
// their own and see the table only through the UI thread.
#include "app/reachability_controller.h"

#include "app/inventory_controller.h"
#include "core/inventory/gateway.h"
#include "core/reachability/probe_runs.h"

#include <tuple>

using reachability::ProbeEvent;
using reachability::ProbeTarget;
using reachability::RunSteps;

namespace {

// Whether a row still shows the server that was probed (a result for a row
// that was deleted, filtered away or given another address is stale), and
// the state it shows (nothing for a word of none).
bool still_holds(const ServerTable& table, const ProbeTarget& t, std::optional<Reachability>* shown) {
    std::optional<QStringList> v = table.values(t.row);
    if (!v || (*v)[col::Ip] != t.ip || (*v)[col::Port] != t.port) return false;
    *shown = reachability_of((*v)[col::Status]);
    return true;
}

}  // namespace

ReachabilityController::ReachabilityController(AppContext& context, InventoryController& inventory, QObject* parent)
    : QObject(parent), ctx_(context), inventory_(inventory) {}

QList<ProbeTarget> ReachabilityController::read_probe_targets(const QList<RowHandle>& rows, bool skip_testing) const {
    QList<ProbeTarget> targets;
    for (RowHandle row : rows) {
        std::optional<QStringList> v = ctx_.table->values(row);
        if (!v || (skip_testing && reachability_of((*v)[col::Status]) == Reachability::Testing)) continue;
        ProbeTarget target{row, (*v)[col::Ip], (*v)[col::Port], {}, {}};
        if (const ServerRecord* record = ctx_.list->record_of(row); record && !record->extra.isEmpty()) {
            if (const auto via = probe_via(*record)) std::tie(target.via_ip, target.via_port) = *via;
        }
        targets.append(std::move(target));
    }
    return targets;
}

void ReachabilityController::check_server_status_start() {
    ReachabilityController* self = this;
    // Rows under a manual test are skipped: that test brings their result.
    RunSteps steps{[self](const QList<RowHandle>& rows) { return self->read_probe_targets(rows, true); },
                   [self](const QList<ProbeEvent>& events) { self->apply_sweep_results(events); },
                   [work = ctx_.work, receiver = BackgroundWork::Receiver(&inventory_),
                    inventory = ctx_.inventory](const std::stop_token& stop) {
                       InventoryController::prepare_for_results(work, receiver, inventory, stop);
                   }};
    const reachability::SweepTimings timings{ctx_.options->sweep_first_delay, ctx_.options->sweep_interval,
                                             ctx_.options->probe_timeout};
    const reachability::RunLink link{ctx_.work, this};
    ctx_.work->start(
        [link, ops = ctx_.platform, timings, table = ctx_.table, work = ctx_.work, steps](const std::stop_token& stop) {
            reachability::check_server_status(
                link, ops, timings, [table] { return table->rows(); }, steps, stop,
                [work, &stop](std::chrono::milliseconds delay) { return work->rest(stop, delay); });
        });
}

void ReachabilityController::apply_sweep_results(const QList<ProbeEvent>& events) {
    for (const ProbeEvent& e : events) {
        std::optional<Reachability> shown;
        if (e.kind != ProbeEvent::Finished || !still_holds(*ctx_.table, e.target, &shown)) continue;
        // A manual test took the row meanwhile: its own result will come.
        if (shown == Reachability::Testing || shown == e.result) continue;
        update_status(e.target.row, word_of(e.result));
    }
}

void ReachabilityController::update_status(RowHandle row, const QString& status) { ctx_.list->set_status(row, status); }

void ReachabilityController::test_connection() {
    const std::optional<QList<RowHandle>> rows = ctx_.selected_rows(tr("请先选择要测试的服务器"));
    if (!rows) return;
    ctx_.set_status_text(tr("正在测试服务器连接..."));
    ReachabilityController* self = this;
    auto progress = std::make_shared<TestProgress>();
    progress->total = rows->size();
    progress->since_shown.start();
    RunSteps steps{[self](const QList<RowHandle>& part) { return self->read_probe_targets(part, false); },
                   [self, progress](const QList<ProbeEvent>& events) {
                       self->apply_test_results(events);
                       self->show_test_progress(*progress, events);
                   },
                   [work = ctx_.work, receiver = BackgroundWork::Receiver(&inventory_),
                    inventory = ctx_.inventory](const std::stop_token& stop) {
                       InventoryController::prepare_for_results(work, receiver, inventory, stop);
                   }};
    auto finish = [self] {
        self->inventory_.save_config();
        self->ctx_.set_status_text(tr("服务器连接测试完成"));
    };
    const reachability::RunLink link{ctx_.work, this};
    ctx_.work->start([link, ops = ctx_.platform, timeout = ctx_.options->probe_timeout, rows = *rows, steps,
                      finish](const std::stop_token& stop) {
        reachability::test_rows(link, ops, timeout, rows, steps, finish, stop);
    });
}

void ReachabilityController::show_test_progress(TestProgress& progress, const QList<ProbeEvent>& events) {
    for (const ProbeEvent& e : events) progress.done += e.kind == ProbeEvent::Finished ? 1 : 0;
    // A status line that changes faster than it can be read only flickers.
    if (progress.since_shown.elapsed() < 100) return;
    progress.since_shown.restart();
    ctx_.set_status_text(tr("正在测试 %1 / %2").arg(progress.done).arg(progress.total));
}

void ReachabilityController::apply_test_results(const QList<ProbeEvent>& events) {
    for (const ProbeEvent& e : events) {
        std::optional<Reachability> shown;
        if (!still_holds(*ctx_.table, e.target, &shown)) continue;
        if (e.kind == ProbeEvent::Started) ctx_.list->show_status(e.target.row, word_of(Reachability::Testing));
        else ctx_.list->set_status(e.target.row, word_of(e.result));
    }
}
