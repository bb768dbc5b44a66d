// The inventory file as the window uses it: load at start-up, save after
// every change, failures shown in a box.
#include <QMainWindow>

#include "widgets/dialogs.h"
#include "app/remote_server_manager.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/inventory_file.h"

QString RemoteServerManager::encrypt_password(const QString& plain) const {
    return config_codec::encrypt_password(plain, enc_secret_);
}

QString RemoteServerManager::decrypt_password(const QString& token) const {
    return config_codec::decrypt_password(token, enc_secret_);
}

void RemoteServerManager::save_config() {
    if (config_unread_) {
        // Save again only once the unread file is gone or kept in a copy.
        if (!inventory_file::may_replace_unread(config_file_)) {
            dialogs::error(root_, QStringLiteral("保存配置失败: ") +
                                      QStringLiteral("配置文件无法读取，已原样保留，未被覆盖（本次更改只在内存中）"));
            return;
        }
        config_unread_ = false;
    }
    const QString error =
        inventory_file::save(config_file_, inventory_.records(), inventory_.custom_groups(), enc_secret_);
    if (!error.isEmpty()) dialogs::error(root_, QStringLiteral("保存配置失败: ") + error);
}

void RemoteServerManager::load_config() {
    inventory_file::LoadResult loaded = inventory_file::load(config_file_, enc_secret_);
    if (!loaded.found) {
        update_group_combobox();
        return;
    }
    config_unread_ = config_unread_ || loaded.unread;
    if (loaded.custom_groups) inventory_.set_custom_groups(std::move(*loaded.custom_groups));
    table_->append_records(loaded.servers);
    inventory_.append_many(std::move(loaded.servers));
    update_row_count();

    if (!loaded.losses.isEmpty()) dialogs::warning(root_, loaded.losses);
    if (!loaded.error.isEmpty()) {
        dialogs::error(root_, QStringLiteral("加载配置失败: ") + loaded.error);
        return;
    }
    update_group_combobox();
}
