// The status sweep and the manual test. Both run on threads of their own and
// see the table only through the UI thread: they hold row handles, never rows.
#include <thread>

#include "app/dialogs.h"
#include "app/remote_server_manager.h"
#include "probe.h"

namespace {

struct RowRead {
    QString ip;
    QString port;
    QString status;
};

}  // namespace

void RemoteServerManager::check_server_status_start() {
    std::shared_ptr<UiBridge> link = bridge;
    const PlatformOps ops = platform;
    const ManagerOptions opts = options;
    RemoteServerManager* self = this;
    // check_server_status: runs for the life of the process; nobody joins it.
    std::thread([link, ops, opts, self] {
        if (!link->wait_for(opts.sweep_first_delay)) return;
        for (;;) {
            std::optional<QList<RowHandle>> rows =
                link->read<QList<RowHandle>>([self] { return self->tree->rows(); });
            if (!rows) return;
            for (RowHandle row : *rows) {
                std::optional<std::optional<RowRead>> read =
                    link->read<std::optional<RowRead>>([self, row]() -> std::optional<RowRead> {
                        std::optional<QStringList> v = self->tree->values(row);
                        if (!v) return std::nullopt;
                        return RowRead{(*v)[col::Ip], (*v)[col::Port], (*v)[col::Status]};
                    });
                if (!read) return;
                if (!*read || (*read)->status == words::kTesting) continue;
                const QString result =
                    reachability::_check_server_availability((*read)->ip, (*read)->port, ops, opts.probe_timeout);
                if (result != (*read)->status) link->post([self, row, result] { self->update_status(row, result); });
            }
            if (!link->wait_for(opts.sweep_interval)) return;
        }
    }).detach();
    status_check_thread = true;
}

void RemoteServerManager::update_status(RowHandle row, const QString& status) {
    if (!tree->set_value(row, col::Status, status)) return;
    const QStringList v = *tree->values(row);
    const qsizetype at = find_record(v[col::Ip], v[col::Port]);
    if (at >= 0) servers[at].status = status;
}

void RemoteServerManager::test_connection() {
    const QList<RowHandle> rows = tree->selected();
    if (rows.isEmpty()) {
        dialogs::warning(root, QStringLiteral("请先选择要测试的服务器"));
        return;
    }
    set_status_text(QStringLiteral("正在测试服务器连接..."));
    std::shared_ptr<UiBridge> link = bridge;
    const PlatformOps ops = platform;
    const auto timeout = options.probe_timeout;
    RemoteServerManager* self = this;
    // test_thread
    std::thread([link, ops, timeout, self, rows] {
        for (RowHandle row : rows) {
            // Take the row: read its address and mark it, in one UI step.
            std::optional<std::optional<RowRead>> taken =
                link->read<std::optional<RowRead>>([self, row]() -> std::optional<RowRead> {
                    std::optional<QStringList> v = self->tree->values(row);
                    if (!v) return std::nullopt;
                    self->tree->set_value(row, col::Status, words::kTesting);
                    return RowRead{(*v)[col::Ip], (*v)[col::Port], {}};
                });
            if (!taken) return;
            if (!*taken) continue;
            const RowRead target = **taken;
            const QString result = reachability::_check_server_availability(target.ip, target.port, ops, timeout);
            link->post([self, row, target, result] {
                if (!self->tree->set_value(row, col::Status, result)) return;
                const qsizetype at = self->find_record(target.ip, target.port);
                if (at >= 0) self->servers[at].status = result;
            });
        }
        link->post([self] {
            self->save_config();
            self->set_status_text(QStringLiteral("服务器连接测试完成"));
        });
    }).detach();
}
