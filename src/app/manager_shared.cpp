// The team's shared inventory as the window uses it: chosen in 共享清单...,
// kept in the per-user settings (the connection string, never the
// password), started with at the next start, left with 断开共享清单; the
// local inventory copied into it with 上传本地清单....
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>

#include "app/remote_server_manager.h"
#include "core/inventory/inventory_store.h"
#include "core/secrets/password_vault.h"
#include "core/shared/pg_connection.h"
#include "core/shared/shared_inventory.h"
#include "core/shared/shared_schema.h"
#include "widgets/dialogs.h"
#include "widgets/main_window_layout.h"
#include "widgets/shared_inventory_dialog.h"

namespace {

const QString kConninfoKey = QStringLiteral("shared/conninfo");
const QString kSchemaKey = QStringLiteral("shared/schema");

// The database password in the system's secret store, beside the servers'
// passwords but under a server name no server of the inventory can have.
platform::SecretRef database_secret(const shared::ConnectionSettings& s) {
    return {secrets::kService.toStdString(),
            QStringLiteral("postgresql://%1:%2/%3").arg(s.host, s.port, s.database).toStdString(),
            s.user.toStdString(),
            QStringLiteral("Corlith: 共享清单 %1 %2").arg(s.place(), s.user).toStdString()};
}

}  // namespace

std::optional<shared::ConnectionSettings> RemoteServerManager::kept_shared_settings() const {
    QSettings settings(settings_file(), QSettings::IniFormat);
    const QString conninfo = settings.value(kConninfoKey).toString();
    if (conninfo.trimmed().isEmpty()) return std::nullopt;
    QString error;
    std::optional<shared::ConnectionSettings> parsed = shared::ConnectionSettings::from_conninfo(conninfo, &error);
    if (!parsed) return std::nullopt;
    const QString schema = settings.value(kSchemaKey).toString();
    if (shared::ConnectionSettings::valid_schema(schema)) parsed->schema = schema;
    return parsed;
}

std::unique_ptr<InventorySource> RemoteServerManager::first_source() {
    if (options_.inventory_source) return options_.inventory_source();
    if (std::optional<shared::ConnectionSettings> kept = kept_shared_settings()) return shared_source(*kept, {});
    return std::make_unique<InventoryStore>(config_file(), config_key());
}

std::unique_ptr<InventorySource> RemoteServerManager::shared_source(const shared::ConnectionSettings& settings,
                                                                    const QString& typed_password) {
    shared::SharedInventory::Options o;
    o.settings = settings;
    // Asked on the thread that connects: the password typed in the dialog
    // this run, else the one in the secret store, else libpq's own ways.
    o.password = [ops = platform_, settings, typed_password]() -> QString {
        if (!typed_password.isEmpty()) return typed_password;
        std::string secret, error;
        if (!ops.lookup_secret || ops.lookup_secret(database_secret(settings), &secret, &error) !=
                                      platform::SecretStatus::Found)
            return {};
        QString password = QString::fromStdString(secret);
        platform::wipe(secret);
        return password;
    };
    o.folder = QDir::currentPath();
    o.key = config_key();
    return std::make_unique<shared::SharedInventory>(std::move(o));
}

// The new source replaces the old: the old one lets go (the file's lock,
// the database connection), the new one is opened and shown. Statuses of
// servers shown before are kept: they were found from here.
void RemoteServerManager::use_source(std::unique_ptr<InventorySource> next) {
    store_->close();
    store_ = std::move(next);
    lock_config_folder();
    connect_source();
    InventorySource::Snapshot loaded = store_->load();
    if (!loaded.losses.isEmpty()) dialogs::warning(root_, loaded.losses);
    if (!loaded.error.isEmpty()) dialogs::error(root_, tr("加载配置失败: ") + loaded.error);
    show_kept_view(loaded.servers, loaded.custom_groups.value_or(QStringList()));
    show_source_state();
}

void RemoteServerManager::show_source_state() {
    show_title();
    const QString banner = store_->banner();
    ui_->shared_banner->setText(banner);
    ui_->shared_banner->setVisible(!banner.isEmpty());
    const bool shared = !store_->place().isEmpty();
    ui_->upload_action->setEnabled(shared && !store_->read_only());
    ui_->disconnect_shared_action->setEnabled(shared);
    InventorySource* source = store_.get();
    table_->model()->set_change_note(
        [source](const QString& ip, const QString& port) { return source->change_note(ip, port); });
}

// The records replace what is shown, the selection, the scroll position and
// each known server's status staying as they were.
void RemoteServerManager::show_kept_view(QList<ServerRecord> records, const QStringList& groups) {
    QSet<QString> selected;
    for (RowHandle row : table_->selected())
        if (const std::optional<QStringList> v = table_->values(row)) selected.insert(v->at(0) + u'\n' + v->at(1));
    const int scrolled = table_->view()->verticalScrollBar()->value();
    for (ServerRecord& r : records)
        if (const qsizetype known = inventory_.find(r.ip, r.port); known >= 0) r.status = inventory_.at(known).status;
    show_inventory(records, groups);
    update_row_count();
    if (!selected.isEmpty()) {
        QList<RowHandle> again;
        for (RowHandle row : table_->shown())
            if (const std::optional<QStringList> v = table_->values(row);
                v && selected.contains(v->at(0) + u'\n' + v->at(1)))
                again.append(row);
        table_->select(again);
    }
    table_->view()->verticalScrollBar()->setValue(scrolled);
}

