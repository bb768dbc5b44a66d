// Adding, deleting and modifying servers; each change is saved at once.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>

#include "app/remote_server_manager.h"
#include "core/commands/server_rules.h"
#include "widgets/center_window.h"
#include "widgets/dialogs.h"
#include "widgets/main_window_layout.h"
#include "widgets/server_editor.h"

// Commands here read the selection or the input, check it against the inventory, and change
// records only inside commit. When a password belongs in the secret store, the slow store call
// runs as an off_ui_thread job; the continuation it returns checks again, because the inventory
// may differ by then, and only then commits through finish_add or apply_changes. After each
// commit, settle_secrets either clears secrets that no record uses any longer or, if the save
// failed, takes back those just stored.
void RemoteServerManager::add_server() {
    const commands::PaneInput pane = read_quick_connect();
    const std::optional<QString> remark = dialogs::prompt(root_, tr("备注"), tr("请输入服务器备注信息:"));
    ServerRecord record = commands::new_server(pane, remark, group_for_new_server(), save_credentials_var());
    if (refuse(commands::check_new_server(inventory_, record))) return;
    if (!goes_to_store(record)) {
        finish_add(std::move(record), {});
        return;
    }
    // The job works on its own copy of the record, mutable because put_password_in_store empties
    // its password and marks it as held in the store. The copy that reaches the inventory then
    // carries no password.
    off_ui_thread([this, ops = platform_, record]() mutable -> secrets::SecretWorker::Continuation {
        QList<secrets::Replaced> stored;
        const QString refused = put_password_in_store(ops, record, &stored);
        return [this, record = std::move(record), stored = std::move(stored), refused] {
            if (!refused.isEmpty()) {
                dialogs::error(root_, refused);
                return;
            }
            // Another command may have added the same server meanwhile.
            if (refuse(commands::check_new_server(inventory_, record))) {
                // The secret was stored before this refusal, so it has to be withdrawn, or the
                // store would keep a password for a server that was not added.
                undo_later(stored);
                return;
            }
            finish_add(record, stored);
        };
    });
}

void RemoteServerManager::finish_add(ServerRecord record, const QList<secrets::Replaced>& stored) {
    const bool saved = commit({.apply = [this, &record] { list_->add(std::move(record)); },
                               .done_text = tr("服务器添加成功"),
                               .close_dialog = [this] { ui_->password_entry->clear(); }});
    // An addition replaces no record, so there is no old secret to pass. Without the store,
    // `stored` is empty as well and a failed save has nothing to undo.
    settle_secrets(saved, stored, {});
}

void RemoteServerManager::delete_server() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择要删除的服务器"));
    if (!rows) return;
    if (!dialogs::question(root_, tr("确定要删除选中的%1个服务器吗?").arg(rows->size()))) return;
    // Their secrets go too, once no record left uses them.
    QList<ServerRecord> before;
    // Outside store mode `before` stays empty and settle_secrets finds nothing to clear.
    if (secret_store_mode()) {
        QSet<std::pair<QString, QString>> going;
        for (const auto& identity : list_->identities_of(*rows)) going.insert(identity);
        // Whole records are copied, and before the commit removes them: the identities hold only
        // address and port, while a secret is also keyed by its account.
        for (const ServerRecord& r : inventory_.records()) {
            if (r.password_in_store && going.contains({r.ip, r.port})) before.append(r);
        }
    }
    const bool saved = commit({.apply = [this, &rows] { list_->remove(*rows); }, .done_text = tr("服务器删除成功")});
    settle_secrets(saved, {}, before);
}

void RemoteServerManager::modify_server() {
    const std::optional<RowHandle> row =
        single_selected_row(tr("请先选择要修改的服务器"), tr("请只选择一个服务器进行修改"));
    if (!row) return;
    const QStringList values = *table_->values(*row);
    const qsizetype at = list_->record_index(*row);
    if (at < 0) {
        dialogs::error(root_, tr("未找到服务器信息"));
        return;
    }
    const ServerRecord record = inventory_.at(at);
    if (!record.password_in_store) {
        open_server_editor(*row, values, record.password);
        return;
    }
    // The worker gets copies of the record and the row's values, so it does not read the inventory
    // or the table, which belong to the UI thread.
    off_ui_thread([this, ops = platform_, record, row = *row, values]() -> secrets::SecretWorker::Continuation {
        const secrets::Lookup found = secrets::password_of(ops, record);
        return [this, found, row, values] {
            // Any failure other than a missing secret ends the command, since an editor opened
            // with an empty password would hide that the stored one could not be read.
            if (!found.ok && !found.missing) {
                dialogs::error(root_, found.error);
                return;
            }
            // A secret removed from the store behind the program's back: the
            // editor is where a new password is typed, so it opens without one.
            if (found.missing) dialogs::warning(root_, found.error + tr("，请在修改窗口中重新输入密码"));
            if (!table_->values(row)) return;  // deleted meanwhile
            open_server_editor(row, values, found.password);
        };
    });
}

