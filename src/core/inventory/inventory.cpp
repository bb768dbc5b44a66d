#include "core/inventory/inventory.h"

#include "core/inventory/compaction.h"

#include <QSet>
#include <algorithm>
#include <vector>
#include <utility>

namespace {

bool same_identity(const ServerRecord& a, const ServerRecord& b) {
    return a.port == b.port && address::same_host(a.ip, b.ip);
}

}  // namespace

// Const, yet the first call after the index was dropped fills the mutable index, so a lookup can
// write to the object.
qsizetype Inventory::find(const QString& ip, const QString& port) const {
    if (!index_ready_) rebuild_index();
    const Entry* e = std::as_const(index_).find(ip, port);
    return e ? e->first : -1;
}

void Inventory::index_add(qsizetype i) const {
    if (!index_ready_) return;
    const auto [e, added] = index_.find_or_add(records_[i].ip, records_[i].port, Entry{qint32(i), 1});
    if (added) return;
    // A replaced record can land before the current first one: with first 4 and count 1, adding
    // position 1 gives first 1 and count 2.
    e->first = qint32(std::min<qsizetype>(e->first, i));
    ++e->count;
}

// Reads the key from records_[i], so it must run while the old record is still in place.
void Inventory::index_drop(qsizetype i) {
    if (!index_ready_) return;
    const ServerRecord& r = records_[i];
    Entry* e = index_.find(r.ip, r.port);
    if (!e) return;
    if (--e->count == 0) {
        index_.erase(r.ip, r.port);
        return;
    }
    if (e->first != i) return;
    // Only records sharing an address and port pay for this search.
    for (qsizetype j = i + 1; j < records_.size(); ++j) {
        if (same_identity(records_[j], r)) {
            e->first = j;
            return;
        }
    }
}

void Inventory::rebuild_index() const {
    index_.clear();
    index_.reserve(records_.size());
    // Set before the loop, because index_add() returns at once while the flag is false.
    index_ready_ = true;
    for (qsizetype i = 0; i < records_.size(); ++i) index_add(i);
}

// Raising key_changes_ also makes adopt_index() refuse an index still being built from the earlier
// records.
void Inventory::forget_index() {
    ++key_changes_;
    index_.clear();
    index_ready_ = false;
}

std::optional<Inventory::PreparedIndex> Inventory::build_index(const QList<ServerRecord>& records, quint64 key_changes,
                                                               std::stop_token stop) {
    PreparedIndex out{{}, key_changes};
    out.index.reserve(records.size());
    // In two passes: the numbers first, then the table. Each pass reads
    // one kind of memory, and the processor overlaps their waits; mixed in
    // one loop, the same work takes twice as long.
    const qsizetype n = records.size();
    std::vector<std::optional<quint64>> numbers(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) numbers[size_t(i)] = IdentityIndex::number_of(records[i].ip, records[i].port);
    for (qsizetype i = 0; i < n; ++i) {
        if ((i & 0xFFFF) == 0 && stop.stop_requested()) return std::nullopt;
        const auto [e, added] =
            out.index.find_or_add(numbers[size_t(i)], records[i].ip, records[i].port, Entry{qint32(i), 1});
        if (!added) ++e->count;
    }
    return out;
}

bool Inventory::adopt_index(PreparedIndex&& prepared) {
    if (index_ready_ || prepared.key_changes != key_changes_) return false;
    index_ = std::move(prepared.index);
    index_ready_ = true;
    return true;
}

bool Inventory::adopt_unshared(const QList<ServerRecord>& original, QList<ServerRecord>&& own) {
    // Any change since would have made the records a list of their own.
    if (!records_.isSharedWith(original) || own.size() != records_.size() || own.isSharedWith(records_)) return false;
    // The index and both counters stay as they are: `own` holds the same records at the same
    // positions.
    records_ = std::move(own);
    return true;
}

void Inventory::assign(QList<ServerRecord> records) {
    ++changes_;
    records_ = std::move(records);
    forget_index();
}

void Inventory::append(ServerRecord record) {
    ++changes_;
    // An index prepared before this append would lack the new record, so it must no longer be
    // adopted.
    ++key_changes_;
    records_.append(std::move(record));
    index_add(records_.size() - 1);
}

void Inventory::append_many(QList<ServerRecord> records) {
    ++changes_;
    if (records_.isEmpty()) records_ = std::move(records);  // no copy of a whole file's records
    else records_.append(std::move(records));
    forget_index();
}

