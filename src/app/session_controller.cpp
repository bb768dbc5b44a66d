// The launch commands: checks and captured values on the UI thread, the rest
// on a launch worker of its own.
#include <QMainWindow>
#include <QTimer>

#include "app/session_controller.h"

#include <QDir>
#include <QMap>

#include "app/inventory_controller.h"
#include "app/secrets_controller.h"
#include "core/inventory/address.h"
#include "core/commands/batch_rules.h"
#include "core/commands/server_rules.h"
#include "core/inventory/credentials.h"
#include "core/sessions/launch_worker.h"
#include "widgets/dialogs.h"

SessionController::SessionController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                                     QObject* parent)
    : QObject(parent), ctx_(context), inventory_(inventory), secrets_(secrets) {}

SessionController::~SessionController() = default;

// One listing of the temporary folder, filtered by name: a few milliseconds
// even for thousands of files.
void SessionController::remove_stale_files() { connection_files_.remove_stale(QDir::tempPath()); }

QString SessionController::failed_launch_text(const QString& where) { return tr("连接 ") + where + tr(" 失败"); }

sessions::LaunchCallbacks SessionController::launch_callbacks(const sessions::LaunchRequest& request) {
    BackgroundWork* work = ctx_.work;
    const BackgroundWork::Receiver receiver(this);
    const QString where = address::shown(request.ip, request.port);
    SessionController* self = this;
    sessions::LaunchCallbacks cb;
    cb.status = [work, receiver, self](const QString& text) {
        work->deliver(receiver, [self, text] { self->ctx_.set_status_text(text); });
    };
    cb.add_server = [work, receiver, self, request] {
        const ServerRecord record = commands::quick_connect_server(request.ip, request.port, request.username,
                                                                   request.password, request.group.value_or(QString()));
        work->deliver(receiver, [self, record] { self->add_server_ui(record); });
    };
    cb.failed = [work, receiver, self, where](const QString& error) {
        work->deliver(receiver, [self, where, error] {
            dialogs::error(self->ctx_.window, tr("连接失败：%1：%2").arg(where, error));
            self->ctx_.set_status_text(failed_launch_text(where));
        });
    };
    cb.certificate_changed = [work, receiver, self, where, request](const sessions::CertificateChange& change) {
        work->deliver(receiver,
                      [self, where, request, change] { self->offer_new_certificate(where, request, change); });
    };
    cb.session_up = [work, receiver, self, where](qint64 pid) {
        work->deliver(receiver, [self, where, pid] {
            self->ctx_.set_status_text(tr("已连接到 ") + where);
            if (self->ctx_.options->on_session_up) self->ctx_.options->on_session_up(pid);
        });
    };
    cb.session_ended = [work, receiver, self, where](const QString& cause) {
        work->deliver(receiver, [self, where, cause] {
            self->ctx_.set_status_text(cause.isEmpty() ? tr("与 %1 的会话已结束").arg(where)
                                                       : tr("与 %1 的会话异常结束：%2").arg(where, cause));
        });
    };
    return cb;
}

// Servers renew their self-signed certificates; the client then refuses
// them. The user sees both fingerprints and may trust the new one (never by
// default), after which the launch is tried again.
void SessionController::offer_new_certificate(const QString& where, const sessions::LaunchRequest& request,
                                              const sessions::CertificateChange& change) {
    ctx_.set_status_text(failed_launch_text(where));
    const QString text = tr("%1 的服务器证书与以前信任的证书不同，已拒绝连接。\n\n旧证书指纹：%2\n新证书指纹：%3\n\n"
                            "服务器可能更换了证书，也可能有人在冒充该服务器。请先向服务器管理员核实新证书的指纹。\n\n"
                            "是否信任新证书并重新连接？")
                             .arg(where, change.old_fingerprint, change.new_fingerprint);
    if (!dialogs::question(ctx_.window, text)) return;
    if (const QString error = sessions::trust_new_certificate(change); !error.isEmpty()) {
        dialogs::error(ctx_.window, tr("无法信任 %1 的新证书：%2").arg(where, error));
        return;
    }
    ctx_.set_status_text(tr("已信任 %1 的新证书，正在重新连接").arg(where));
    start_launch(request);
}

