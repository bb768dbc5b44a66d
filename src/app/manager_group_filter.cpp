// The group filter: rebuilding the table for the chosen group and the
// drop-down's list of groups.
#include <QLabel>
#include <QLineEdit>

#include "core/inventory/server_search.h"
#include "widgets/main_window_layout.h"
#include "app/remote_server_manager.h"

#include <QMainWindow>
#include <QTimer>
#include "widgets/group_filter_box.h"

void RemoteServerManager::filter_by_group(void*) {
    // A search waiting for typing to pause is done now: its rebuild must not
    // come later and drop the rows (and the selection) shown by then.
    if (auto* pause = root_->findChild<QTimer*>(QStringLiteral("search_pause"))) pause->stop();
    // The rows are those of the chosen group that the search finds: a row
    // either hides is gone from the table, its handle with it.
    list_->show(group_var(), ServerSearch(search_var()));
    update_row_count();
}

QString RemoteServerManager::search_var() const { return ui_->search_entry->text(); }
void RemoteServerManager::set_search_var(const QString& text) { ui_->search_entry->setText(text); }

void RemoteServerManager::update_row_count() {
    ui_->row_count_text->setText(tr("显示 %1 / %2 台服务器").arg(table_->count()).arg(inventory_.size()));
}

void RemoteServerManager::update_group_combobox() {
    const QStringList entries = inventory_.known_groups({words::kAllGroups, words::kDefaultGroup});

    ui_->group_combobox->set_groups(entries, group_var());
}
