// The status sweep and the manual test. Their probes run on threads of their
// own and see the table only through the UI thread, in batches: they hold
// row handles and the address they read, never rows.
#include <QLabel>
#include <QMainWindow>
#include <thread>

#include "app/dialogs.h"
#include "app/main_window_layout.h"
#include "app/remote_server_manager.h"
#include "reachability/probe_pool.h"

using reachability::ProbeEvent;
using reachability::ProbeTarget;

namespace {

// Rows read from the table per trip to the UI thread.
int read_batch_size() { return 4 * reachability::probe_pool_width(); }

// UI-thread steps a probe run needs: reading rows, applying what happened.
struct RunSteps {
    std::function<QList<ProbeTarget>(const QList<RowHandle>&)> read;
    std::function<void(const QList<ProbeEvent>&)> apply;
};

// A probe run over `rows`, read a batch at a time; rows that give no target
// are read past. Worker thread.
reachability::ProbeRun probe_run(const std::shared_ptr<UiBridge>& link, QList<RowHandle> rows,
                                 const RunSteps& steps, std::chrono::milliseconds timeout) {
    reachability::ProbeRun run;
    run.timeout = timeout;
    run.cancelled = [link] { return link->closed(); };
    auto next = std::make_shared<qsizetype>(0);
    run.next_batch = [link, rows = std::move(rows), next, read = steps.read]() -> std::optional<QList<ProbeTarget>> {
        while (*next < rows.size()) {
            const QList<RowHandle> part = rows.mid(*next, read_batch_size());
            *next += part.size();
            std::optional<QList<ProbeTarget>> targets =
                link->read<QList<ProbeTarget>>([read, part] { return read(part); });
            if (!targets || !targets->isEmpty()) return targets;
        }
        return QList<ProbeTarget>{};
    };
    run.deliver = [link, apply = steps.apply](QList<ProbeEvent> events) {
        link->post([apply, events = std::move(events)] { apply(events); });
        return !link->closed();
    };
    return run;
}

// The sweep's thread: runs for the life of the process; nobody joins it.
void check_server_status(std::shared_ptr<UiBridge> link, PlatformOps ops, ManagerOptions opts,
                         std::function<QList<RowHandle>()> all_rows, RunSteps steps) {
    if (!link->wait_for(opts.sweep_first_delay)) return;
    for (;;) {
        std::optional<QList<RowHandle>> rows = link->read<QList<RowHandle>>(all_rows);
        if (!rows) return;
        if (!reachability::run_probes(probe_run(link, std::move(*rows), steps, opts.probe_timeout), ops)) return;
        if (!link->wait_for(opts.sweep_interval)) return;
    }
}

// The manual test's thread: probes the rows, then `finish` on the UI thread.
void test_thread(std::shared_ptr<UiBridge> link, PlatformOps ops, std::chrono::milliseconds timeout,
                 QList<RowHandle> rows, RunSteps steps, std::function<void()> finish) {
    reachability::ProbeRun run = probe_run(link, std::move(rows), steps, timeout);
    run.report_starts = true;
    if (!reachability::run_probes(run, ops)) return;
    link->post(std::move(finish));
}

// Whether a row still shows the server that was probed: a result for a row
// that was deleted, filtered away or given another address is stale.
bool still_holds(const ServerTable& table, const ProbeTarget& t, QString* status) {
    std::optional<QStringList> v = table.values(t.row);
    if (!v || (*v)[col::Ip] != t.ip || (*v)[col::Port] != t.port) return false;
    *status = (*v)[col::Status];
    return true;
}

}  // namespace

QList<ProbeTarget> RemoteServerManager::read_probe_targets(const QList<RowHandle>& rows, bool skip_testing) const {
    QList<ProbeTarget> targets;
    for (RowHandle row : rows) {
        std::optional<QStringList> v = table_->values(row);
        if (!v || (skip_testing && (*v)[col::Status] == words::kTesting)) continue;
        targets.append({row, (*v)[col::Ip], (*v)[col::Port]});
    }
    return targets;
}

void RemoteServerManager::check_server_status_start() {
    RemoteServerManager* self = this;
    // Rows under a manual test are skipped: that test brings their result.
    RunSteps steps{[self](const QList<RowHandle>& rows) { return self->read_probe_targets(rows, true); },
                   [self](const QList<ProbeEvent>& events) { self->apply_sweep_results(events); }};
    std::thread(check_server_status, bridge_, platform_, options_, [self] { return self->table_->rows(); },
                std::move(steps))
        .detach();
    status_check_thread_ = true;
}

void RemoteServerManager::apply_sweep_results(const QList<ProbeEvent>& events) {
    for (const ProbeEvent& e : events) {
        QString shown;
        if (e.kind != ProbeEvent::Finished || !still_holds(*table_, e.target, &shown)) continue;
        // A manual test took the row meanwhile: its own result will come.
        if (shown == words::kTesting || shown == e.status) continue;
        update_status(e.target.row, e.status);
    }
}

void RemoteServerManager::update_status(RowHandle row, const QString& status) {
    if (!table_->set_value(row, col::Status, status)) return;
    const QStringList v = *table_->values(row);
    inventory_.set_status(inventory_.find(v[col::Ip], v[col::Port]), status);
}

void RemoteServerManager::test_connection() {
    const QList<RowHandle> rows = table_->selected();
    if (rows.isEmpty()) {
        dialogs::warning(root_, QStringLiteral("请先选择要测试的服务器"));
        return;
    }
    set_status_text(QStringLiteral("正在测试服务器连接..."));
    RemoteServerManager* self = this;
    RunSteps steps{[self](const QList<RowHandle>& part) { return self->read_probe_targets(part, false); },
                   [self](const QList<ProbeEvent>& events) { self->apply_test_results(events); }};
    auto finish = [self] {
        self->save_config();
        self->set_status_text(QStringLiteral("服务器连接测试完成"));
    };
    std::thread(test_thread, bridge_, platform_, options_.probe_timeout, rows, std::move(steps), std::move(finish))
        .detach();
}

void RemoteServerManager::apply_test_results(const QList<ProbeEvent>& events) {
    for (const ProbeEvent& e : events) {
        QString shown;
        if (!still_holds(*table_, e.target, &shown)) continue;
        if (e.kind == ProbeEvent::Started) {
            table_->set_value(e.target.row, col::Status, words::kTesting);
            continue;
        }
        table_->set_value(e.target.row, col::Status, e.status);
        inventory_.set_status(inventory_.find(e.target.ip, e.target.port), e.status);
    }
}
