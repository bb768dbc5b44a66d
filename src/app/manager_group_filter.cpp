// The group filter: rebuilding the table for the chosen group and the
// drop-down's list of groups.
#include "widgets/main_window_layout.h"
#include "app/remote_server_manager.h"
#include "widgets/group_filter_box.h"

void RemoteServerManager::filter_by_group(void*) {
    const QString filter = group_var();
    if (filter == words::kAllGroups) table_->reset_records(inventory_.records());
    else table_->reset_records(inventory_.records(), [&filter](const ServerRecord& r) { return r.group == filter; });
}

void RemoteServerManager::update_group_combobox() {
    const QStringList entries = inventory_.known_groups({words::kAllGroups, words::kDefaultGroup});

    const QString text = group_var();
    GroupFilterBox* box = ui_->group_combobox;
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(entries);
    box->setEditText(entries.contains(text) ? text : words::kAllGroups);
}
