#include "core/inventory/inventory.h"

#include "core/inventory/compaction.h"

#include <QSet>
#include <algorithm>

qsizetype Inventory::find(const QString& ip, const QString& port) const {
    if (!index_ready_) rebuild_index();
    const auto it = index_.constFind(Key{ip, port});
    return it == index_.cend() ? -1 : it->first;
}

void Inventory::index_add(qsizetype i) const {
    if (!index_ready_) return;
    auto it = index_.find(key_of(records_[i]));
    if (it == index_.end()) {
        index_.insert(key_of(records_[i]), Entry{i, 1});
        return;
    }
    it->first = std::min(it->first, i);
    ++it->count;
}

void Inventory::index_drop(qsizetype i) {
    if (!index_ready_) return;
    const Key key = key_of(records_[i]);
    auto it = index_.find(key);
    if (it == index_.end()) return;
    if (--it->count == 0) {
        index_.erase(it);
        return;
    }
    if (it->first != i) return;
    // Only records sharing an address and port pay for this search.
    for (qsizetype j = i + 1; j < records_.size(); ++j) {
        if (key_of(records_[j]) == key) {
            it->first = j;
            return;
        }
    }
}

void Inventory::rebuild_index() const {
    index_.clear();
    index_.reserve(records_.size());
    index_ready_ = true;
    for (qsizetype i = 0; i < records_.size(); ++i) index_add(i);
}

void Inventory::forget_index() {
    ++key_changes_;
    index_.clear();
    index_ready_ = false;
}

std::optional<Inventory::PreparedIndex> Inventory::build_index(const QList<ServerRecord>& records,
                                                               quint64 key_changes, std::stop_token stop) {
    PreparedIndex out{{}, key_changes};
    out.index.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stop.stop_requested()) return std::nullopt;
        auto it = out.index.find(key_of(records[i]));
        if (it == out.index.end()) out.index.insert(key_of(records[i]), Entry{i, 1});
        else ++it->count;
    }
    return out;
}

bool Inventory::adopt_index(PreparedIndex&& prepared) {
    if (index_ready_ || prepared.key_changes != key_changes_) return false;
    index_ = std::move(prepared.index);
    index_ready_ = true;
    return true;
}

void Inventory::assign(QList<ServerRecord> records) {
    records_ = std::move(records);
    forget_index();
}

void Inventory::append(ServerRecord record) {
    ++key_changes_;
    records_.append(std::move(record));
    index_add(records_.size() - 1);
}

void Inventory::append_many(QList<ServerRecord> records) {
    if (records_.isEmpty()) records_ = std::move(records);  // no copy of a whole file's records
    else records_.append(std::move(records));
    forget_index();
}

void Inventory::replace(qsizetype i, ServerRecord record) {
    if (i < 0 || i >= records_.size()) return;
    const bool same_key = key_of(records_[i]) == key_of(record);
    if (!same_key) ++key_changes_;
    if (!same_key) index_drop(i);
    records_[i] = std::move(record);
    if (!same_key) index_add(i);
}

void Inventory::set_status(qsizetype i, const QString& status) {
    if (i >= 0 && i < records_.size()) records_[i].status = status;
}

void Inventory::set_group(qsizetype i, const QString& group) {
    if (i >= 0 && i < records_.size()) records_[i].group = group;
}

void Inventory::remove_at(qsizetype i) { remove_many({i}); }

void Inventory::remove_many(const QList<qsizetype>& positions) {
    std::vector<qsizetype> gone;
    gone.reserve(static_cast<size_t>(positions.size()));
    for (qsizetype p : positions) {
        if (p >= 0 && p < records_.size()) gone.push_back(p);
    }
    if (gone.empty()) return;
    ++key_changes_;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (!index_ready_) rebuild_index();

    // The index loses the records that go; a server whose first record goes
    // finds its next one below.
    bool rescan = false;
    for (qsizetype p : gone) {
        auto it = index_.find(key_of(records_[p]));
        if (--it->count == 0) {
            index_.erase(it);
        } else if (it->first == p) {
            it->first = -1;
            rescan = true;
        }
    }
    compaction::erase_positions(records_, gone);
    // Every other position moves up by the number of records gone above it.
    for (auto it = index_.begin(); it != index_.end(); ++it) {
        if (it->first < 0) continue;
        it->first -= std::lower_bound(gone.begin(), gone.end(), it->first) - gone.begin();
    }
    if (!rescan) return;
    for (qsizetype i = 0; i < records_.size(); ++i) {
        auto it = index_.find(key_of(records_[i]));
        if (it->first < 0) it->first = i;
    }
}

void Inventory::remove_first_matches(const QList<std::pair<QString, QString>>& identities) {
    QHash<Key, qsizetype> wanted;
    for (const auto& [ip, port] : identities) ++wanted[Key{ip, port}];
    QList<qsizetype> positions;
    positions.reserve(identities.size());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        qsizetype at = find(it.key().ip, it.key().port);
        if (at < 0) continue;
        positions.append(at);
        // Only a server with several records needs the ones after its first.
        qsizetype more = std::min(it.value(), index_.value(it.key()).count) - 1;
        for (qsizetype i = at + 1; more > 0 && i < records_.size(); ++i) {
            if (key_of(records_[i]) == it.key()) {
                positions.append(i);
                --more;
            }
        }
    }
    remove_many(positions);
}

qsizetype Inventory::move_group(const QString& from, const QString& to) {
    qsizetype moved = 0;
    for (ServerRecord& r : records_) {
        if (r.group != from) continue;
        r.group = to;
        ++moved;
    }
    return moved;
}

void Inventory::add_custom_group(const QString& name) {
    if (!groups_.contains(name)) groups_.append(name);
}

QStringList Inventory::known_groups(QStringList start) const {
    QSet<QString> seen(start.begin(), start.end());
    auto add = [&](const QString& name) {
        if (name.isEmpty() || seen.contains(name)) return;
        seen.insert(name);
        start.append(name);
    };
    for (const QString& g : groups_) add(g);
    for (const ServerRecord& r : records_) add(r.group);
    return start;
}
