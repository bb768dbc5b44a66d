// The inventory file as the window uses it: load at start-up, save after
// every change, failures shown in a box.
#include <QCoreApplication>
#include <QMainWindow>

#include "widgets/dialogs.h"
#include "app/remote_server_manager.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/inventory_file.h"
#include "core/inventory/merging_save.h"

QString RemoteServerManager::encrypt_password(const QString& plain) const {
    return config_codec::encrypt_password(plain, config_key());
}

QString RemoteServerManager::decrypt_password(const QString& token) const {
    return config_codec::decrypt_password(token, config_key());
}

bool RemoteServerManager::save_config() {
    const inventory_save::Report report = store_->apply({inventory_.records(), inventory_.custom_groups()});
    if (!show_save_failure(report)) return false;
    // A pending change is shown as made; a refusal comes later as a box.
    if (!report.pending) take_merged(report);
    return true;
}

// Warnings, and a refusal's box; false when nothing was kept.
bool RemoteServerManager::show_save_failure(const inventory_save::Report& report) {
    for (const QString& warning : report.warnings) dialogs::warning(root_, warning);
    if (report.error.isEmpty()) return true;
    // Another writer's version of what this change touched replaces it
    // (a shared row changed meanwhile): shown before the box that says so.
    if (report.refreshed) show_kept_view(report.saved.records, report.saved.groups);
    dialogs::error(root_, tr("保存配置失败: ") + report.error);
    return false;
}

void RemoteServerManager::connect_source() {
    store_->on_outside_change([this] { take_outside_change(); });
    store_->on_state_change([this] { show_source_state(); });
    store_->on_save_outcome([this](const inventory_save::Report& report) { show_save_failure(report); });
}

// Another program's changes that the save merged in: shown, and said so.
void RemoteServerManager::take_merged(const inventory_save::Report& report) {
    if (report.taken > 0 || report.saved.groups != inventory_.custom_groups())
        show_inventory(report.saved.records, report.saved.groups);
    if (report.taken == 0 && report.conflicts == 0) return;
    QString text = tr("配置文件已被其他程序修改，已合并 %1 条记录").arg(report.taken);
    if (report.conflicts > 0)
        text += tr("；%1 条记录两边都改过，以本程序为准，另一方的文件已备份到 %2")
                    .arg(report.conflicts)
                    .arg(report.kept.join(tr("、")));
    set_status_text(text);
}

void RemoteServerManager::show_inventory(const QList<ServerRecord>& records, const QStringList& groups) {
    inventory_.assign(records);
    inventory_.set_custom_groups(groups);
    update_group_combobox();
    filter_by_group();
}

// Another writer changed a source that says so (one shared by a team). The
// statuses are this program's own, seen from where it stands: a server it
// knew keeps its status.
void RemoteServerManager::take_outside_change() {
    InventorySource::Snapshot now = store_->load();
    if (!now.error.isEmpty()) {
        set_status_text(tr("加载配置失败: ") + now.error);
        return;
    }
    show_kept_view(std::move(now.servers), now.custom_groups.value_or(inventory_.custom_groups()));
    show_source_state();
}

// A second instance in the same folder would overwrite the first one's
// saves with its own older view: it runs read-only instead, and says so.
void RemoteServerManager::lock_config_folder() {
    const InventorySource::Access lock = store_->open();
    if (!lock.read_only) {
        // Freed as soon as the event loop ends: a new instance started
        // while this one winds down its background work gets the folder.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, root_,
                         [this] { store_->close(); });
        return;
    }
    show_title();
    dialogs::warning(root_, tr("另一个实例（进程 %1）正在使用此文件夹中的配置文件。\n"
                               "本实例以只读方式运行：可以查看和连接服务器，但更改只在内存中，不会保存。")
                                .arg(lock.owner));
}

void RemoteServerManager::load_config() {
    connect_source();
    show_source_state();
    InventorySource::Snapshot loaded = store_->load();
    if (!loaded.found) {
        update_group_combobox();
        return;
    }
    if (loaded.custom_groups) inventory_.set_custom_groups(std::move(*loaded.custom_groups));
    list_->add_loaded(std::move(loaded.servers));
    update_row_count();

    if (!loaded.losses.isEmpty()) dialogs::warning(root_, loaded.losses);
    if (!loaded.error.isEmpty()) {
        dialogs::error(root_, tr("加载配置失败: ") + loaded.error);
        return;
    }
    update_group_combobox();
}
