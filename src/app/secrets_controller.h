#pragma once
// Passwords in the system's secret store instead of the inventory file: the
// two commands that move every password in or back, and the one place each
// command that stores, needs or drops a password goes through while any
// record's password is in the store. Calls to the store run on the secret
// worker; what they bring runs on the UI thread afterwards.
#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

#include "app/app_context.h"
#include "core/secrets/password_vault.h"
#include "core/secrets/secret_worker.h"

class InventoryController;

class SecretsController : public QObject {
    Q_OBJECT

public:
    SecretsController(AppContext& context, InventoryController& inventory, QObject* parent = nullptr);

    void move_passwords_to_store();
    void move_passwords_to_file();

    // Any record's password is in the store: new passwords go there too.
    bool secret_store_mode() const;
    // In secret-store mode a record's typed password goes to the store and
    // the record keeps the marker. A read-only instance leaves the store
    // alone: the password stays with the record, in memory only.
    bool goes_to_store(const ServerRecord& record) const;
    // On the secret worker: stores the password and puts the marker in its
    // place; the box's text when the store refused. What the store held
    // before goes into *stored, for settle_secrets.
    static QString put_password_in_store(const PlatformOps& ops, ServerRecord& record,
                                         QList<secrets::Replaced>* stored);
    // Runs `job` on the secret worker; what it returns runs on the UI
    // thread afterwards.
    void off_ui_thread(secrets::SecretWorker::Job job);
    // Takes back stores made for a change that was not saved.
    void undo_later(const QList<secrets::Replaced>& stored);
    // The store follows the file: once a change was saved, the secrets that
    // `before` held and no record uses now are cleared; when it was not, the
    // stores made for it are taken back.
    void settle_secrets(bool saved, const QList<secrets::Replaced>& stored, const QList<ServerRecord>& before);
    // After records went or changed: their secrets that no record uses now.
    void forget_unused_secrets(const QList<ServerRecord>& before);
    // Secrets an earlier run let go of, or was moving into the store, when
    // it ended early.
    void finish_clears_of_an_earlier_run();

private:
    std::optional<QList<ServerRecord>> records_to_move(bool into_store);
    void run_secret_move(const QList<ServerRecord>& moving, bool into_store);
    void finish_secret_move(const secrets::Move& result, bool into_store);
    // The records with their moved passwords; how many changed.
    qsizetype take_moved(const secrets::Move& result, bool into_store, QList<ServerRecord>* before);
    // One record's password, and its gateway's, where the move took them;
    // true when it did.
    static bool take_moved_password(ServerRecord& r, const QHash<QString, QString>& passwords, bool into_store);
    static bool take_moved_gateway_password(ServerRecord& r, const QHash<QString, QString>& passwords, bool into_store);
    qsizetype take_moved_credentials(const QHash<QString, QString>& passwords, bool into_store,
                                     QList<ServerRecord>* before);

    AppContext& ctx_;
    InventoryController& inventory_;
    bool secret_move_running_ = false;
};
