// The group filter: rebuilding the table for the chosen group and the
// drop-down's list of groups.
#include <QSet>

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
    QStringList entries{words::kAllGroups, words::kDefaultGroup};
    QSet<QString> seen(entries.begin(), entries.end());
    auto add = [&](const QString& name) {
        if (name.isEmpty() || seen.contains(name)) return;
        seen.insert(name);
        entries.append(name);
    };
    for (const QString& g : custom_groups) add(g);
    for (const ServerRecord& r : servers) add(r.group);

    const QString text = group_var();
    const QSignalBlocker block(group_combobox);
    group_combobox->clear();
    group_combobox->addItems(entries);
    group_combobox->setEditText(entries.contains(text) ? text : words::kAllGroups);
}
