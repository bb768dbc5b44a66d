#include "widgets/server_list.h"

#include "core/commands/group_rules.h"
#include "core/inventory/server_search.h"

QStringList ServerList::row_values(const ServerRecord& r) {
    return {r.ip, r.port, r.username, r.status, r.remark, r.group};
}

qsizetype ServerList::record_index(RowHandle row) const {
    const std::optional<QStringList> v = table_.values(row);
    return v ? inventory_.find((*v)[col::Ip], (*v)[col::Port]) : -1;
}

const ServerRecord* ServerList::record_of(RowHandle row) const {
    const qsizetype at = record_index(row);
    return at >= 0 ? &inventory_.at(at) : nullptr;
}

QList<std::pair<QString, QString>> ServerList::identities_of(const QList<RowHandle>& rows) const {
    QList<std::pair<QString, QString>> identities;
    identities.reserve(rows.size());
    for (RowHandle row : rows) {
        if (std::optional<QStringList> v = table_.values(row)) identities.append({(*v)[col::Ip], (*v)[col::Port]});
    }
    return identities;
}

void ServerList::add(ServerRecord record) {
    table_.append(row_values(record));
    inventory_.append(std::move(record));
}

void ServerList::add_loaded(QList<ServerRecord> records) {
    table_.append_records(records);
    inventory_.append_many(std::move(records));
}

void ServerList::replace(RowHandle row, qsizetype at, ServerRecord record) {
    table_.set_values(row, row_values(record));
    inventory_.replace(at, std::move(record));
}

void ServerList::remove(const QList<RowHandle>& rows) {
    inventory_.remove_first_matches(identities_of(rows));
    table_.remove_many(rows);
}

bool ServerList::set_status(RowHandle row, const QString& status) {
    const qsizetype at = record_index(row);
    if (!table_.set_value(row, col::Status, status)) return false;
    inventory_.set_status(at, status);
    return true;
}

bool ServerList::show_status(RowHandle row, const QString& status) {
    return table_.set_value(row, col::Status, status);
}

void ServerList::set_group(const QList<RowHandle>& rows, const QString& group) {
    const QList<std::pair<QString, QString>> servers = identities_of(rows);
    for (RowHandle row : rows) table_.set_value(row, col::Group, group);
    commands::assign_group(inventory_, servers, group);
}

void ServerList::delete_group(const QString& group) {
    commands::delete_group(inventory_, group);
    for (RowHandle row : table_.rows()) {
        if (table_.values(row)->at(col::Group) == group) table_.set_value(row, col::Group, words::kDefaultGroup);
    }
}

qsizetype ServerList::change_credentials(const QList<RowHandle>& rows, const commands::CredentialChange& change) {
    const qsizetype changed = commands::apply_credential_change(inventory_, identities_of(rows), change);
    if (change.username) {
        for (RowHandle row : rows) table_.set_value(row, col::Username, *change.username);
    }
    return changed;
}

void ServerList::set_credentials(RowHandle row, qsizetype at, ServerRecord record) {
    table_.set_value(row, col::Username, record.username);
    inventory_.replace(at, std::move(record));
}

void ServerList::show(const QString& group, const ServerSearch& search) {
    const bool all_groups = group == words::kAllGroups;
    const QList<ServerRecord>& records = inventory_.records();
    if (all_groups && search.empty()) {
        shown_.reset();
        table_.reset_records(records);
        return;
    }
    const auto keep = [&](const ServerRecord& r) { return (all_groups || r.group == group) && search.matches(r); };
    std::vector<qsizetype> found;
    if (shown_ && shown_->changes == inventory_.changes() && shown_->group == group && search.narrows(shown_->search)) {
        found.reserve(shown_->positions.size());
        for (qsizetype p : shown_->positions)
            if (keep(records[p])) found.push_back(p);
    } else {
        for (qsizetype p = 0; p < records.size(); ++p)
            if (keep(records[p])) found.push_back(p);
    }
    table_.reset_records(records, found);
    shown_ = Shown{group, search, inventory_.changes(), std::move(found)};
}