void RemoteServerManager::open_shared_dialog() {
    shared::ConnectionSettings start;
    if (std::optional<shared::ConnectionSettings> kept = kept_shared_settings()) start = *kept;
    auto* dialog = new SharedInventoryDialog(root_, start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<SharedInventoryDialog> guard(dialog);
    QObject::connect(dialog, &SharedInventoryDialog::test_requested, root_, [this, guard] {
        if (guard) test_shared_connection(guard);
    });
    QObject::connect(dialog, &SharedInventoryDialog::connect_requested, root_, [this, guard] {
        if (guard) connect_shared(guard);
    });
    dialog->open();
}

// Connects once on a worker, as the store would, and says what it found;
// nothing is kept and no schema is made.
void RemoteServerManager::test_shared_connection(SharedInventoryDialog* dialog) {
    const shared::ConnectionSettings settings = dialog->settings();
    const QString password = dialog->password();
    dialog->set_busy(true);
    QPointer<SharedInventoryDialog> guard(dialog);
    std::shared_ptr<UiBridge> bridge = bridge_;
    work_.start([bridge, guard, settings, password](const std::stop_token&) {
        QString error;
        std::unique_ptr<shared::PgConnection> conn = shared::PgConnection::connect(settings, password, &error);
        QString text;
        bool ok = false;
        if (conn) {
            const shared::PgResult v = conn->exec("SELECT current_setting('server_version'),"
                                                  " (SELECT count(*) FROM pg_namespace WHERE nspname = $1)",
                                                  {settings.schema});
            ok = v.ok();
            text = ok ? QCoreApplication::translate("RemoteServerManager", "连接成功：%1@%2，PostgreSQL %3%4")
                            .arg(conn->user(), settings.place(), v.value(0, 0),
                                 v.value(0, 1) == QLatin1String("1")
                                     ? QString()
                                     : QCoreApplication::translate("RemoteServerManager", "（尚无共享清单，连接时创建）"))
                      : v.error();
        } else {
            text = QCoreApplication::translate("RemoteServerManager", "无法连接：%1").arg(error);
        }
        bridge->post([guard, text, ok] {
            if (!guard) return;
            guard->set_busy(false);
            guard->show_result(text, ok);
        });
    });
}

// Keeps the settings (and the password in the secret store, on its worker),
// then shows the shared inventory; the local file is left as it is.
void RemoteServerManager::connect_shared(SharedInventoryDialog* dialog) {
    shared::ConnectionSettings settings = dialog->settings();
    if (settings.host.isEmpty() || settings.database.isEmpty() || settings.user.isEmpty()) {
        dialog->show_result(tr("请填写主机、数据库和用户"), false);
        return;
    }
    const QString password = dialog->password();
    QSettings kept(settings_file(), QSettings::IniFormat);
    kept.setValue(kConninfoKey, settings.conninfo());
    kept.setValue(kSchemaKey, settings.schema);
    kept.sync();
    if (kept.status() != QSettings::NoError) {
        dialog->show_result(tr("无法保存设置：无法写入 %1").arg(QDir::toNativeSeparators(settings_file())), false);
        return;
    }
    dialog->accept();
    use_source(shared_source(settings, password));
    if (password.isEmpty()) return;
    off_ui_thread([this, ops = platform_, settings, password]() -> secrets::SecretWorker::Continuation {
        std::string secret = password.toStdString(), error;
        const platform::SecretCall done =
            ops.store_secret ? ops.store_secret(database_secret(settings), secret, &error) : platform::SecretCall::Failed;
        platform::wipe(secret);
        if (done == platform::SecretCall::Done) return {};
        const QString reason = QString::fromStdString(error);
        return [this, reason] {
            set_status_text(tr("数据库密码未保存到系统密钥环（%1），下次启动需要重新输入").arg(reason));
        };
    });
}

void RemoteServerManager::disconnect_shared() {
    if (store_->place().isEmpty()) return;
    QSettings kept(settings_file(), QSettings::IniFormat);
    kept.remove(QStringLiteral("shared"));
    kept.sync();
    use_source(std::make_unique<InventoryStore>(config_file(), config_key()));
    set_status_text(tr("已断开共享清单，显示本地配置文件"));
}

// The local file through the import preview: new, update, skip, then one
// change of the shared inventory.
void RemoteServerManager::upload_local_inventory() {
    if (store_->place().isEmpty() || store_->read_only()) return;
    if (!QFileInfo::exists(config_file())) {
        dialogs::information(root_, tr("本地没有配置文件 %1").arg(config_file()));
        return;
    }
    import_files({QFileInfo(config_file()).absoluteFilePath()});
}
