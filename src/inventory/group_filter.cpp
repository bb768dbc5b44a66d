// The group filter: rebuilding the table for the chosen group and the
// drop-down's list of groups.
#include "app/remote_server_manager.h"
#include "group_filter_box.h"

void RemoteServerManager::filter_by_group(void*) {
    const QString filter = group_var();
    tree->clear();
    QList<QStringList> rows;
    for (const ServerRecord& r : servers) {
        if (filter == words::kAllGroups || filter == r.group) rows.append(row_values(r));
    }
    tree->append_many(rows);
}

void RemoteServerManager::update_group_combobox() {
    const QStringList entries = known_groups({words::kAllGroups, words::kDefaultGroup});

    const QString text = group_var();
    const QSignalBlocker block(group_combobox);
    group_combobox->clear();
    group_combobox->addItems(entries);
    group_combobox->setEditText(entries.contains(text) ? text : words::kAllGroups);
}
