#pragma once
// Commands on many selected servers at once, beside their sessions: one
// change of account and password for all (through the secret store while
// passwords are there), and a check of their stored credentials without
// opening sessions (FreeRDP only).
#include <QList>
#include <QObject>

#include "app/app_context.h"
#include "core/commands/batch_rules.h"
#include "core/sessions/credential_check.h"

#include <functional>

class CredentialCheckDialog;
class InventoryController;
class SecretsController;

class BatchController : public QObject {
    Q_OBJECT

public:
    BatchController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                    QObject* parent = nullptr);

    void batch_edit_credentials();
    void check_credentials();
    // The checks run in the background, each result shown in the dialog as
    // it comes and handed to `also` (on the UI thread, while the dialog is
    // open).
    void start_checks(CredentialCheckDialog* dialog, const QList<sessions::CredentialCheck>& checks,
                      const std::function<void(const sessions::CheckOutcome&)>& also = {});

private:
    void apply_credential_change(const QList<RowHandle>& rows, const commands::CredentialChange& change,
                                 QWidget* dialog);
    // While passwords are in the store: each record's secret follows its
    // account; the first refusal stops the rest, with its box.
    void change_credentials_in_store(const QList<RowHandle>& rows, const commands::CredentialChange& change,
                                     QWidget* dialog);

    AppContext& ctx_;
    InventoryController& inventory_;
    SecretsController& secrets_;
};
