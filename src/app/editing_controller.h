#pragma once
// Adding, deleting and modifying servers, and copying their addresses; each
// change is saved at once. A password in the secret store is stored or read
// on the secret worker first.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "app/app_context.h"
#include "core/secrets/password_vault.h"

class InventoryController;
class SecretsController;

class EditingController : public QObject {
    Q_OBJECT

public:
    EditingController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                      QObject* parent = nullptr);

    void add_server();
    void delete_server();
    void modify_server();
    // The selected rows' addresses, one a line, on the clipboard.
    void copy_ip();

private:
    void finish_add(ServerRecord record, const QList<secrets::Replaced>& stored);
    void open_server_editor(RowHandle row, const QStringList& values, const QString& password);
    bool save_changes(RowHandle row, const QStringList& old_values, const ServerRecord& typed, QWidget* editor);
    void apply_changes(RowHandle row, const QStringList& old_values, ServerRecord changed,
                       const QList<secrets::Replaced>& stored, const QPointer<QWidget>& editor);

    AppContext& ctx_;
    InventoryController& inventory_;
    SecretsController& secrets_;
};
