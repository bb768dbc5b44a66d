// The launch commands: checks and captured values on the UI thread, the rest
// on a launch worker of its own.
#include <QMainWindow>
#include <QTimer>

#include "app/remote_server_manager.h"
#include "core/commands/server_rules.h"
#include "core/sessions/launch_worker.h"
#include "widgets/dialogs.h"

QString RemoteServerManager::failed_launch_text(const QString& where) { return tr("连接 ") + where + tr(" 失败"); }

sessions::LaunchCallbacks RemoteServerManager::launch_callbacks(const sessions::LaunchRequest& request) {
    std::shared_ptr<UiBridge> bridge = bridge_;
    const QString where = request.ip + u':' + request.port;
    RemoteServerManager* self = this;
    sessions::LaunchCallbacks cb;
    cb.status = [bridge, self](const QString& text) { bridge->post([self, text] { self->set_status_text(text); }); };
    cb.add_server = [bridge, self, request] {
        const ServerRecord record = commands::quick_connect_server(request.ip, request.port, request.username,
                                                                   request.password, request.group.value_or(QString()));
        bridge->post([self, record] { self->add_server_ui(record); });
    };
    cb.failed = [bridge, self, where](const QString& error) {
        bridge->post([self, where, error] {
            dialogs::error(self->root_, tr("连接失败：%1：%2").arg(where, error));
            self->set_status_text(failed_launch_text(where));
        });
    };
    cb.certificate_changed = [bridge, self, where, request](const sessions::CertificateChange& change) {
        bridge->post([self, where, request, change] { self->offer_new_certificate(where, request, change); });
    };
    cb.session_up = [bridge, self, where](qint64 pid) {
        bridge->post([self, where, pid] {
            self->set_status_text(tr("已连接到 ") + where);
            if (self->options_.on_session_up) self->options_.on_session_up(pid);
        });
    };
    cb.session_ended = [bridge, self, where](const QString& cause) {
        bridge->post([self, where, cause] {
            self->set_status_text(cause.isEmpty() ? tr("与 %1 的会话已结束").arg(where)
                                                  : tr("与 %1 的会话异常结束：%2").arg(where, cause));
        });
    };
    return cb;
}

// Servers renew their self-signed certificates; the client then refuses
// them. The user sees both fingerprints and may trust the new one (never by
// default), after which the launch is tried again.
void RemoteServerManager::offer_new_certificate(const QString& where, const sessions::LaunchRequest& request,
                                                const sessions::CertificateChange& change) {
    set_status_text(failed_launch_text(where));
    const QString text = tr("%1 的服务器证书与以前信任的证书不同，已拒绝连接。\n\n旧证书指纹：%2\n新证书指纹：%3\n\n"
                            "服务器可能更换了证书，也可能有人在冒充该服务器。请先向服务器管理员核实新证书的指纹。\n\n"
                            "是否信任新证书并重新连接？")
                             .arg(where, change.old_fingerprint, change.new_fingerprint);
    if (!dialogs::question(root_, text)) return;
    if (const QString error = sessions::trust_new_certificate(change); !error.isEmpty()) {
        dialogs::error(root_, tr("无法信任 %1 的新证书：%2").arg(where, error));
        return;
    }
    set_status_text(tr("已信任 %1 的新证书，正在重新连接").arg(where));
    start_launch(request);
}

void RemoteServerManager::start_launch(sessions::LaunchRequest request,
                                       const std::function<void(sessions::LaunchCallbacks&)>& adjust) {
    request.client = options_.client;
    request.start_timeout = options_.session_start_timeout;
    sessions::LaunchCallbacks cb = launch_callbacks(request);
    if (adjust) adjust(cb);
    // On the launch's thread: listed at once, so that a program closing
    // right now removes the file too; the timer runs on the UI thread.
    cb.file_written = [this, delay = options_.temp_file_delay](const QString& path) {
        connection_files_.add(path);
        bridge_->post([this, path, delay] {
            QTimer::singleShot(delay, root_, [this, path] { connection_files_.remove(path); });
        });
    };
    work_.start([request, ops = platform_, cb](const std::stop_token& stop) {
        sessions::_connect_in_background(request, ops, cb, stop);
    });
}

