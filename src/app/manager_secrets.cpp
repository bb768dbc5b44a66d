// Passwords in the system's secret store instead of the inventory file: the
// two commands that move every password in or back, and the one place each
// command that stores, needs or drops a password goes through while any
// record's password is in the store.
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <atomic>

#include "app/remote_server_manager.h"
#include "core/secrets/clear_journal.h"
#include "core/secrets/password_vault.h"
#include "core/secrets/secret_policy.h"
#include "widgets/dialogs.h"

using secrets::secret_key;

bool RemoteServerManager::secret_store_mode() const { return secrets::in_store_mode(inventory_.records()); }

bool RemoteServerManager::goes_to_store(const ServerRecord& record) const {
    return secrets::keep_in_store(record, secret_store_mode(), store_->read_only());
}

QString RemoteServerManager::put_password_in_store(const PlatformOps& ops, ServerRecord& record,
                                                   QList<secrets::Replaced>* stored) {
    if (QString error = secrets::store_replacing(ops, record.ip, record.port, record.username, record.password, stored);
        !error.isEmpty())
        return error;
    record.password.clear();
    record.password_in_store = true;
    return {};
}

void RemoteServerManager::off_ui_thread(secrets::SecretWorker::Job job) { secret_worker_->run(std::move(job)); }

void RemoteServerManager::undo_later(const QList<secrets::Replaced>& stored) {
    if (stored.isEmpty()) return;
    off_ui_thread([this, ops = platform_, stored]() -> secrets::SecretWorker::Continuation {
        const qsizetype failed = secrets::undo_stores(ops, stored);
        if (failed == 0) return {};
        return [this, failed] { set_status_text(tr("%1 个未保存的密码未能从系统密钥环撤回").arg(failed)); };
    });
}

// Secrets an earlier run let go of, or was moving into the store, when it
// ended early: once the file is loaded, those no record uses are cleared, on
// a worker. Only the instance that owns the folder keeps the list.
void RemoteServerManager::finish_clears_of_an_earlier_run() {
    if (store_->read_only()) return;
    const QString journal = secrets::journal_path_for(config_file());
    secrets::set_journal(journal);
    QList<ServerRecord> listed = secrets::read_journal(journal);
    if (listed.isEmpty()) return;
    QFile::remove(journal);  // what is still to do is listed again when cleared
    for (ServerRecord& r : listed) r.password_in_store = true;
    forget_unused_secrets(listed);
}

void RemoteServerManager::settle_secrets(bool saved, const QList<secrets::Replaced>& stored,
                                         const QList<ServerRecord>& before) {
    if (saved) {
        forget_unused_secrets(before);
        return;
    }
    undo_later(stored);
}

void RemoteServerManager::forget_unused_secrets(const QList<ServerRecord>& before) {
    const QList<ServerRecord> unused = secrets::unused_after(before, inventory_.records());
    if (unused.isEmpty()) return;
    std::shared_ptr<UiBridge> bridge = bridge_;
    RemoteServerManager* self = this;
    secrets::clear_later(work_, platform_, unused, [bridge, self](qsizetype failed) {
        if (failed == 0) return;
        bridge->post(
            [self, failed] { self->set_status_text(tr("%1 个不再使用的密码未能从系统密钥环删除").arg(failed)); });
    });
}

// The records whose passwords a move would take, or nothing after the box
// that says why there is nothing to move.
std::optional<QList<ServerRecord>> RemoteServerManager::records_to_move(bool into_store) {
    if (store_->read_only()) {
        dialogs::error(root_, tr("另一个实例正在使用此文件夹中的配置文件，本实例只读，不能移动密码"));
        return std::nullopt;
    }
    if (secret_move_running_) return std::nullopt;
    QList<ServerRecord> moving;
    for (const ServerRecord& r : inventory_.records()) {
        if (into_store ? !r.password_in_store && !r.password.isEmpty() : r.password_in_store) moving.append(r);
    }
    if (moving.isEmpty()) {
        dialogs::information(root_, into_store ? tr("配置文件中没有保存的密码") : tr("没有移入系统密钥环的密码"));
        return std::nullopt;
    }
    return moving;
}

