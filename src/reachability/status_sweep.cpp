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

// Whether a row still shows the server that was probed: a result for a row
// that was deleted, filtered away or given another address is stale.
bool still_holds(const ServerTable& table, const ProbeTarget& t, QString* status) {
    std::optional<QStringList> v = table.values(t.row);
    if (!v || (*v)[col::Ip] != t.ip || (*v)[col::Port] != t.port) return false;
    *status = (*v)[col::Status];
    return true;
}

}  // namespace

void RemoteServerManager::check_server_status_start() {
    std::shared_ptr<UiBridge> link = bridge_;
    const PlatformOps ops = platform_;
    const ManagerOptions opts = options_;
    RemoteServerManager* self = this;
    // check_server_status: runs for the life of the process; nobody joins it.
    std::thread([link, ops, opts, self] {
        if (!link->wait_for(opts.sweep_first_delay)) return;
        for (;;) {
            std::optional<QList<RowHandle>> rows =
                link->read<QList<RowHandle>>([self] { return self->table_->rows(); });
            if (!rows) return;
            qsizetype next = 0;
            reachability::ProbeRun run;
            run.timeout = opts.probe_timeout;
            run.cancelled = [link] { return link->closed(); };
            run.next_batch = [&]() -> std::optional<QList<ProbeTarget>> {
                // Rows gone or under a manual test are skipped; a batch that
                // only held such rows is read past.
                while (next < rows->size()) {
                    const QList<RowHandle> part = rows->mid(next, read_batch_size());
                    next += part.size();
                    std::optional<QList<ProbeTarget>> read =
                        link->read<QList<ProbeTarget>>([self, part] {
                            QList<ProbeTarget> targets;
                            for (RowHandle row : part) {
                                std::optional<QStringList> v = self->table_->values(row);
                                if (!v || (*v)[col::Status] == words::kTesting) continue;
                                targets.append({row, (*v)[col::Ip], (*v)[col::Port]});
                            }
                            return targets;
                        });
                    if (!read || !read->isEmpty()) return read;
                }
                return QList<ProbeTarget>{};
            };
            run.deliver = [&](QList<ProbeEvent> events) {
                link->post([self, events = std::move(events)] { self->apply_sweep_results(events); });
                return !link->closed();
            };
            if (!reachability::run_probes(run, ops)) return;
            if (!link->wait_for(opts.sweep_interval)) return;
        }
    }).detach();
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
    std::shared_ptr<UiBridge> link = bridge_;
    const PlatformOps ops = platform_;
    const auto timeout = options_.probe_timeout;
    RemoteServerManager* self = this;
    // test_thread
    std::thread([link, ops, timeout, self, rows] {
        qsizetype next = 0;
        reachability::ProbeRun run;
        run.timeout = timeout;
        run.cancelled = [link] { return link->closed(); };
        run.report_starts = true;
        run.next_batch = [&]() -> std::optional<QList<ProbeTarget>> {
            while (next < rows.size()) {
                const QList<RowHandle> part = rows.mid(next, read_batch_size());
                next += part.size();
                std::optional<QList<ProbeTarget>> read = link->read<QList<ProbeTarget>>([self, part] {
                    QList<ProbeTarget> targets;
                    for (RowHandle row : part) {
                        std::optional<QStringList> v = self->table_->values(row);
                        if (v) targets.append({row, (*v)[col::Ip], (*v)[col::Port]});
                    }
                    return targets;
                });
                if (!read || !read->isEmpty()) return read;
            }
            return QList<ProbeTarget>{};
        };
        run.deliver = [&](QList<ProbeEvent> events) {
            link->post([self, events = std::move(events)] { self->apply_test_results(events); });
            return !link->closed();
        };
        if (!reachability::run_probes(run, ops)) return;
        link->post([self] {
            self->save_config();
            self->set_status_text(QStringLiteral("服务器连接测试完成"));
        });
    }).detach();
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
