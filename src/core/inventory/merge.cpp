#include "core/inventory/merge.h"

#include "core/inventory/credentials.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace inventory_merge {

namespace {

struct Key {
    QString ip;
    QString port;
    qsizetype occurrence;  // 0 for the first record with this address and port
    friend bool operator==(const Key& a, const Key& b) {
        return a.occurrence == b.occurrence && a.ip == b.ip && a.port == b.port;
    }
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.ip, k.port, k.occurrence); }
};

QList<Key> keys_of(const QList<ServerRecord>& records) {
    QHash<std::pair<QString, QString>, qsizetype> seen;
    QList<Key> keys;
    keys.reserve(records.size());
    // A new pair starts at 0, so A, B, A gets 0, 0, 1. Removing the first of two twins therefore
    // reads as an edit of occurrence 0 and a removal of occurrence 1.
    for (const ServerRecord& r : records) keys.append({r.ip, r.port, seen[{r.ip, r.port}]++});
    return keys;
}

QHash<Key, qsizetype> positions(const QList<Key>& keys) {
    QHash<Key, qsizetype> out;
    out.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) out.insert(keys[i], i);
    return out;
}

bool same(const ServerRecord& a, const ServerRecord& b) { return same_but_status(a, b); }

std::optional<ServerRecord> at(const QList<ServerRecord>& records, const QHash<Key, qsizetype>& where, const Key& key) {
    const auto it = where.constFind(key);
    if (it == where.cend()) return std::nullopt;
    return records[*it];
}

bool changed(const std::optional<ServerRecord>& before, const std::optional<ServerRecord>& now) {
    // Present on one side only means added or removed; absent on both is no change.
    if (before.has_value() != now.has_value()) return true;
    return before && !same(*before, *now);
}

QStringList merge_groups(const QStringList& base, const QStringList& ours, const QStringList& theirs,
                         Removals removals) {
    const QSet<QString> in_base(base.cbegin(), base.cend());
    const QSet<QString> in_theirs(theirs.cbegin(), theirs.cend());
    QStringList out;
    // With base A B, ours A B C and theirs B D, this gives B C and the next loop appends D; with
    // Ignored, A stays too. A group we removed is in base, so theirs cannot bring it back.
    for (const QString& g : ours) {
        // Not removed by the other writer.
        if (removals == Removals::Ignored || !in_base.contains(g) || in_theirs.contains(g)) out.append(g);
    }
    for (const QString& g : theirs)
        if (!in_base.contains(g) && !out.contains(g)) out.append(g);  // made by the other writer
    return out;
}

// By name, three ways: what this program changed (or made, or removed)
// stands; what only the other writer changed is taken.
template <class Item, class Name>
QList<Item> merge_named(const QList<Item>& base, const QList<Item>& ours, const QList<Item>& theirs, Name name,
                        Removals removals) {
    const auto find = [&name](const QList<Item>& list, const QString& n) -> const Item* {
        for (const Item& item : list)
            if (name(item).compare(n, Qt::CaseInsensitive) == 0) return &item;
        return nullptr;
    };
    QList<Item> out;
    for (const Item& item : ours) {
        const Item* before = find(base, name(item));
        const Item* other = find(theirs, name(item));
        const bool we_changed = !before || !(*before == item);
        if (!we_changed && !other && removals == Removals::Taken) continue;  // removed by them
        out.append(!we_changed && other ? *other : item);
    }
    for (const Item& item : theirs)
        if (!find(base, name(item)) && !find(ours, name(item))) out.append(item);  // made by them
    return out;
}

struct NamedSettings {
    QString group;
    ExtraFields fields;
    friend bool operator==(const NamedSettings&, const NamedSettings&) = default;
};

QList<NamedSettings> listed(const QMap<QString, ExtraFields>& groups) {
    QList<NamedSettings> out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) out.append({it.key(), *it});
    return out;
}

InventorySettings merge_settings(const InventorySettings& base, const InventorySettings& ours,
                                 const InventorySettings& theirs, Removals removals) {
    InventorySettings out;
    out.credentials = merge_named(
        base.credentials, ours.credentials, theirs.credentials, [](const Credential& c) { return c.name; }, removals);
    const QList<NamedSettings> groups = merge_named(
        listed(base.groups), listed(ours.groups), listed(theirs.groups), [](const NamedSettings& g) { return g.group; },
        removals);
    for (const NamedSettings& g : groups) out.groups.insert(g.group, g.fields);
    return out;
}

}  // namespace

Result merge(const Side& base, const Side& ours, const Side& theirs, Removals removals) {
    const QList<Key> base_keys = keys_of(base.records);
    const QList<Key> our_keys = keys_of(ours.records);
    const QList<Key> their_keys = keys_of(theirs.records);
    const QHash<Key, qsizetype> in_base = positions(base_keys);
    const QHash<Key, qsizetype> in_ours = positions(our_keys);
    const QHash<Key, qsizetype> in_theirs = positions(their_keys);

    Result result;
    result.records.reserve(ours.records.size());
    for (qsizetype i = 0; i < ours.records.size(); ++i) {
        const Key& key = our_keys[i];
        const std::optional<ServerRecord> before = at(base.records, in_base, key);
        const std::optional<ServerRecord> other = at(theirs.records, in_theirs, key);
        const bool we_changed = changed(before, ours.records[i]);
        const bool they_changed = (other || removals == Removals::Taken) && changed(before, other);
        if (!they_changed || (other && same(*other, ours.records[i]))) {  // nothing new, or the same change
            result.records.append(ours.records[i]);
        } else if (!we_changed) {
            if (other) {  // their edit; our status stays
                ServerRecord taken = *other;
                taken.status = ours.records[i].status;
                result.records.append(taken);
            }
            ++result.taken;  // edited or removed by the other writer
        } else {
            result.records.append(ours.records[i]);
            ++result.conflicts;
        }
    }
    for (qsizetype i = 0; i < theirs.records.size(); ++i) {
        const Key& key = their_keys[i];
        if (in_ours.contains(key)) continue;
        const std::optional<ServerRecord> before = at(base.records, in_base, key);
        if (!before) {  // added by the other writer
            result.records.append(theirs.records[i]);
            ++result.taken;
        } else if (!same(*before, theirs.records[i])) {
            ++result.conflicts;  // we removed what they changed: our removal stands
        }
    }
    result.groups = merge_groups(base.groups, ours.groups, theirs.groups, removals);
    result.settings = merge_settings(base.settings, ours.settings, theirs.settings, removals);
    // The other writer's records carry the accounts of its credentials: as
    // merged, every record shows what its sources now say.
    if (!result.settings.empty()) credentials::resolve_all(result.records, result.settings);
    return result;
}

}  // namespace inventory_merge