sessions::LaunchRequest RemoteServerManager::launch_request_for(RowHandle row) const {
    const QStringList v = *table_->values(row);
    // The password of the record the row stands for; one in the secret
    // store is looked up by the launch worker.
    const ServerRecord* record = list_->record_of(row);
    sessions::LaunchRequest request{v[col::Ip], v[col::Port], v[col::Username], record ? record->password : QString()};
    request.password_in_store = record && record->password_in_store;
    request.resolution = res_var();
    request.local_disks = local_disk_var();
    request.remark = v[col::Remark];
    return request;
}

void RemoteServerManager::connect() {
    const commands::PaneInput pane = read_quick_connect();
    const QString group = group_for_new_server();
    const bool save_server = save_credentials_var();
    if (refuse(commands::check_quick_connect(inventory_, pane, group, save_server))) return;
    const qsizetype at = inventory_.find(pane.ip, pane.port);
    set_status_text(tr("正在准备连接 %1:%2...").arg(pane.ip, pane.port));
    start_launch(sessions::LaunchRequest{pane.ip, pane.port, pane.username, pane.password, save_server, group,
                                         at >= 0, res_var(), local_disk_var(),
                                         at >= 0 ? inventory_.at(at).remark : QString()});
}

void RemoteServerManager::connect_selected() {
    const std::optional<RowHandle> selected =
        single_selected_row(tr("请先选择要连接的服务器"), tr("请只选择一个服务器进行连接"));
    if (!selected) return;
    sessions::LaunchRequest request = launch_request_for(*selected);
    if (!ask_shared_password(*selected, request)) return;
    set_status_text(tr("正在准备连接 %1:%2...").arg(request.ip, request.port));
    start_launch(std::move(request));
}

// A server of the shared inventory that a colleague added has no password
// here: it is asked for once, and kept (on this machine only) when 保存凭据
// is ticked. False when the question was cancelled.
bool RemoteServerManager::ask_shared_password(RowHandle row, sessions::LaunchRequest& request) {
    if (store_->place().isEmpty() || !request.password.isEmpty() || request.password_in_store) return true;
    const std::optional<QString> typed = dialogs::password(
        root_, tr("输入密码"), tr("输入 %1@%2:%3 的密码").arg(request.username, request.ip, request.port));
    if (!typed) return false;
    request.password = *typed;
    if (!save_credentials_var() || typed->isEmpty() || store_->read_only()) return true;
    const qsizetype at = list_->record_index(row);
    if (at < 0) return true;
    ServerRecord kept = inventory_.at(at);
    kept.password = *typed;
    if (goes_to_store(kept)) return true;  // the store's own path is the editor's
    list_->set_credentials(row, at, kept);
    save_config();
    return true;
}

void RemoteServerManager::add_server_ui(const ServerRecord& record) {
    // Two quick connects to one new server may both ask to add it.
    if (inventory_.find(record.ip, record.port) >= 0) return;
    if (!goes_to_store(record)) {
        add_connected_server(record, {}, {});
        return;
    }
    off_ui_thread([this, ops = platform_, record = ServerRecord(record)]() mutable -> secrets::SecretWorker::Continuation {
        QList<secrets::Replaced> stored;
        const QString refused = put_password_in_store(ops, record, &stored);
        return [this, record = std::move(record), stored = std::move(stored), refused] {
            if (inventory_.find(record.ip, record.port) >= 0) {
                undo_later(stored);
                return;
            }
            add_connected_server(record, stored, refused);
        };
    });
}

void RemoteServerManager::add_connected_server(ServerRecord record, const QList<secrets::Replaced>& stored,
                                               const QString& refused) {
    if (!refused.isEmpty()) {
        // Added all the same, without the password: never into the file.
        record.password.clear();
        dialogs::error(root_, refused + tr("\n服务器 %1:%2 已保存，但未保存其密码。").arg(record.ip, record.port));
    }
    const bool saved = commit({.apply =
                                   [this, &record] { list_->add(record); },
                               .refresh_groups = false});
    settle_secrets(saved, stored, {});
}
