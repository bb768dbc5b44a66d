// Commands on many selected servers at once: one change of account and
// password for all, and a check of their stored credentials without opening
// sessions.
#include "app/batch_controller.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <atomic>

#include "app/inventory_controller.h"
#include "app/secrets_controller.h"
#include "core/inventory/address.h"
#include "core/secrets/password_vault.h"
#include "core/sessions/credential_check.h"
#include "widgets/batch_credentials_dialog.h"
#include "widgets/center_window.h"
#include "widgets/credential_check_dialog.h"
#include "widgets/dialogs.h"

BatchController::BatchController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                                 QObject* parent)
    : QObject(parent), ctx_(context), inventory_(inventory), secrets_(secrets) {}

void BatchController::batch_edit_credentials() {
    const std::optional<QList<RowHandle>> rows = ctx_.selected_rows(tr("请先选择要修改的服务器"));
    if (!rows) return;
    QStringList names;
    for (const Credential& c : ctx_.inventory->settings().credentials) names.append(c.name);
    auto* dialog = new BatchCredentialsDialog(int(rows->size()), ctx_.save_credentials_var(), names, ctx_.window);
    QObject::connect(dialog, &BatchCredentialsDialog::okClicked, dialog, [this, dialog, rows = *rows] {
        commands::CredentialChange change = commands::credential_change(
            dialog->change_username(), dialog->username(), dialog->change_password(), dialog->password(),
            ctx_.save_credentials_var(), dialog->change_gateway(), dialog->gateway());
        change.account = dialog->account();
        if (ctx_.refuse(commands::check_credential_change(change), dialog)) return;
        apply_credential_change(rows, change, dialog);
    });
    center_window(dialog);
    dialog->show();
    dialog->activateWindow();
    dialog->setFocus(Qt::ActiveWindowFocusReason);
}

void BatchController::apply_credential_change(const QList<RowHandle>& rows, const commands::CredentialChange& change,
                                              QWidget* dialog) {
    // An account from a credential or the group keeps its password where
    // they keep it: only a change of the servers' own goes through the store.
    if (secrets_.secret_store_mode() && !change.account) {
        change_credentials_in_store(rows, change, dialog);
        return;
    }
    qsizetype changed = 0;
    inventory_.commit({.apply =
                           [this, &rows, &change, &changed] {
                               // Rows hidden by the filter or the search are
                               // not selected, so their records are left alone.
                               changed = ctx_.list->change_credentials(rows, change);
                           },
                       .close_dialog = [dialog] { dialog->close(); },
                       .refresh_groups = false});
    ctx_.set_status_text(tr("已更新 %1 台服务器的凭据").arg(changed));
}

void BatchController::check_credentials() {
    const std::optional<QList<RowHandle>> rows = ctx_.selected_rows(tr("请先选择要验证的服务器"));
    if (!rows) return;
    auto* dialog = new CredentialCheckDialog(ctx_.window);
    QList<sessions::CredentialCheck> checks;
    for (RowHandle row : *rows) {
        const sessions::LaunchRequest r = ctx_.launch_request_for(row);
        checks.append({dialog->add_server(address::shown(r.ip, r.port), r.username), r.ip, r.port, r.username,
                       r.password, r.password_in_store, r.stored_as});
    }
    start_checks(dialog, checks);
}

void BatchController::start_checks(CredentialCheckDialog* dialog, const QList<sessions::CredentialCheck>& checks,
                                   const std::function<void(const sessions::CheckOutcome&)>& also) {
    // The checks stop starting once the dialog or the window is gone; the
    // dialog is reached only on the UI thread, through its guard.
    QPointer<CredentialCheckDialog> guard(dialog);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(dialog, &QObject::destroyed, [closed] { *closed = true; });
    BackgroundWork* work = ctx_.work;
    auto report = [work, receiver = BackgroundWork::Receiver(dialog), guard, also](const sessions::CheckOutcome& o) {
        work->deliver(receiver, [guard, o, also] {
            if (!guard) return;
            guard->set_result(int(o.tag), o.valid, o.result, o.elapsed_ms);
            if (also) also(o);
        });
    };
    auto stop = [work, closed] { return work->stopped() || closed->load(); };
    ctx_.work->start([checks, ops = ctx_.platform, limit = ctx_.options->credential_check_timeout,
                      width = ctx_.options->credential_checks_at_once, report, stop](const std::stop_token& token) {
        sessions::run_credential_checks(checks, ops, limit, width, report, stop, token);
    });
    center_window(dialog, 560, 360);
    dialog->show();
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

void BatchController::change_credentials_in_store(const QList<RowHandle>& rows,
                                                  const commands::CredentialChange& change, QWidget* dialog) {
    QList<CredentialStep> steps;
    QSet<qsizetype> seen;
    for (RowHandle row : rows) {
        const qsizetype at = ctx_.list->record_index(row);
        if (at < 0 || seen.contains(at)) continue;
        seen.insert(at);
        CredentialStep step{row, ctx_.inventory->at(at), ctx_.inventory->at(at)};
        commands::apply_change_to(step.next, change);
        steps.append(std::move(step));
    }
    const bool to_store = !inventory_.source().read_only();
    QPointer<QWidget> guard(dialog);
    secrets_.off_ui_thread(
        [this, ops = ctx_.platform, steps, change, to_store, guard]() -> secrets::SecretWorker::Continuation {
            auto stored = std::make_shared<QList<secrets::Replaced>>();
            auto refused = std::make_shared<QString>();
            auto done = std::make_shared<QList<CredentialStep>>(
                run_credential_steps(ops, steps, change, to_store, stored.get(), refused.get()));
            return [this, done, stored, refused, change, guard] {
                // Records changed or gone meanwhile are left as they are now.
                QList<std::pair<CredentialStep, qsizetype>> still;
                for (const CredentialStep& step : *done) {
                    const qsizetype at = ctx_.inventory->find(step.old.ip, step.old.port);
                    if (at >= 0 && same_but_status(ctx_.inventory->at(at), step.old)) still.append({step, at});
                }
                QList<ServerRecord> before;
                for (const auto& [step, at] : still) before.append(step.old);
                bool saved = true;
                if (!still.isEmpty()) {
                    saved = inventory_.commit({.apply =
                                                   [&] {
                                                       for (const auto& [step, at] : still)
                                                           ctx_.list->set_credentials(step.row, at, step.next);
                                                   },
                                               .close_dialog = refused->isEmpty() ? std::function<void()>([guard] {
                                                   if (guard) guard->close();
                                               })
                                                                                  : nullptr,
                                               .refresh_groups = false});
                }
                secrets_.settle_secrets(saved, *stored, before);
                if (!saved) return;  // the save's box said why
                ctx_.set_status_text(tr("已更新 %1 台服务器的凭据").arg(still.size()));
                if (!refused->isEmpty())
                    dialogs::error(guard ? guard.data() : ctx_.window,
                                   tr("已更新 %1 台服务器的凭据，其余未更新。\n\n").arg(still.size()) + *refused);
            };
        });
}