void RemoteServerManager::move_passwords_to_store() {
    const std::optional<QList<ServerRecord>> moving = records_to_move(true);
    if (!moving) return;
    if (!dialogs::question(root_, tr("将 %1 个服务器的密码移入系统密钥环？\n\n"
                                     "移入后配置文件中不再保存任何密码，连接时从系统密钥环读取密码；"
                                     "此后新保存的密码也只存入系统密钥环。")
                                      .arg(moving->size())))
        return;
    run_secret_move(*moving, true);
}

void RemoteServerManager::move_passwords_to_file() {
    const std::optional<QList<ServerRecord>> moving = records_to_move(false);
    if (!moving) return;
    if (!dialogs::question(root_, tr("将 %1 个服务器的密码从系统密钥环移回配置文件？\n\n"
                                     "移回后密码以混淆形式保存在配置文件中，拿到该文件的人可以还原密码。")
                                      .arg(moving->size())))
        return;
    run_secret_move(*moving, false);
}

// The store is slow for many secrets (a keyring may rewrite its file for
// each), so the move runs on a worker with a progress dialog; the records
// change on the UI thread once every secret moved.
void RemoteServerManager::run_secret_move(const QList<ServerRecord>& moving, bool into_store) {
    secret_move_running_ = true;
    auto* progress =
        new QProgressDialog(into_store ? tr("正在将密码移入系统密钥环...") : tr("正在从系统密钥环读取密码..."),
                            tr("取消"), 0, int(moving.size()), root_);
    progress->setObjectName(QStringLiteral("secret_move_progress"));
    progress->setWindowTitle(tr("系统密钥环"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(300);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(progress, &QProgressDialog::canceled, progress, [cancelled] { *cancelled = true; });

    std::shared_ptr<UiBridge> bridge = bridge_;
    RemoteServerManager* self = this;
    const PlatformOps ops = platform_;
    QPointer<QProgressDialog> guard(progress);
    work_.start([bridge, self, ops, moving, into_store, cancelled, guard](const std::stop_token& stop) {
        // The program closing cancels the move as the dialog's button does.
        std::stop_callback on_stop(stop, [cancelled] { *cancelled = true; });
        qsizetype shown = 0;
        auto report = [&](qsizetype done, qsizetype total) {
            // About a hundred steps, however many servers.
            if (done != total && (done - shown) * 100 < total) return;
            shown = done;
            bridge->post([guard, done] {
                if (guard) guard->setValue(int(done));
            });
        };
        secrets::Move result = into_store ? secrets::move_in(ops, moving, report, cancelled.get())
                                          : secrets::move_back(ops, moving, report, cancelled.get());
        bridge->post([self, guard, into_store, result = std::move(result)] {
            if (guard) guard->deleteLater();
            self->secret_move_running_ = false;
            self->finish_secret_move(result, into_store);
        });
    });
}

void RemoteServerManager::finish_secret_move(const secrets::Move& result, bool into_store) {
    if (!result.ok) {
        if (result.error.isEmpty()) {
            set_status_text(into_store ? tr("已取消移入密码，配置文件未改变") : tr("已取消移回密码，配置文件未改变"));
            return;
        }
        dialogs::error(root_, (into_store ? tr("未能将密码移入系统密钥环，配置文件未改变。\n\n")
                                          : tr("未能将密码移回配置文件，配置文件未改变。\n\n")) +
                                  result.error);
        return;
    }
    // By address, port and account: what the secret of each record is.
    QHash<QString, QString> passwords;
    for (const ServerRecord& r : result.moved) passwords.insert(secret_key(r), r.password);
    qsizetype changed = 0;
    QList<ServerRecord> before;
    const QList<ServerRecord> unmoved = inventory_.records();
    const bool saved = commit({.apply =
                [&] {
                    for (qsizetype i = 0; i < inventory_.size(); ++i) {
                        const ServerRecord& r = inventory_.at(i);
                        const auto it = passwords.constFind(secret_key(r));
                        if (it == passwords.constEnd() || r.password_in_store == into_store) continue;
                        // A password changed meanwhile stays where it is.
                        if (into_store && r.password != *it) continue;
                        ServerRecord moved = r;
                        if (!into_store) before.append(r);
                        moved.password = into_store ? QString() : *it;
                        moved.password_in_store = into_store;
                        inventory_.replace(i, std::move(moved));
                        ++changed;
                    }
                },
            .refresh_groups = false});
    if (!saved) {
        // All or nothing: the records as they were, and no copy in the store
        // that no record would use.
        inventory_.assign(unmoved);
        if (into_store) {
            QList<ServerRecord> copies = result.moved;
            for (ServerRecord& r : copies) r.password_in_store = true;
            forget_unused_secrets(copies);
        }
    }
    // The file records the move now (or its clears are listed anew).
    if (into_store) secrets::journal_remove(result.moved);
    if (!saved) return;
    if (!into_store) forget_unused_secrets(before);
    dialogs::information(root_, into_store ? tr("已将 %1 个密码移入系统密钥环").arg(changed)
                                           : tr("已将 %1 个密码移回配置文件").arg(changed));
}

namespace {

// One record of a batch credential change in secret-store mode.
struct CredentialStep {
    RowHandle row;
    ServerRecord old;
    ServerRecord next;
};

// On the secret worker: each record's secret follows its account (read
// back when only the account changes, stored anew when the password does).
// The first refusal stops the rest; the steps done so far are returned.
QList<CredentialStep> run_credential_steps(const PlatformOps& ops, QList<CredentialStep> steps,
                                           const commands::CredentialChange& change, bool to_store,
                                           QList<secrets::Replaced>* stored, QString* refused) {
    QList<CredentialStep> done;
    for (CredentialStep& step : steps) {
        ServerRecord& next = step.next;
        if (!change.password && step.old.password_in_store && next.username != step.old.username) {
            secrets::Lookup found = secrets::lookup(ops, step.old.ip, step.old.port, step.old.username);
            if (!found.ok) {
                *refused = found.error;
                break;
            }
            next.password = std::move(found.password);
            next.password_in_store = false;
        }
        if (to_store && !next.password_in_store && !next.password.isEmpty()) {
            *refused = secrets::store_replacing(ops, next.ip, next.port, next.username, next.password, stored);
            if (!refused->isEmpty()) break;
            next.password.clear();
            next.password_in_store = true;
        }
        done.append(std::move(step));
    }
    return done;
}

}  // namespace

void RemoteServerManager::change_credentials_in_store(const QList<RowHandle>& rows,
                                                      const commands::CredentialChange& change, QWidget* dialog) {
    QList<CredentialStep> steps;
    QSet<qsizetype> seen;
    for (RowHandle row : rows) {
        const qsizetype at = list_->record_index(row);
        if (at < 0 || seen.contains(at)) continue;
        seen.insert(at);
        CredentialStep step{row, inventory_.at(at), inventory_.at(at)};
        if (change.username) step.next.username = *change.username;
        if (change.password) {
            step.next.password = *change.password;
            step.next.password_in_store = false;
        }
        steps.append(std::move(step));
    }
    const bool to_store = !store_->read_only();
    QPointer<QWidget> guard(dialog);
    off_ui_thread([this, ops = platform_, steps, change, to_store, guard]() -> secrets::SecretWorker::Continuation {
        auto stored = std::make_shared<QList<secrets::Replaced>>();
        auto refused = std::make_shared<QString>();
        auto done = std::make_shared<QList<CredentialStep>>(
            run_credential_steps(ops, steps, change, to_store, stored.get(), refused.get()));
        return [this, done, stored, refused, change, guard] {
            // Records changed or gone meanwhile are left as they are now.
            QList<std::pair<CredentialStep, qsizetype>> still;
            for (const CredentialStep& step : *done) {
                const qsizetype at = inventory_.find(step.old.ip, step.old.port);
                if (at >= 0 && same_but_status(inventory_.at(at), step.old)) still.append({step, at});
            }
            QList<ServerRecord> before;
            for (const auto& [step, at] : still) before.append(step.old);
            bool saved = true;
            if (!still.isEmpty()) {
                saved = commit({.apply =
                                    [&] {
                                        for (const auto& [step, at] : still)
                                            list_->set_credentials(step.row, at, step.next);
                                    },
                                .close_dialog = refused->isEmpty() ? std::function<void()>([guard] {
                                    if (guard) guard->close();
                                })
                                                                   : nullptr,
                                .refresh_groups = false});
            }
            settle_secrets(saved, *stored, before);
            if (!saved) return;  // the save's box said why
            set_status_text(tr("已更新 %1 台服务器的凭据").arg(still.size()));
            if (!refused->isEmpty())
                dialogs::error(guard ? guard.data() : root_,
                               tr("已更新 %1 台服务器的凭据，其余未更新。\n\n").arg(still.size()) + *refused);
        };
    });
}