// The values read when the command began travel with the editor: save_changes needs the old
// address and port from them to find the record, even after the user typed new ones.
void RemoteServerManager::open_server_editor(RowHandle row, const QStringList& values, const QString& password) {
    auto* editor = new ServerEditor(root_, values, password, inventory_.known_groups({words::kDefaultGroup}));
    QObject::connect(editor, &ServerEditor::saveClicked, editor,
                     [this, editor, row, values] { save_changes(row, values, editor->typed(), editor); });
    center_window(editor, 400, 300);
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->activateWindow();
    editor->setFocus(Qt::ActiveWindowFocusReason);
}

// True means only that the typed values passed the first check. On the store path it is returned
// before the store has answered, so a later refusal or failed save shows up as a box, not in this
// result.
bool RemoteServerManager::save_changes(RowHandle row, const QStringList& old_values, const ServerRecord& typed,
                                       QWidget* editor) {
    ServerRecord changed = commands::edited_server(typed, save_credentials_var());
    const QString& old_ip = old_values[col::Ip];
    const QString& old_port = old_values[col::Port];
    if (refuse(commands::check_edited_server(inventory_, old_ip, old_port, changed), editor)) return false;
    // The editor can be closed and deleted while the store is asked. The guard then turns null,
    // and boxes fall back to the main window.
    QPointer<QWidget> guard(editor);
    if (!goes_to_store(changed)) {
        apply_changes(row, old_values, std::move(changed), {}, guard);
        return true;
    }
    off_ui_thread([this, ops = platform_, changed, row, old_values, guard]() mutable
                  -> secrets::SecretWorker::Continuation {
        QList<secrets::Replaced> stored;
        const QString refused = put_password_in_store(ops, changed, &stored);
        return [this, changed = std::move(changed), stored = std::move(stored), refused, row, old_values, guard] {
            QWidget* parent = guard ? guard.data() : root_;
            if (!refused.isEmpty()) {
                dialogs::error(parent, refused);
                return;
            }
            // The inventory may have changed while the store was asked.
            if (refuse(commands::check_edited_server(inventory_, old_values[col::Ip], old_values[col::Port], changed),
                       parent)) {
                undo_later(stored);
                return;
            }
            apply_changes(row, old_values, changed, stored, guard);
        };
    });
    return true;
}

void RemoteServerManager::apply_changes(RowHandle row, const QStringList& old_values, ServerRecord changed,
                                        const QList<secrets::Replaced>& stored, const QPointer<QWidget>& editor) {
    const QString& old_ip = old_values[col::Ip];
    const QString& old_port = old_values[col::Port];
    // Looked up afresh by the old address and port, because an index taken before the store was
    // asked could point at another record after a deletion.
    const qsizetype at = inventory_.find(old_ip, old_port);
    if (at < 0) {  // deleted while the store was asked
        undo_later(stored);
        dialogs::error(editor ? editor.data() : root_, tr("未找到服务器信息"));
        return;
    }
    // Copied before the commit overwrites it, as settle_secrets needs the old account. If admin
    // becomes ops, the secret under admin is no longer used and is cleared; if only the remark
    // changes, the record still uses its secret and it stays.
    const QList<ServerRecord> before{inventory_.at(at)};
    const bool saved = commit({.apply = [this, &changed, row, at] { list_->replace(row, at, std::move(changed)); },
                               .done_text = tr("服务器信息修改成功"),
                               .box_parent = editor ? editor.data() : nullptr,
                               .close_dialog =
                                   [editor] {
                                       if (editor) editor->close();
                                   }});
    // A new address or account, or no password now: the old secret goes.
    settle_secrets(saved, stored, before);
}

void RemoteServerManager::copy_ip() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择服务器"));
    if (!rows) return;
    QStringList addresses;
    // Repeated addresses are not merged here: one host listed on ports 3389 and 3390 gives two
    // lines, and the status counts both.
    for (const auto& [ip, port] : list_->identities_of(*rows)) addresses.append(ip);
    QGuiApplication::clipboard()->setText(addresses.join(u'\n'));
    set_status_text(tr("已复制 %1 个 IP 地址").arg(addresses.size()));
}
