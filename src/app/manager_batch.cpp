// Commands on many selected servers at once: their sessions together, one
// change of account and password for all, and a check of their stored
// credentials without opening sessions.
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <atomic>

#include "app/remote_server_manager.h"
#include "core/commands/batch_rules.h"
#include "core/sessions/credential_check.h"
#include "widgets/batch_credentials_dialog.h"
#include "widgets/center_window.h"
#include "widgets/credential_check_dialog.h"
#include "widgets/dialogs.h"

// Launches of one batch that wait, that are being started, and that failed.
// UI thread only.
struct RemoteServerManager::LaunchBatch {
    QList<sessions::LaunchRequest> waiting;
    int started = 0;
    int running = 0;
    QMap<int, std::pair<QString, QString>> failures;  // by place in the batch: server, cause
};

void RemoteServerManager::batch_connect() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择要连接的服务器"));
    if (!rows) return;
    const std::optional<QString> question = commands::batch_connect_question(rows->size());
    if (question && !dialogs::question(root_, *question)) return;
    auto batch = std::make_shared<LaunchBatch>();
    for (RowHandle row : *rows) batch->waiting.append(launch_request_for(row));
    // Servers a colleague added have no password here; a question
    // cancelled cancels the batch.
    for (qsizetype i = 0; i < rows->size(); ++i)
        if (!ask_shared_password(rows->at(i), batch->waiting[i])) return;
    set_status_text(tr("正在准备连接 %1 台服务器...").arg(batch->waiting.size()));
    start_batch_launches(batch);
}

void RemoteServerManager::start_batch_launches(const std::shared_ptr<LaunchBatch>& batch) {
    std::shared_ptr<UiBridge> bridge = bridge_;
    RemoteServerManager* self = this;
    while (batch->running < commands::kBatchConnectAtOnce && !batch->waiting.isEmpty()) {
        ++batch->running;
        const int place = batch->started++;
        sessions::LaunchRequest request = batch->waiting.takeFirst();
        const QString where = request.ip + u':' + request.port;
        start_launch(std::move(request), [bridge, self, batch, where, place](sessions::LaunchCallbacks& cb) {
            // Failures wait for the end of the batch: one box for all of
            // them, in the table's order.
            cb.failed = [bridge, self, batch, where, place](const QString& cause) {
                bridge->post([self, batch, where, place, cause] {
                    batch->failures.insert(place, {where, cause});
                    self->set_status_text(failed_launch_text(where));
                });
            };
            // A changed certificate is one more failure here; its question
            // comes with a single connect.
            cb.certificate_changed = nullptr;
            cb.settled = [bridge, self, batch] {
                bridge->post([self, batch] {
                    --batch->running;
                    self->start_batch_launches(batch);
                    if (batch->running > 0 || batch->failures.isEmpty()) return;
                    dialogs::error(self->root_, commands::batch_failure_text(std::exchange(batch->failures, {}).values()));
                });
            };
        });
    }
}

void RemoteServerManager::batch_edit_credentials() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择要修改的服务器"));
    if (!rows) return;
    auto* dialog = new BatchCredentialsDialog(int(rows->size()), save_credentials_var(), root_);
    QObject::connect(dialog, &BatchCredentialsDialog::okClicked, dialog, [this, dialog, rows = *rows] {
        const commands::CredentialChange change =
            commands::credential_change(dialog->change_username(), dialog->username(), dialog->change_password(),
                                        dialog->password(), save_credentials_var());
        if (refuse(commands::check_credential_change(change), dialog)) return;
        if (secret_store_mode()) {
            change_credentials_in_store(rows, change, dialog);
            return;
        }
        qsizetype changed = 0;
        commit({.apply =
                    [this, &rows, &change, &changed] {
                        // Rows hidden by the filter or the search are not
                        // selected, so their records are left alone.
                        changed = list_->change_credentials(rows, change);
                    },
                .close_dialog = [dialog] { dialog->close(); },
                .refresh_groups = false});
        set_status_text(tr("已更新 %1 台服务器的凭据").arg(changed));
    });
    center_window(dialog);
    dialog->show();
    dialog->activateWindow();
    dialog->setFocus(Qt::ActiveWindowFocusReason);
}

void RemoteServerManager::check_credentials() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择要验证的服务器"));
    if (!rows) return;
    auto* dialog = new CredentialCheckDialog(root_);
    QList<sessions::CredentialCheck> checks;
    for (RowHandle row : *rows) {
        const sessions::LaunchRequest r = launch_request_for(row);
        checks.append({dialog->add_server(r.ip + u':' + r.port, r.username), r.ip, r.port, r.username, r.password,
                       r.password_in_store});
    }
    // The checks stop starting once the dialog or the window is gone; the
    // dialog is reached only on the UI thread, through its guard.
    QPointer<CredentialCheckDialog> guard(dialog);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(dialog, &QObject::destroyed, [closed] { *closed = true; });
    std::shared_ptr<UiBridge> bridge = bridge_;
    auto report = [bridge, guard](const sessions::CheckOutcome& o) {
        bridge->post([guard, o] {
            if (guard) guard->set_result(int(o.tag), o.valid, o.result, o.elapsed_ms);
        });
    };
    auto stop = [bridge, closed] { return bridge->closed() || closed->load(); };
    work_.start([checks, ops = platform_, limit = options_.credential_check_timeout,
                 width = options_.credential_checks_at_once, report, stop](const std::stop_token& token) {
        sessions::run_credential_checks(checks, ops, limit, width, report, stop, token);
    });
    center_window(dialog, 560, 360);
    dialog->show();
}