void Inventory::replace(qsizetype i, ServerRecord record) {
    ++changes_;
    if (i < 0 || i >= records_.size()) return;
    const bool same_key = same_identity(records_[i], record);
    if (!same_key) ++key_changes_;
    // Drop, overwrite, add: the drop needs the old key and the add needs the new one. With an
    // unchanged key the index already fits.
    if (!same_key) index_drop(i);
    records_[i] = std::move(record);
    if (!same_key) index_add(i);
}

void Inventory::set_status(qsizetype i, const QString& status) {
    // No counter moves, but writing to a shared list detaches it, after which adopt_unshared()
    // refuses its copy.
    if (i >= 0 && i < records_.size()) records_[i].status = status;
}

void Inventory::set_group(qsizetype i, const QString& group) {
    ++changes_;
    if (i >= 0 && i < records_.size()) records_[i].group = group;
}

void Inventory::remove_at(qsizetype i) { remove_many({i}); }

void Inventory::remove_many(const QList<qsizetype>& positions) {
    ++changes_;
    std::vector<qsizetype> gone;
    gone.reserve(static_cast<size_t>(positions.size()));
    for (qsizetype p : positions) {
        if (p >= 0 && p < records_.size()) gone.push_back(p);
    }
    if (gone.empty()) return;
    ++key_changes_;
    std::sort(gone.begin(), gone.end());
    // A repeated position would lower its entry's count twice; unique() finds repeats only because
    // the list is sorted.
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // With the index complete, every record has an entry, which is why the lookups below use the
    // result without a null check.
    if (!index_ready_) rebuild_index();

    // The index loses the records that go; a server whose first record goes
    // finds its next one below.
    bool rescan = false;
    for (qsizetype p : gone) {
        const ServerRecord& r = records_[p];
        Entry* e = index_.find(r.ip, r.port);
        if (--e->count == 0) {
            index_.erase(r.ip, r.port);
        } else if (e->first == p) {
            // -1 marks an entry that still has records but no known first; the shift below skips
            // it and the last loop fills it.
            e->first = -1;
            rescan = true;
        }
    }
    compaction::erase_positions(records_, gone);
    // Every other position moves up by the number of records gone above it.
    index_.for_each([&](Entry& e) {
        // With positions 1 and 4 gone, a first of 6 has two removals before it and becomes 4.
        if (e.first >= 0) e.first -= std::lower_bound(gone.begin(), gone.end(), e.first) - gone.begin();
    });
    if (!rescan) return;
    for (qsizetype i = 0; i < records_.size(); ++i) {
        Entry* e = index_.find(records_[i].ip, records_[i].port);
        // Going upwards, the first surviving record of a marked entry sets its position, and later
        // ones find it already set.
        if (e->first < 0) e->first = i;
    }
}

void Inventory::remove_first_matches(const QList<std::pair<QString, QString>>& identities) {
    remove_many(first_matches(identities));
}

QList<qsizetype> Inventory::first_matches(const QList<std::pair<QString, QString>>& identities) const {
    QHash<std::pair<QString, QString>, qsizetype> wanted;
    for (const auto& identity : identities) ++wanted[identity];
    QList<qsizetype> positions;
    positions.reserve(identities.size());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const auto& [ip, port] = it.key();
        qsizetype at = find(ip, port);
        if (at < 0) continue;
        positions.append(at);
        // Only a server with several records needs the ones after its first.
        qsizetype more = std::min<qsizetype>(it.value(), index_.find(ip, port)->count) - 1;
        for (qsizetype i = at + 1; more > 0 && i < records_.size(); ++i) {
            if (records_[i].port == port && address::same_host(records_[i].ip, ip)) {
                positions.append(i);
                --more;
            }
        }
    }
    return positions;
}

qsizetype Inventory::move_group(const QString& from, const QString& to) {
    ++changes_;
    qsizetype moved = 0;
    // Groups are no part of the key, so the index and key_changes_ stay valid.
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
    // Records read from a file share their group's string: a string among
    // the last few looked at is not looked up again.
    std::array<const QChar*, 8> recent{};
    size_t next = 0;
    for (const ServerRecord& r : records_) {
        const QChar* text = r.group.constData();
        // Compares buffer addresses, not text. A miss costs only a lookup in `seen`, so equal
        // names in separate buffers are still added once.
        if (std::find(recent.begin(), recent.end(), text) != recent.end()) continue;
        // Wraps round the eight slots, overwriting the oldest pointer.
        recent[next++ % recent.size()] = text;
        add(r.group);
    }
    return start;
}