void SessionController::start_launch(sessions::LaunchRequest request,
                                     const std::function<void(sessions::LaunchCallbacks&)>& adjust) {
    request.client = ctx_.options->client;
    request.start_timeout = ctx_.options->session_start_timeout;
    sessions::LaunchCallbacks cb = launch_callbacks(request);
    if (adjust) adjust(cb);
    // On the launch's thread: listed at once, so that a program closing
    // right now removes the file too; the timer runs on the UI thread.
    cb.file_written = [this, work = ctx_.work, receiver = BackgroundWork::Receiver(this),
                       delay = ctx_.options->temp_file_delay](const QString& path) {
        connection_files_.add(path);
        ctx_.work->deliver(receiver, [this, path, delay] {
            QTimer::singleShot(delay, this, [this, path] { connection_files_.remove(path); });
        });
    };
    ctx_.work->start([request, ops = ctx_.platform, cb](const std::stop_token& stop) {
        sessions::_connect_in_background(request, ops, cb, stop);
    });
}

void SessionController::connect_quick() {
    const commands::PaneInput pane = ctx_.read_quick_connect();
    const QString group = ctx_.group_for_new_server();
    const bool save_server = ctx_.save_credentials_var();
    if (ctx_.refuse(commands::check_quick_connect(*ctx_.inventory, pane, group, save_server))) return;
    const qsizetype at = ctx_.inventory->find(pane.ip, pane.port);
    ctx_.set_status_text(tr("正在准备连接 %1:%2...").arg(pane.ip, pane.port));
    sessions::LaunchRequest request{pane.ip, pane.port, pane.username, pane.password, save_server, group, at >= 0};
    request.settings = ctx_.launch_settings_for(at >= 0 ? &ctx_.inventory->at(at) : nullptr);
    if (at >= 0) request.remark = ctx_.inventory->at(at).remark;
    start_launch(std::move(request));
}

void SessionController::connect_selected() {
    const std::optional<RowHandle> selected =
        ctx_.single_selected_row(tr("请先选择要连接的服务器"), tr("请只选择一个服务器进行连接"));
    if (!selected) return;
    sessions::LaunchRequest request = ctx_.launch_request_for(*selected);
    if (!ask_credential_password(*selected, request)) return;
    if (!ask_shared_password(*selected, request)) return;
    ctx_.set_status_text(tr("正在准备连接 %1:%2...").arg(request.ip, request.port));
    start_launch(std::move(request));
}

// A server of the shared inventory that a colleague added has no password
// here: it is asked for once, and kept (on this machine only) when 保存凭据
// is ticked. False when the question was cancelled.
bool SessionController::ask_shared_password(RowHandle row, sessions::LaunchRequest& request) {
    if (inventory_.source().place().isEmpty() || !request.password.isEmpty() || request.password_in_store) return true;
    const std::optional<QString> typed = dialogs::password(
        ctx_.window, tr("输入密码"), tr("输入 %1@%2:%3 的密码").arg(request.username, request.ip, request.port));
    if (!typed) return false;
    request.password = *typed;
    if (!ctx_.save_credentials_var() || typed->isEmpty() || inventory_.source().read_only()) return true;
    const qsizetype at = ctx_.list->record_index(row);
    if (at < 0) return true;
    ServerRecord kept = ctx_.inventory->at(at);
    kept.password = *typed;
    if (secrets_.goes_to_store(kept)) return true;  // the store's own path is the editor's
    ctx_.list->set_credentials(row, at, kept);
    inventory_.save_config();
    return true;
}

// A server whose credential has no password: asked once, and kept in the
// credential (not the server) when the user says so. False when cancelled.
bool SessionController::ask_credential_password(RowHandle row, sessions::LaunchRequest& request) {
    const ServerRecord* record = ctx_.list->record_of(row);
    if (!record || !credentials::has_sources(*record) || !request.password.isEmpty() || request.password_in_store)
        return true;
    const InventorySettings& settings = ctx_.inventory->settings();
    const Credential* c = credentials::effective_credential(*record, credentials::CredentialIndex(settings), settings);
    if (!c) return true;
    const QString name = c->name;
    const std::optional<QString> typed = dialogs::password(
        ctx_.window, tr("输入密码"), tr("凭据“%1”（%2）没有保存密码，请输入：").arg(name, request.username));
    if (!typed) return false;
    request.password = *typed;
    if (typed->isEmpty() || inventory_.source().read_only() || !keep_credential_password) return true;
    const qsizetype users = credentials::users_of(ctx_.inventory->records(), settings, name).size();
    if (dialogs::question(ctx_.window,
                          tr("将此密码保存到凭据“%1”？使用它的 %2 台服务器都将使用此密码。").arg(name).arg(users)))
        keep_credential_password(name, *typed);
    return true;
}

void SessionController::add_server_ui(const ServerRecord& record) {
    // Two quick connects to one new server may both ask to add it.
    if (ctx_.inventory->find(record.ip, record.port) >= 0) return;
    if (!secrets_.goes_to_store(record)) {
        add_connected_server(record, {}, {});
        return;
    }
    secrets_.off_ui_thread(
        [this, ops = ctx_.platform, record = ServerRecord(record)]() mutable -> secrets::SecretWorker::Continuation {
            QList<secrets::Replaced> stored;
            const QString refused = SecretsController::put_password_in_store(ops, record, &stored);
            return [this, record = std::move(record), stored = std::move(stored), refused] {
                if (ctx_.inventory->find(record.ip, record.port) >= 0) {
                    secrets_.undo_later(stored);
                    return;
                }
                add_connected_server(record, stored, refused);
            };
        });
}

void SessionController::add_connected_server(ServerRecord record, const QList<secrets::Replaced>& stored,
                                             const QString& refused) {
    if (!refused.isEmpty()) {
        // Added all the same, without the password: never into the file.
        record.password.clear();
        dialogs::error(ctx_.window,
                       refused + tr("\n服务器 %1:%2 已保存，但未保存其密码。").arg(record.ip, record.port));
    }
    const bool saved =
        inventory_.commit({.apply = [this, &record] { ctx_.list->add(record); }, .refresh_groups = false});
    secrets_.settle_secrets(saved, stored, {});
}

// Launches of one batch that wait, that are being started, and that failed.
// UI thread only.
struct SessionController::LaunchBatch {
    QList<sessions::LaunchRequest> waiting;
    int started = 0;
    int running = 0;
    QMap<int, std::pair<QString, QString>> failures;  // by place in the batch: server, cause
};

void SessionController::batch_connect() {
    const std::optional<QList<RowHandle>> rows = ctx_.selected_rows(tr("请先选择要连接的服务器"));
    if (!rows) return;
    const std::optional<QString> question = commands::batch_connect_question(rows->size());
    if (question && !dialogs::question(ctx_.window, *question)) return;
    auto batch = std::make_shared<LaunchBatch>();
    for (RowHandle row : *rows) batch->waiting.append(ctx_.launch_request_for(row));
    // Servers a colleague added have no password here; a question
    // cancelled cancels the batch.
    for (qsizetype i = 0; i < rows->size(); ++i)
        if (!ask_shared_password(rows->at(i), batch->waiting[i])) return;
    ctx_.set_status_text(tr("正在准备连接 %1 台服务器...").arg(batch->waiting.size()));
    start_batch_launches(batch);
}

void SessionController::start_batch_launches(const std::shared_ptr<LaunchBatch>& batch) {
    BackgroundWork* work = ctx_.work;
    const BackgroundWork::Receiver receiver(this);
    SessionController* self = this;
    while (batch->running < commands::kBatchConnectAtOnce && !batch->waiting.isEmpty()) {
        ++batch->running;
        const int place = batch->started++;
        sessions::LaunchRequest request = batch->waiting.takeFirst();
        const QString where = address::shown(request.ip, request.port);
        start_launch(std::move(request), [work, receiver, self, batch, where, place](sessions::LaunchCallbacks& cb) {
            // Failures wait for the end of the batch: one box for all of
            // them, in the table's order.
            cb.failed = [work, receiver, self, batch, where, place](const QString& cause) {
                work->deliver(receiver, [self, batch, where, place, cause] {
                    batch->failures.insert(place, {where, cause});
                    self->ctx_.set_status_text(failed_launch_text(where));
                });
            };
            // A changed certificate is one more failure here; its question
            // comes with a single connect.
            cb.certificate_changed = nullptr;
            cb.settled = [work, receiver, self, batch] {
                work->deliver(receiver, [self, batch] {
                    --batch->running;
                    self->start_batch_launches(batch);
                    if (batch->running > 0 || batch->failures.isEmpty()) return;
                    dialogs::error(self->ctx_.window,
                                   commands::batch_failure_text(std::exchange(batch->failures, {}).values()));
                });
            };
        });
    }
}
